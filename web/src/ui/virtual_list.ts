// A long list of which the core sends only a window of rows around what is visible. Spacers above
// and below stand in for the rows not sent, so the scrollbar is only approximate; what the reader
// sees never depends on an estimate:
// - the rows are plain elements (row_kinds.ts), laid out in the frame that inserts them, so every
//   row in the page has its real height at once;
// - the list is anchored: before each frame and whenever rows change size, a row in view keeps its
//   place, so rows added, removed or grown above it (a new window, a picture loading) never move
//   what is in view. The spacer above takes up the difference, not the scroll position, so a
//   scroll under way (the wheel's animation, a dragged scrollbar) is never fought; only at the
//   list's top, where the spacer is gone, does the scroll position take the rest;
// - a row the core asks for (`scrollTo`/`scrollSerial`: the first unread, a fragment's message, the
//   bottom) is brought into view by its own place and held there until the reader scrolls;
// - a view at the end of the list stays at the end when rows are added below or grow;
// - the visible index range is reported whenever it changes, counted from the window's own rows
//   (over a spacer: from the nearest row at the average height), and the core sends the next window.

import { type Context, type Drawn, numberOf } from './drawn';

const kDefaultRowHeight = 48;
// Kept for the benchmarks' notion of a drawn row: a row shorter than this was not laid out.
export const kMinRowHeight = 1;
// The view counts as at the end within this many pixels of it.
const kEndSlack = 2;

// Sent by a list once it has scrolled to a row the core asked for.
export const kScrolledEvent = 'tessary-list-scrolled';
export interface ScrolledDetail {
  index: number;
  row: Element | null;
  rowHeight: number; // the height the list took for rows it has not drawn
}

const lists = new WeakMap<HTMLElement, VirtualList>();
const live = new Set<VirtualList>();

interface ScrollHost extends HTMLElement {
  getScrollElement?: () => Promise<HTMLElement>;
}

// A row in view and where it stood in the scrolled content.
interface Anchor {
  row: HTMLElement;
  contentTop: number;
}

export class VirtualList {
  private readonly top = document.createElement('div');
  private readonly bottom = document.createElement('div');
  private scroller: HTMLElement | null = null;
  private rowHeight = kDefaultRowHeight;
  // The spacer above, as last set: the estimate for the rows not sent, moved by what anchoring
  // needed.
  private topPx = 0;
  // Every drawn row's height as last measured, summed, for the spacers' average.
  private readonly measured = new WeakMap<Element, number>();
  private measuredSum = 0;
  private measuredCount = 0;
  private reported = { first: -1, last: -1 };
  private pending = false;
  private scrolledSerial = 0;
  // The row the core asked to bring into view, held until the reader scrolls himself.
  private target: number | null = null;
  private anchor: Anchor | null = null;
  private atEnd = false;
  // Where the list last put the view; the view found elsewhere was moved by somebody else.
  private ownScrollTop = 0;
  private readonly resizes = new ResizeObserver(() => this.layout());

  private constructor(
    private readonly drawn: Drawn,
    private readonly context: Context,
  ) {}

  static create(drawn: Drawn, context: Context): void {
    const el = document.createElement('div');
    el.className = 'tessary-virtual-list';
    el.dataset['key'] = drawn.key;
    el.dataset['id'] = String(drawn.id);
    const rows = document.createElement('div');
    rows.className = 'tessary-virtual-rows';
    const list = new VirtualList(drawn, context);
    list.top.className = 'tessary-virtual-spacer';
    list.bottom.className = 'tessary-virtual-spacer';
    el.append(list.top, rows, list.bottom);
    drawn.el = el;
    drawn.container = rows;
    lists.set(el, list);
    live.add(list);
    list.resizes.observe(rows);
  }

  static of(drawn: Drawn): VirtualList | undefined {
    return lists.get(drawn.el);
  }

  // Called by the renderer before it applies a frame: each list notes the row in view it keeps in
  // place through whatever the frame changes.
  static beforeFrame(): void {
    for (const list of live) list.remember();
  }

  update(context: Context): void {
    context.afterFrame(() => this.layout());
  }

  forget(): void {
    live.delete(this);
    this.resizes.disconnect();
  }

  private rowElements(): HTMLElement[] {
    return Array.from(this.drawn.container.children) as HTMLElement[];
  }

  private layout(): void {
    if (!this.drawn.el.isConnected) return;
    const rows = this.rowElements();
    this.measure(rows);
    const total = numberOf(this.drawn.props['total']);
    const start = numberOf(this.drawn.props['start']);
    this.bottom.style.height = `${Math.round(Math.max(0, total - start - rows.length) * this.rowHeight)}px`;
    if (!this.scroller) {
      this.setTop(start * this.rowHeight);
      void this.attach();
      return;
    }
    this.place();
  }

  private setTop(px: number): void {
    this.topPx = Math.max(0, Math.round(px));
    this.top.style.height = `${this.topPx}px`;
  }

  // Puts the view where it belongs after the content changed, then notes the new state.
  private place(): void {
    const scroller = this.scroller as HTMLElement;
    const start = numberOf(this.drawn.props['start']);
    if (this.asked()) {
      this.setTop(start * this.rowHeight);
      this.scrollAsked();
    } else if (this.target !== null) {
      this.setTop(start * this.rowHeight);
      this.bringIntoView(this.target);
    } else if (this.atEnd && this.holdsLastRow()) {
      this.setTop(start * this.rowHeight);
      this.setScrollTop(scroller.scrollHeight);
    } else if (this.anchor?.row.isConnected) {
      this.keepAnchor(this.anchor, start);
    } else {
      this.setTop(start * this.rowHeight);
    }
    this.remember();
    this.report();
  }

  // The anchor moved by `shift` in the content: the spacer above takes it back where it can; at the
  // list's top the spacer goes and the scroll position takes what is left.
  private keepAnchor(anchor: Anchor, start: number): void {
    const scroller = this.scroller as HTMLElement;
    const shift = this.contentTop(anchor.row) - anchor.contentTop;
    const absorbed = this.topPx - shift;
    const wanted = start === 0 ? 0 : Math.max(0, absorbed);
    if (Math.abs(wanted - this.topPx) >= 0.5) this.setTop(wanted);
    const rest = absorbed - this.topPx;
    if (Math.abs(rest) >= 0.5) this.setScrollTop(scroller.scrollTop - rest);
  }

  private measure(rows: HTMLElement[]): void {
    for (const row of rows) {
      const height = row.offsetHeight;
      if (height < kMinRowHeight) continue;
      const before = this.measured.get(row);
      if (before === height) continue;
      if (before === undefined) this.measuredCount += 1;
      this.measuredSum += height - (before ?? 0);
      this.measured.set(row, height);
    }
    if (this.measuredCount > 0) this.rowHeight = this.measuredSum / this.measuredCount;
  }

  // Where a row stands in the scrolled content, whatever the view's position.
  private contentTop(row: Element): number {
    const scroller = this.scroller as HTMLElement;
    return row.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
  }

  private holdsLastRow(): boolean {
    const total = numberOf(this.drawn.props['total']);
    return numberOf(this.drawn.props['start']) + this.drawn.container.childElementCount >= total;
  }

  // Notes the first row in view (the anchor) and whether the view is at the list's end.
  private remember(): void {
    const scroller = this.scroller;
    if (!scroller || !this.drawn.el.isConnected) return;
    const viewTop = scroller.getBoundingClientRect().top;
    this.atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - kEndSlack && scroller.scrollTop > 0;
    this.anchor = null;
    for (const row of this.rowElements()) {
      const box = row.getBoundingClientRect();
      if (box.height === 0 || box.bottom <= viewTop) continue;
      this.anchor = { row, contentTop: box.top - viewTop + scroller.scrollTop };
      return;
    }
  }

  // The core brings a row into view by sending a new `scrollSerial` with the row's index in
  // `scrollTo`; the same serial again is not a new request.
  private asked(): boolean {
    const serial = numberOf(this.drawn.props['scrollSerial']);
    return this.scroller !== null && serial !== 0 && serial !== this.scrolledSerial;
  }

  private scrollAsked(): void {
    this.scrolledSerial = numberOf(this.drawn.props['scrollSerial']);
    const index = numberOf(this.drawn.props['scrollTo']);
    this.target = index;
    this.bringIntoView(index);
    // Benchmarks watch for this to time an open to its first position (web/src/ui/chat_probe.ts).
    const row = this.drawn.container.children[index - numberOf(this.drawn.props['start'])] ?? null;
    this.drawn.el.dispatchEvent(new CustomEvent<ScrolledDetail>(kScrolledEvent, { bubbles: true, detail: { index, row, rowHeight: this.rowHeight } }));
  }

  // The row itself when it is in the window (exact), else its place estimated from the average row;
  // the core then sends the window around it and the next layout puts the row itself there.
  private bringIntoView(index: number): void {
    const scroller = this.scroller as HTMLElement;
    const row = this.drawn.container.children[index - numberOf(this.drawn.props['start'])];
    if (row) {
      // The last row is shown whole at the bottom; any other at the top of the view.
      const total = numberOf(this.drawn.props['total']);
      const top = this.contentTop(row);
      this.setScrollTop(index + 1 >= total ? top + row.getBoundingClientRect().height - scroller.clientHeight : top);
    } else {
      const listTop = this.drawn.el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      this.setScrollTop(listTop + index * this.rowHeight);
    }
    this.report();
  }

  private setScrollTop(value: number): void {
    const scroller = this.scroller as HTMLElement;
    scroller.scrollTop = value;
    this.ownScrollTop = scroller.scrollTop;
  }

  private async attach(): Promise<void> {
    const host = this.drawn.el.closest('ion-content') as ScrollHost | null;
    const scroller = host?.getScrollElement ? await host.getScrollElement() : null;
    if (!scroller || this.scroller) return;
    this.scroller = scroller;
    // The reader's own scrolling lets go of the row the core asked for: his input, or the view
    // moved by anything but the list itself.
    const release = () => {
      this.target = null;
    };
    for (const name of ['wheel', 'touchstart', 'pointerdown', 'keydown']) scroller.addEventListener(name, release, { passive: true });
    scroller.addEventListener('scroll', () => {
      if (Math.abs(scroller.scrollTop - this.ownScrollTop) > 1) release();
      this.remember();
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.report();
      });
    }, { passive: true });
    this.place();
  }

  // The visible rows as [first, last): read off the window's rows where they are in view, and
  // counted at the average height from the nearest row where the view is over a spacer (the spacer
  // above is not the estimate once anchoring moved it).
  private visibleRange(): { first: number; last: number } {
    const scroller = this.scroller as HTMLElement;
    const total = numberOf(this.drawn.props['total']);
    const start = numberOf(this.drawn.props['start']);
    const viewTop = scroller.getBoundingClientRect().top;
    const viewHeight = scroller.clientHeight;
    const viewBottom = viewTop + viewHeight;
    const rows = this.drawn.container.children;
    const inView = Math.max(1, Math.ceil(viewHeight / this.rowHeight));
    const clamp = (index: number) => Math.max(0, Math.min(total, index));
    if (rows.length === 0) {
      const listTop = this.drawn.el.getBoundingClientRect().top;
      const first = clamp(Math.floor(Math.max(0, viewTop - listTop) / this.rowHeight));
      return { first, last: clamp(first + inView) };
    }
    const rowsTop = (rows[0] as Element).getBoundingClientRect().top;
    const rowsBottom = (rows[rows.length - 1] as Element).getBoundingClientRect().bottom;
    if (viewBottom <= rowsTop) {
      const last = clamp(start - Math.floor((rowsTop - viewBottom) / this.rowHeight));
      return { first: clamp(last - inView), last };
    }
    if (viewTop >= rowsBottom) {
      const first = clamp(start + rows.length + Math.floor((viewTop - rowsBottom) / this.rowHeight));
      return { first, last: clamp(first + inView) };
    }
    let first = -1;
    let last = -1;
    for (let i = 0; i < rows.length; i += 1) {
      const box = (rows[i] as Element).getBoundingClientRect();
      if (box.bottom <= viewTop || box.height === 0) continue;
      if (box.top >= viewBottom) break;
      if (first < 0) first = start + i;
      last = start + i + 1;
    }
    if (first < 0) return { first: start, last: start };
    // Where the rows leave part of the view to a spacer, the spacer's rows count too.
    const above = rowsTop > viewTop ? Math.ceil((rowsTop - viewTop) / this.rowHeight) : 0;
    const below = rowsBottom < viewBottom ? Math.ceil((viewBottom - rowsBottom) / this.rowHeight) : 0;
    return { first: clamp(first - above), last: clamp(last + below) };
  }

  private report(): void {
    if (!this.scroller || !this.drawn.el.isConnected) return;
    const { first, last } = this.visibleRange();
    if (first === this.reported.first && last === this.reported.last) return;
    this.reported = { first, last };
    this.context.emit({ type: 'range', id: this.drawn.id, first, last });
  }
}
