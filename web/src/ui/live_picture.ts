// A call picture: a video node whose `src` is one of the private origin's /media/<name> addresses
// (props `mirrored`, `muted`). The core publishes each picture as a stream of JPEG frames; the web
// view shows such a stream neither in an <img> nor in a <video>, so the page reads it with fetch,
// splits it into frames and draws the newest one on a canvas filling the node's box. A slow page
// skips frames rather than falling behind: one picture is decoded at a time, and only the newest
// one waits for it. The sound of a call plays in the core; `muted` is kept for when it does not.

import { type Drawn, textOf } from './drawn';
import { MjpegParts } from './mjpeg_parts';

const kMediaPrefix = '/media/';
// After the stream ended or failed, the next try; a picture published anew under the name shows.
const kRetryMs = 1000;

const pictures = new WeakMap<Drawn, LivePicture>();

export function isLivePicture(src: unknown): boolean {
  return textOf(src).startsWith(kMediaPrefix);
}

export class LivePicture {
  private readonly canvas: HTMLCanvasElement;
  private src = '';
  private reading: AbortController | null = null;
  private retry: number | null = null;
  private waiting: Uint8Array | null = null;
  private decoding = false;
  private shown: ImageBitmap | null = null;
  private stopped = false;

  private constructor(private readonly drawn: Drawn) {
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'tessary-live-picture';
    // The shape of a call's pictures (the engine captures 640 x 480) until the first one comes, so
    // the page does not jump when it does.
    this.canvas.width = 640;
    this.canvas.height = 480;
    this.canvas.dataset['key'] = drawn.key;
    this.canvas.dataset['id'] = String(drawn.id);
    drawn.el = this.canvas;
    drawn.container = this.canvas;
  }

  // Makes the node's element a canvas showing the picture.
  static attach(drawn: Drawn): void {
    pictures.set(drawn, new LivePicture(drawn));
  }

  static of(drawn: Drawn): LivePicture | undefined {
    return pictures.get(drawn);
  }

  // The node's props changed: another address starts over, mirroring redraws at once.
  update(changed: Set<string>): void {
    const src = textOf(this.drawn.props['src']);
    if (src !== this.src) {
      this.src = src;
      this.restart();
    }
    if (changed.has('mirrored') && this.shown) this.draw(this.shown);
  }

  // The node left the page: the stream is let go at once.
  stop(): void {
    this.stopped = true;
    this.end();
    this.shown?.close();
    this.shown = null;
    pictures.delete(this.drawn);
  }

  private restart(): void {
    this.end();
    if (this.stopped || !isLivePicture(this.src)) return;
    const controller = new AbortController();
    this.reading = controller;
    void this.read(this.src, controller);
  }

  private end(): void {
    this.reading?.abort();
    this.reading = null;
    if (this.retry !== null) window.clearTimeout(this.retry);
    this.retry = null;
    this.waiting = null;
  }

  private async read(src: string, controller: AbortController): Promise<void> {
    try {
      const response = await fetch(src, { signal: controller.signal, cache: 'no-store' });
      if (!response.ok || !response.body) throw new Error(`status ${response.status}`);
      const reader = response.body.getReader();
      const parts = new MjpegParts();
      for (;;) {
        const { done, value } = await reader.read();
        if (done || controller.signal.aborted) break;
        const complete = parts.push(value);
        const newest = complete[complete.length - 1];
        if (newest) this.offer(newest);
      }
    } catch {
      // An unknown name (404), a withdrawn picture or a broken stream: tried again below.
    }
    if (controller.signal.aborted || this.reading !== controller) return;
    this.reading = null;
    this.retry = window.setTimeout(() => {
      this.retry = null;
      this.restart();
    }, kRetryMs);
  }

  private offer(jpeg: Uint8Array): void {
    this.waiting = jpeg;
    if (!this.decoding) void this.decode();
  }

  private async decode(): Promise<void> {
    this.decoding = true;
    while (this.waiting && !this.stopped) {
      const jpeg = this.waiting;
      const src = this.src;
      this.waiting = null;
      try {
        const bitmap = await createImageBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
        // The node left, or now shows another picture: this one is not drawn.
        if (this.stopped || src !== this.src) {
          bitmap.close();
          continue;
        }
        this.shown?.close();
        this.shown = bitmap;
        this.draw(bitmap);
      } catch {
        // A frame that does not decode is followed by the next one.
      }
    }
    this.decoding = false;
  }

  private draw(bitmap: ImageBitmap): void {
    if (this.canvas.width !== bitmap.width) this.canvas.width = bitmap.width;
    if (this.canvas.height !== bitmap.height) this.canvas.height = bitmap.height;
    const context = this.canvas.getContext('2d');
    if (!context) return;
    if (this.drawn.props['mirrored'] === true) context.setTransform(-1, 0, 0, 1, bitmap.width, 0);
    else context.setTransform(1, 0, 0, 1, 0, 0);
    context.drawImage(bitmap, 0, 0);
  }
}
