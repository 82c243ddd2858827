// The image editor for the core's media helpers: a box node with the class "tessary-image-editor"
// (props `src`: the picture's or video's address, `editorId`, `video`, `maxWidth`). Pictures are
// cropped with a draggable rectangle and turned by 90 degrees; Done draws the result, scaled down
// to at most `maxWidth` pixels wide, and posts it (JPEG for a .jpg source, else PNG) to the private origin's /blob/editor/<editorId>,
// so the edited picture never rides in bridge frames. Videos pass through unchanged (there is no
// trimming): Done only says so. Everything else the editor does is reported to the core as a
// change of the node carrying {"event": "load" | "show" | "cancel" | "done" | "failed"}.

import { type Context, type Drawn, emitEvent, numberOf, textOf } from './drawn';

export const kImageEditorClass = 'tessary-image-editor';

const editors = new WeakMap<Drawn, ImageEditor>();

interface Crop {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function isImageEditor(drawn: Drawn): boolean {
  return textOf(drawn.props['class']).split(' ').includes(kImageEditorClass);
}

function button(text: string, className: string, onClick: () => void): HTMLButtonElement {
  const el = document.createElement('button');
  el.type = 'button';
  el.className = className;
  el.textContent = text;
  el.addEventListener('click', (event) => {
    event.stopPropagation();
    onClick();
  });
  return el;
}

export class ImageEditor {
  private readonly stage = document.createElement('div');
  private readonly picture = document.createElement('img');
  private readonly frame = document.createElement('div');
  private readonly video = document.createElement('video');
  private turns = 0;
  // The crop in the picture's own (unturned) pixels.
  private crop: Crop = { x: 0, y: 0, width: 0, height: 0 };
  private dragging: { startX: number; startY: number; crop: Crop; resize: boolean } | null = null;
  private busy = false;

  private constructor(
    private readonly drawn: Drawn,
    private readonly context: Context,
  ) {
    this.stage.className = 'tessary-editor-stage';
    this.frame.className = 'tessary-editor-crop';
    const handle = document.createElement('div');
    handle.className = 'tessary-editor-handle';
    this.frame.append(handle);
    this.picture.alt = '';
    this.picture.className = 'tessary-editor-picture';
    this.video.className = 'tessary-editor-video';
    this.video.controls = true;
    const bar = document.createElement('div');
    bar.className = 'tessary-editor-bar';
    bar.append(
      button('Cancel', 'tessary-editor-cancel', () => this.report('cancel')),
      button('Rotate', 'tessary-editor-rotate', () => this.rotate()),
      button('Done', 'tessary-editor-done', () => void this.done()),
    );
    drawn.el.append(this.stage, bar);
    this.frame.addEventListener('pointerdown', (event) => this.startDrag(event, event.target === handle));
    window.addEventListener('pointermove', this.onMove);
    window.addEventListener('pointerup', this.onUp);
    this.picture.addEventListener('load', () => {
      this.crop = { x: 0, y: 0, width: this.picture.naturalWidth, height: this.picture.naturalHeight };
      this.layout();
      this.report('load');
    });
    this.video.addEventListener('loadeddata', () => this.report('load'));
    // The picture's shown size settles after it loads, and changes with the window.
    new ResizeObserver(() => this.layout()).observe(this.picture);
  }

  static attach(drawn: Drawn, context: Context): void {
    const editor = new ImageEditor(drawn, context);
    editors.set(drawn, editor);
    editor.apply();
    context.afterFrame(() => editor.report('show'));
  }

  static of(drawn: Drawn): ImageEditor | undefined {
    return editors.get(drawn);
  }

  stop(): void {
    window.removeEventListener('pointermove', this.onMove);
    window.removeEventListener('pointerup', this.onUp);
    editors.delete(this.drawn);
  }

  // The core's props: a new address starts the editing over.
  apply(): void {
    const src = textOf(this.drawn.props['src']);
    const isVideo = this.drawn.props['video'] === true;
    this.stage.replaceChildren(...(isVideo ? [this.video] : [this.picture, this.frame]));
    const current = isVideo ? this.video.getAttribute('src') : this.picture.getAttribute('src');
    if (current === src) return;
    this.turns = 0;
    if (isVideo) this.video.setAttribute('src', src);
    else this.picture.setAttribute('src', src);
  }

  private report(event: string): void {
    emitEvent(this.context, this.drawn, 'change', JSON.stringify({ event }));
  }

  private rotate(): void {
    if (this.drawn.props['video'] === true) return;
    this.turns = (this.turns + 1) % 4;
    this.layout();
  }

  // Shows the picture turned, and the crop rectangle over it.
  private layout(): void {
    this.picture.style.transform = `rotate(${this.turns * 90}deg)`;
    const shownWidth = this.picture.clientWidth || 1;
    const scale = shownWidth / (this.picture.naturalWidth || 1);
    const left = this.picture.offsetLeft;
    const top = this.picture.offsetTop;
    Object.assign(this.frame.style, {
      left: `${left + this.crop.x * scale}px`,
      top: `${top + this.crop.y * scale}px`,
      width: `${this.crop.width * scale}px`,
      height: `${this.crop.height * scale}px`,
      transform: `rotate(${this.turns * 90}deg)`,
      transformOrigin: `${(this.picture.naturalWidth / 2 - this.crop.x) * scale}px ${
        (this.picture.naturalHeight / 2 - this.crop.y) * scale
      }px`,
    });
  }

  private startDrag(event: PointerEvent, resize: boolean): void {
    event.preventDefault();
    this.dragging = { startX: event.clientX, startY: event.clientY, crop: { ...this.crop }, resize };
  }

  private readonly onMove = (event: PointerEvent): void => {
    if (!this.dragging) return;
    const scale = (this.picture.clientWidth || 1) / (this.picture.naturalWidth || 1);
    // The drag is read in the turned picture's directions and brought back to its own.
    let dx = (event.clientX - this.dragging.startX) / scale;
    let dy = (event.clientY - this.dragging.startY) / scale;
    for (let i = 0; i < this.turns; i += 1) [dx, dy] = [dy, -dx];
    const start = this.dragging.crop;
    const width = this.picture.naturalWidth;
    const height = this.picture.naturalHeight;
    if (this.dragging.resize) {
      this.crop.width = Math.min(width - start.x, Math.max(16, start.width + dx));
      this.crop.height = Math.min(height - start.y, Math.max(16, start.height + dy));
    } else {
      this.crop.x = Math.min(width - start.width, Math.max(0, start.x + dx));
      this.crop.y = Math.min(height - start.height, Math.max(0, start.y + dy));
    }
    this.layout();
  };

  private readonly onUp = (): void => {
    this.dragging = null;
  };

  private async done(): Promise<void> {
    if (this.busy) return;
    if (this.drawn.props['video'] === true) {
      this.report('done');
      return;
    }
    const editorId = textOf(this.drawn.props['editorId']);
    const canvas = this.draw(numberOf(this.drawn.props['maxWidth'], 400));
    if (!canvas || !editorId) return this.report('failed');
    this.busy = true;
    try {
      // JPEG pictures stay JPEG; everything else (local links carry no extension) is written as PNG.
      const type = /\.jpe?g$/i.test(textOf(this.picture.getAttribute('src'))) ? 'image/jpeg' : 'image/png';
      const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, 0.92));
      if (!blob) return this.report('failed');
      const answer = await fetch(`/blob/editor/${encodeURIComponent(editorId)}`, {
        method: 'POST',
        headers: { 'Content-Type': blob.type || type },
        // Bytes, never the Blob itself: WebKitGTK (2.50) crashes reading a Blob body sent to a custom scheme.
        body: await blob.arrayBuffer(),
      });
      if (!answer.ok) this.report('failed');
    } catch {
      this.report('failed');
    } finally {
      this.busy = false;
    }
  }

  // The crop, turned, scaled down to at most `maxWidth` wide (never up).
  private draw(maxWidth: number): HTMLCanvasElement | null {
    const { x, y, width, height } = this.crop;
    if (!width || !height) return null;
    const sideways = this.turns % 2 === 1;
    const outWidth = sideways ? height : width;
    const outHeight = sideways ? width : height;
    const scale = Math.min(1, maxWidth / outWidth);
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(outWidth * scale));
    canvas.height = Math.max(1, Math.round(outHeight * scale));
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.translate(canvas.width / 2, canvas.height / 2);
    context.rotate((this.turns * Math.PI) / 2);
    context.scale(scale, scale);
    context.drawImage(this.picture, x, y, width, height, -width / 2, -height / 2, width, height);
    return canvas;
  }
}
