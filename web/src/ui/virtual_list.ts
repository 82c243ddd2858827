// A long list of which the core sends only the rows around what is visible. Spacers above and
// below stand in for the rows not sent, sized from the rows that are; scrolling reports the
// visible index range so the core can send the next window.

import { type Context, type Drawn, numberOf } from './drawn';

const kDefaultRowHeight = 48;
// A row this short has not been drawn yet (the kit's components are a few pixels tall until they
// render): sizing the spacers and the visible range from it would take rows for ten times smaller
// than they are, ask the core for far too many and scroll far short of a row asked for.
export const kMinRowHeight = 24;

// Sent by a list once it has scrolled to a row the core asked for.
export const kScrolledEvent = 'tessary-list-scrolled';
export interface ScrolledDetail {
  index: number;
  row: Element | null;
  rowHeight: number; // the height the list took for rows it has not drawn
}

const lists = new WeakMap<HTMLElement, VirtualList>();

interface ScrollHost extends HTMLElement {
  getScrollElement?: () => Promise<HTMLElement>;
}

export class VirtualList {
  private readonly top = document.createElement('div');
  private readonly bottom = document.createElement('div');
  private scroller: HTMLElement | null = null;
  private rowHeight = kDefaultRowHeight;
  // Every drawn row's height as last measured, summed: the average the spacers are sized from is
  // over all rows drawn so far, not the few of the window just sent (a fresh window with only its
  // short date row drawn took rows for 30 px instead of 95, the spacer above shrank by two thirds
  // and the view jumped between two windows for good).
  private readonly measured = new WeakMap<Element, number>();
  private measuredSum = 0;
  private measuredCount = 0;
  private reported = { first: -1, last: -1 };
  private pending = false;
  private scrolledSerial = 0;
  // The row the core asked to bring into view, kept in place while rows above it still change
  // height (drawn late, pictures loaded) until the user scrolls himself.
  private anchor: number | null = null;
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
    const list = new VirtualList(drawn, context);
    el.append(list.top, rows, list.bottom);
    drawn.el = el;
    drawn.container = rows;
    lists.set(el, list);
    list.resizes.observe(rows);
  }

  static of(drawn: Drawn): VirtualList | undefined {
    return lists.get(drawn.el);
  }

  update(context: Context): void {
    context.afterFrame(() => this.layout());
  }

  private layout(): void {
    if (!this.drawn.el.isConnected) {
      this.resizes.disconnect();
      return;
    }
    const rows = Array.from(this.drawn.container.children) as HTMLElement[];
    this.measure(rows);
    const total = numberOf(this.drawn.props['total']);
    const start = numberOf(this.drawn.props['start']);
    this.top.style.height = `${start * this.rowHeight}px`;
    this.bottom.style.height = `${Math.max(0, total - start - rows.length) * this.rowHeight}px`;
    void this.attach().then(() => {
      this.scrollAsked();
      this.keepAnchor();
    });
  }

  private measure(rows: HTMLElement[]): void {
    for (const row of rows) {
      const height = row.offsetHeight;
      if (height < kMinRowHeight) continue;
      const before = this.measured.get(row);
      if (before === undefined) this.measuredCount += 1;
      this.measuredSum += height - (before ?? 0);
      this.measured.set(row, height);
    }
    if (this.measuredCount > 0) this.rowHeight = this.measuredSum / this.measuredCount;
  }

  // The core brings a row into view by sending a new `scrollSerial` with the row's index in
  // `scrollTo`; the same serial again is not a new request.
  private scrollAsked(): void {
    const serial = numberOf(this.drawn.props['scrollSerial']);
    if (!this.scroller || serial === 0 || serial === this.scrolledSerial) return;
    this.scrolledSerial = serial;
    const index = numberOf(this.drawn.props['scrollTo']);
    this.anchor = index;
    this.bringIntoView(index);
    // Benchmarks watch for this to time an open to its first position (web/src/ui/chat_probe.ts).
    const row = this.drawn.container.children[index - numberOf(this.drawn.props['start'])] ?? null;
    this.drawn.el.dispatchEvent(new CustomEvent<ScrolledDetail>(kScrolledEvent, { bubbles: true, detail: { index, row, rowHeight: this.rowHeight } }));
  }

  // The row itself when it is drawn (exact whatever the other rows measure), else its place
  // estimated from the average row.
  private bringIntoView(index: number): void {
    if (!this.scroller) return;
    const scrollerTop = this.scroller.getBoundingClientRect().top;
    const row = this.drawn.container.children[index - numberOf(this.drawn.props['start'])];
    if (row) {
      this.scroller.scrollTop += row.getBoundingClientRect().top - scrollerTop;
    } else {
      const listTop = this.drawn.el.getBoundingClientRect().top - scrollerTop;
      this.scroller.scrollTop += listTop + index * this.rowHeight;
    }
    this.ownScrollTop = this.scroller.scrollTop;
    this.report();
  }

  private keepAnchor(): void {
    if (this.anchor !== null) this.bringIntoView(this.anchor);
  }

  private async attach(): Promise<void> {
    if (this.scroller) return this.report();
    const host = this.drawn.el.closest('ion-content') as ScrollHost | null;
    const scroller = host?.getScrollElement ? await host.getScrollElement() : null;
    if (!scroller || this.scroller) return;
    this.scroller = scroller;
    // Scrolling of the user's own lets go of the row the core asked for: his input, or the view
    // moved by anything but the list itself.
    const release = () => {
      this.anchor = null;
    };
    for (const name of ['wheel', 'touchstart', 'pointerdown', 'keydown']) scroller.addEventListener(name, release, { passive: true });
    scroller.addEventListener('scroll', () => {
      if (Math.abs(scroller.scrollTop - this.ownScrollTop) > 1) release();
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.report();
      });
    }, { passive: true });
    this.report();
  }

  // The visible rows as [first, last): read off the drawn rows when the view is on them, else
  // estimated from the average row (the view is over a spacer while the core sends the window).
  private visibleRange(): { first: number; last: number } {
    const scroller = this.scroller as HTMLElement;
    const total = numberOf(this.drawn.props['total']);
    const viewTop = scroller.getBoundingClientRect().top;
    const viewBottom = viewTop + scroller.clientHeight;
    const start = numberOf(this.drawn.props['start']);
    const rows = this.drawn.container.children;
    let first = -1;
    let last = -1;
    for (let i = 0; i < rows.length; i += 1) {
      const box = (rows[i] as Element).getBoundingClientRect();
      if (box.bottom <= viewTop || box.height === 0) continue;
      if (box.top >= viewBottom) break;
      if (first < 0) first = start + i;
      last = start + i + 1;
    }
    const listTop = this.drawn.el.getBoundingClientRect().top - viewTop;
    const visibleFrom = Math.max(0, -listTop);
    const visibleTo = Math.max(0, visibleFrom + scroller.clientHeight - Math.max(0, listTop));
    const estimatedFirst = Math.min(total, Math.floor(visibleFrom / this.rowHeight));
    const estimatedLast = Math.min(total, Math.max(estimatedFirst, Math.ceil(visibleTo / this.rowHeight)));
    // Drawn rows that leave part of the view to a spacer do not cover it all.
    const topRow = rows[0] as Element | undefined;
    const bottomRow = rows[rows.length - 1] as Element | undefined;
    const coversTop = topRow !== undefined && topRow.getBoundingClientRect().top <= viewTop + 1;
    const coversBottom = bottomRow !== undefined && (bottomRow.getBoundingClientRect().bottom >= viewBottom - 1 || start + rows.length >= total);
    if (first < 0) return { first: estimatedFirst, last: estimatedLast };
    return { first: coversTop ? first : Math.min(first, estimatedFirst), last: coversBottom ? last : Math.max(last, estimatedLast) };
  }

  private report(): void {
    if (!this.scroller || !this.drawn.el.isConnected) return;
    const { first, last } = this.visibleRange();
    if (first === this.reported.first && last === this.reported.last) return;
    this.reported = { first, last };
    this.context.emit({ type: 'range', id: this.drawn.id, first, last });
  }
}
