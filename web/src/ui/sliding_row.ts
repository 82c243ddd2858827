// A row whose item slides sideways under the pointer to uncover the options behind it: options at
// the start are uncovered by dragging right, those at the end by dragging left. Let go past half
// the options' width and it stays open; a click elsewhere, an option chosen or another row opened
// slides it back. A drag never counts as a click on the row.

import type { Drawn } from './drawn';

const kStartDrag = 8;
const rows = new WeakMap<HTMLElement, SlidingRow>();
let openRow: SlidingRow | null = null;

export function closeSliding(inside: Element): void {
  const el = inside.closest<HTMLElement>('.tessary-sliding');
  if (el) rows.get(el)?.close();
}

export class SlidingRow {
  private offset = 0;
  private startX = 0;
  private startY = 0;
  private startOffset = 0;
  private pointer: number | null = null;
  private dragging = false;
  private dragged = false;

  private constructor(private readonly drawn: Drawn) {}

  static attach(drawn: Drawn): void {
    const row = new SlidingRow(drawn);
    rows.set(drawn.el, row);
    const el = drawn.el;
    el.addEventListener('pointerdown', (event) => row.down(event));
    el.addEventListener('pointermove', (event) => row.move(event));
    el.addEventListener('pointerup', (event) => row.up(event));
    el.addEventListener('pointercancel', (event) => row.up(event));
    // The click that ends a drag is the drag's, not the row's.
    el.addEventListener(
      'click',
      (event) => {
        if (!row.dragged) return;
        row.dragged = false;
        event.stopPropagation();
        event.preventDefault();
      },
      true,
    );
  }

  close(): void {
    this.slide(0);
  }

  private item(): HTMLElement | null {
    return this.drawn.el.querySelector<HTMLElement>(':scope > .tessary-item');
  }

  private optionsWidth(side: 'start' | 'end'): number {
    const options = this.drawn.el.querySelector<HTMLElement>(`:scope > .tessary-item-options[data-side="${side}"]`);
    return options?.offsetWidth ?? 0;
  }

  private down(event: PointerEvent): void {
    if (event.button !== 0 || (event.target as Element).closest('.tessary-item-options')) return;
    this.pointer = event.pointerId;
    this.startX = event.clientX;
    this.startY = event.clientY;
    this.startOffset = this.offset;
    this.dragging = false;
    this.dragged = false;
  }

  private move(event: PointerEvent): void {
    if (event.pointerId !== this.pointer) return;
    const dx = event.clientX - this.startX;
    const dy = event.clientY - this.startY;
    if (!this.dragging) {
      if (Math.abs(dx) < kStartDrag || Math.abs(dx) < Math.abs(dy)) return;
      this.dragging = true;
      // A drag is not a text selection: what the press began selecting is let go.
      window.getSelection()?.removeAllRanges();
      this.drawn.el.setPointerCapture(event.pointerId);
      this.drawn.el.classList.add('tessary-sliding-dragging');
    }
    const next = this.startOffset + dx;
    this.place(Math.max(-this.optionsWidth('end'), Math.min(this.optionsWidth('start'), next)));
  }

  private up(event: PointerEvent): void {
    if (event.pointerId !== this.pointer) return;
    this.pointer = null;
    if (!this.dragging) return;
    this.dragging = false;
    this.dragged = true;
    this.drawn.el.classList.remove('tessary-sliding-dragging');
    const start = this.optionsWidth('start');
    const end = this.optionsWidth('end');
    if (this.offset > start / 2 && start > 0) this.slide(start);
    else if (this.offset < -end / 2 && end > 0) this.slide(-end);
    else this.slide(0);
  }

  private slide(offset: number): void {
    this.place(offset);
    if (offset === 0) {
      if (openRow === this) openRow = null;
      return;
    }
    if (openRow && openRow !== this) openRow.close();
    openRow = this;
  }

  private place(offset: number): void {
    this.offset = offset;
    const item = this.item();
    if (item) item.style.transform = offset === 0 ? '' : `translateX(${offset}px)`;
    this.drawn.el.classList.toggle('tessary-sliding-open', offset !== 0);
  }
}

// A press anywhere but on the open row slides it back.
document.addEventListener(
  'pointerdown',
  (event) => {
    if (!openRow) return;
    const target = event.target as Element | null;
    const el = target?.closest?.('.tessary-sliding');
    if (el && rows.get(el as HTMLElement) === openRow) return;
    openRow.close();
  },
  true,
);
