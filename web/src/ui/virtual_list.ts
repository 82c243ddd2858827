// A long list of which the core sends only the rows around what is visible. Spacers above and
// below stand in for the rows not sent, sized from the rows that are; scrolling reports the
// visible index range so the core can send the next window.

import { type Context, type Drawn, numberOf } from './drawn';

const kDefaultRowHeight = 48;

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
  private reported = { first: -1, last: -1 };
  private pending = false;
  private scrolledSerial = 0;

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
  }

  static of(drawn: Drawn): VirtualList | undefined {
    return lists.get(drawn.el);
  }

  update(context: Context): void {
    context.afterFrame(() => this.layout());
  }

  private layout(): void {
    const rows = Array.from(this.drawn.container.children) as HTMLElement[];
    const measured = rows.reduce((sum, row) => sum + row.offsetHeight, 0);
    if (rows.length > 0 && measured > 0) this.rowHeight = measured / rows.length;
    const total = numberOf(this.drawn.props['total']);
    const start = numberOf(this.drawn.props['start']);
    this.top.style.height = `${start * this.rowHeight}px`;
    this.bottom.style.height = `${Math.max(0, total - start - rows.length) * this.rowHeight}px`;
    void this.attach().then(() => this.scrollAsked());
  }

  // The core brings a row into view by sending a new `scrollSerial` with the row's index in
  // `scrollTo`; the same serial again is not a new request.
  private scrollAsked(): void {
    const serial = numberOf(this.drawn.props['scrollSerial']);
    if (!this.scroller || serial === 0 || serial === this.scrolledSerial) return;
    this.scrolledSerial = serial;
    const index = numberOf(this.drawn.props['scrollTo']);
    const listTop = this.drawn.el.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top;
    this.scroller.scrollTop += listTop + index * this.rowHeight;
    this.report();
    // Benchmarks watch for this to time an open to its first position (web/src/ui/chat_probe.ts).
    const row = this.drawn.container.children[index - numberOf(this.drawn.props['start'])] ?? null;
    this.drawn.el.dispatchEvent(new CustomEvent<ScrolledDetail>(kScrolledEvent, { bubbles: true, detail: { index, row, rowHeight: this.rowHeight } }));
  }

  private async attach(): Promise<void> {
    if (this.scroller) return this.report();
    const host = this.drawn.el.closest('ion-content') as ScrollHost | null;
    const scroller = host?.getScrollElement ? await host.getScrollElement() : null;
    if (!scroller || this.scroller) return;
    this.scroller = scroller;
    scroller.addEventListener('scroll', () => {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.report();
      });
    }, { passive: true });
    this.report();
  }

  private report(): void {
    if (!this.scroller || !this.drawn.el.isConnected) return;
    const total = numberOf(this.drawn.props['total']);
    const listTop = this.drawn.el.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top;
    const visibleFrom = Math.max(0, -listTop);
    const visibleTo = Math.max(0, visibleFrom + this.scroller.clientHeight - Math.max(0, listTop));
    const first = Math.min(total, Math.floor(visibleFrom / this.rowHeight));
    const last = Math.min(total, Math.max(first, Math.ceil(visibleTo / this.rowHeight)));
    if (first === this.reported.first && last === this.reported.last) return;
    this.reported = { first, last };
    this.context.emit({ type: 'range', id: this.drawn.id, first, last });
  }
}
