// The camera's live view for the core's QR scanner: a box node with the class "tessary-camera"
// (props `facingMode`, `scanning`). The page shows the camera and, while the core says it is
// scanning, hands it a few grey pictures a second; the core reads the codes. Pictures never ride in
// bridge frames: they are posted to the private origin's upload address, which the shell hands to
// the core. A camera that cannot start is reported to the core as a change of the node, carrying
// the error's name and message; the core words the alert.
// With the prop `still` (a request id) the camera takes one photo instead: Shutter posts a JPEG of
// the camera's full picture at the best quality to /blob/photo/<still>; Cancel reports
// {"event": "cancel"} as a change of the node.

import { type Context, type Drawn, emitEvent, textOf } from './drawn';

export const kCameraClass = 'tessary-camera';

// A picture every 200 ms at most, and never a second one while the first is on its way.
const kPictureIntervalMs = 200;
// The scanner reads a code comfortably at this width; more only costs time on both sides.
const kLargestWidth = 640;

const cameras = new WeakMap<Drawn, CameraView>();

function nameOf(error: unknown): string {
  return textOf((error as { name?: unknown } | null)?.name);
}

// Whether the machine has any camera; asked only after a refusal, so it never adds to a start.
async function hasCamera(devices: MediaDevices): Promise<boolean> {
  try {
    return (await devices.enumerateDevices()).some((device) => device.kind === 'videoinput');
  } catch {
    return true;
  }
}

export function isCamera(drawn: Drawn): boolean {
  return textOf(drawn.props['class']).split(' ').includes(kCameraClass);
}

export class CameraView {
  private readonly video: HTMLVideoElement;
  private readonly canvas = document.createElement('canvas');
  private stream: MediaStream | null = null;
  private timer: number | null = null;
  private posting = false;
  private stopped = false;

  private constructor(
    private readonly drawn: Drawn,
    private readonly context: Context,
  ) {
    this.video = document.createElement('video');
    this.video.className = 'tessary-camera-video';
    this.video.muted = true;
    this.video.autoplay = true;
    this.video.playsInline = true;
    drawn.el.append(this.video);
    if (textOf(drawn.props['still'])) this.addStillButtons();
  }

  private addStillButtons(): void {
    const bar = document.createElement('div');
    bar.className = 'tessary-camera-bar';
    const add = (text: string, onClick: () => void) => {
      const el = document.createElement('button');
      el.type = 'button';
      el.textContent = text;
      el.addEventListener('click', (event) => {
        event.stopPropagation();
        onClick();
      });
      bar.append(el);
    };
    add('Cancel', () => emitEvent(this.context, this.drawn, 'change', JSON.stringify({ event: 'cancel' })));
    add('Shutter', () => void this.takeStill());
    this.drawn.el.append(bar);
  }

  private async takeStill(): Promise<void> {
    const still = textOf(this.drawn.props['still']);
    const { videoWidth, videoHeight } = this.video;
    if (this.posting || !still || !videoWidth || !videoHeight) return;
    const canvas = document.createElement('canvas');
    canvas.width = videoWidth;
    canvas.height = videoHeight;
    canvas.getContext('2d')?.drawImage(this.video, 0, 0);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 1));
    if (!blob) return;
    this.posting = true;
    try {
      await fetch(`/blob/photo/${encodeURIComponent(still)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'image/jpeg' },
        // Bytes, never the Blob itself: WebKitGTK (2.50) crashes reading a Blob body sent to a custom scheme.
        body: await blob.arrayBuffer(),
      });
    } catch {
      // The user may press the shutter again.
    } finally {
      this.posting = false;
    }
  }

  static attach(drawn: Drawn, context: Context): void {
    const view = new CameraView(drawn, context);
    cameras.set(drawn, view);
    void view.start();
  }

  static of(drawn: Drawn): CameraView | undefined {
    return cameras.get(drawn);
  }

  // The node left the page: the camera is let go at once.
  stop(): void {
    this.stopped = true;
    if (this.timer !== null) window.clearInterval(this.timer);
    this.timer = null;
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
    this.video.srcObject = null;
    cameras.delete(this.drawn);
  }

  private async start(): Promise<void> {
    const devices = navigator.mediaDevices as MediaDevices | undefined;
    if (!devices?.getUserMedia) {
      this.report('StreamApiNotSupportedError', 'Stream API is not supported in this browser');
      return;
    }
    const facingMode = textOf(this.drawn.props['facingMode']) || 'environment';
    let stream: MediaStream;
    try {
      stream = await devices.getUserMedia({ video: { facingMode }, audio: false });
    } catch (error) {
      // The web view answers OverconstrainedError when there is no camera at all, and for a
      // facing that desktop cameras never state: no camera is said as such, and any camera is
      // better than none.
      if (nameOf(error) !== 'OverconstrainedError') return this.failed(error);
      if (!(await hasCamera(devices))) {
        this.report('NotFoundError', 'Requested device not found');
        return;
      }
      try {
        stream = await devices.getUserMedia({ video: true, audio: false });
      } catch (fallback) {
        return this.failed(fallback);
      }
    }
    if (this.stopped) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    this.stream = stream;
    this.video.srcObject = stream;
    void this.video.play().catch(() => undefined);
    this.timer = window.setInterval(() => void this.tick(), kPictureIntervalMs);
  }

  private failed(error: unknown): void {
    const failure = error as { message?: unknown } | null;
    this.report(nameOf(error) || 'Error', textOf(failure?.message));
  }

  private report(name: string, message: string): void {
    if (this.stopped) return;
    emitEvent(this.context, this.drawn, 'change', JSON.stringify({ name, message }));
  }

  private async tick(): Promise<void> {
    if (this.posting || this.stopped || this.drawn.props['scanning'] !== true) return;
    const picture = this.grey();
    if (!picture) return;
    this.posting = true;
    try {
      await fetch(`/blob/camera/gray/${picture.width}/${picture.height}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: picture.pixels,
      });
    } catch {
      // A picture that did not arrive is followed by the next one.
    } finally {
      this.posting = false;
    }
  }

  // The video's current picture as 8-bit luminance, at most kLargestWidth wide.
  private grey(): { width: number; height: number; pixels: Uint8Array<ArrayBuffer> } | null {
    const { videoWidth, videoHeight } = this.video;
    if (this.video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA || !videoWidth || !videoHeight) return null;
    const width = Math.min(kLargestWidth, videoWidth);
    const height = Math.max(1, Math.round((videoHeight * width) / videoWidth));
    this.canvas.width = width;
    this.canvas.height = height;
    const context = this.canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return null;
    context.drawImage(this.video, 0, 0, width, height);
    const rgba = context.getImageData(0, 0, width, height).data;
    const pixels = new Uint8Array(width * height);
    for (let i = 0, j = 0; i < pixels.length; i += 1, j += 4) {
      pixels[i] = ((rgba[j] ?? 0) * 77 + (rgba[j + 1] ?? 0) * 150 + (rgba[j + 2] ?? 0) * 29) >> 8;
    }
    return { width, height, pixels };
  }
}
