// Splits the private origin's picture streams into their JPEG frames. The shell frames each picture
// as a multipart part (see mjpegPart in calls/media/media_views.cpp):
//
//   --<boundary>\r\nContent-Type: image/jpeg\r\nContent-Length: N\r\n\r\n<N bytes>\r\n
//
// The web view does not split such answers itself, so the page reads the bytes as they come. The
// body opens with its delimiter line, so the boundary is learnt from the stream. Every part says
// its length: the JPEG is taken by count, never by searching its bytes for the boundary.

// A part header longer than this is not one of ours: the reader looks for the next delimiter.
const kLongestHeader = 1024;
// Larger than any picture a call sends; a length above it is damage, not a picture to wait for.
export const kLargestPicture = 16 * 1024 * 1024;

const kHeaderEnd = [13, 10, 13, 10];

export class MjpegParts {
  private buffer = new Uint8Array(64 * 1024);
  private start = 0;
  private end = 0;
  private delimiter: Uint8Array | null = null;

  // Takes the next bytes of the body; answers the pictures they completed, oldest first.
  push(bytes: Uint8Array): Uint8Array[] {
    this.append(bytes);
    const pictures: Uint8Array[] = [];
    for (;;) {
      const picture = this.next();
      if (picture === undefined) break;
      if (picture) pictures.push(picture);
    }
    return pictures;
  }

  // A picture, null when a damaged part was skipped, undefined when more bytes are needed.
  private next(): Uint8Array | null | undefined {
    this.skipLineBreaks();
    if (!this.delimiter && !this.learnDelimiter()) return undefined;
    const delimiter = this.delimiter!;
    if (this.end - this.start < delimiter.length) return undefined;
    if (!this.startsWith(delimiter, this.start)) return this.resync();
    const headerEnd = this.find(kHeaderEnd, this.start, this.start + kLongestHeader);
    if (headerEnd < 0) return this.end - this.start > kLongestHeader ? this.resync() : undefined;
    const length = contentLength(this.text(this.start, headerEnd));
    if (length === null) return this.resync();
    const body = headerEnd + kHeaderEnd.length;
    if (this.end - body < length) return undefined;
    const picture = this.buffer.slice(body, body + length);
    this.start = body + length;
    return picture;
  }

  private learnDelimiter(): boolean {
    const lineEnd = this.find([13, 10], this.start, this.start + kLongestHeader);
    if (lineEnd < 0) {
      // A first line this long is not a delimiter: what came so far is dropped.
      if (this.end - this.start > kLongestHeader) this.start = this.end;
      return false;
    }
    const line = this.buffer.slice(this.start, lineEnd);
    if (line.length < 3 || line[0] !== 45 || line[1] !== 45) {
      this.start = lineEnd + 2;
      return false;
    }
    this.delimiter = line;
    return true;
  }

  // Damage: drops bytes up to the next delimiter after this one, keeping a tail that may be the
  // start of one.
  private resync(): null | undefined {
    const delimiter = this.delimiter!;
    const found = this.find(delimiter, this.start + 1, this.end);
    if (found < 0) {
      this.start = Math.max(this.start, this.end - delimiter.length + 1);
      return undefined;
    }
    this.start = found;
    return null;
  }

  private skipLineBreaks(): void {
    while (this.start < this.end && (this.buffer[this.start] === 13 || this.buffer[this.start] === 10)) this.start++;
  }

  private append(bytes: Uint8Array): void {
    const kept = this.end - this.start;
    if (this.start > 0 && this.end + bytes.length > this.buffer.length) {
      this.buffer.copyWithin(0, this.start, this.end);
      this.start = 0;
      this.end = kept;
    }
    if (this.end + bytes.length > this.buffer.length) {
      const grown = new Uint8Array(Math.max(this.buffer.length * 2, this.end + bytes.length));
      grown.set(this.buffer.subarray(0, this.end));
      this.buffer = grown;
    }
    this.buffer.set(bytes, this.end);
    this.end += bytes.length;
  }

  private startsWith(pattern: ArrayLike<number>, at: number): boolean {
    if (at + pattern.length > this.end) return false;
    for (let i = 0; i < pattern.length; i++) if (this.buffer[at + i] !== pattern[i]) return false;
    return true;
  }

  // Where `pattern` starts in [from, before + pattern length), or -1.
  private find(pattern: ArrayLike<number>, from: number, before: number): number {
    const last = Math.min(before, this.end - pattern.length);
    for (let at = from; at <= last; at++) if (this.startsWith(pattern, at)) return at;
    return -1;
  }

  private text(from: number, to: number): string {
    return String.fromCharCode(...this.buffer.subarray(from, to));
  }
}

// The part's Content-Length, null when it has none that a picture can have.
function contentLength(header: string): number | null {
  for (const line of header.split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon < 0 || line.slice(0, colon).trim().toLowerCase() !== 'content-length') continue;
    const value = line.slice(colon + 1).trim();
    if (!/^\d{1,9}$/.test(value)) return null;
    const length = Number(value);
    return length <= kLargestPicture ? length : null;
  }
  return null;
}
