// Developer measurements of the conversation screen in the real window, taken when the window
// starts at "/chats?probe=chat-open&chat=ID" ("&segment=NAME": the directory's segment that lists
// the chat; "&scroll=1": the scroll run follows):
// - "chat-row": where the chat's row is in the window (CSS pixels of its text's centre), for the
//   benchmark to click there through the X server. Without a click within 10 s the page clicks the
//   row itself, and says so in the report.
// - "chat-open": from the tap to the painted frame in which the message list stands at the row the
//   core scrolled it to (the first unread message), and whether that row is in view. The tap also
//   comes as calendar time (`tapEpochMs`, performance.timeOrigin + its page time), the clock the
//   core's probe marks are stamped with, so the benchmark can place the core's moments after it.
// - "chat-scroll": the list from its top to its bottom, one screenful per animation frame, with
//   the interval of every frame.
// Nothing here runs unless the window was started at that address, which only benchmarks do.

import type { PageMessage } from '../bridge';
import { kMinRowHeight, kScrolledEvent, type ScrolledDetail } from './virtual_list';

const kFindWait = 20000;
const kTapWait = 10000;
const kSlowFrameMs = 50;
const kMaxScrollFrames = 20000;
const kMaxScrollMs = 120000;
// Frames the list must stay at its end, with its last rows drawn, before the run counts as done.
const kSettledFrames = 10;

interface ScrollHost extends HTMLElement {
  getScrollElement?: () => Promise<HTMLElement>;
}

interface Tap {
  at: number;
  how: 'pointer' | 'dom';
}

export class ChatProbe {
  private constructor(
    private readonly chat: string,
    private readonly segment: string,
    private readonly scroll: boolean,
    private readonly emit: (message: PageMessage) => void,
  ) {}

  // Render frames applied since the tap: when (ms after it) and how many patches each.
  private frames: Array<[number, number]> | null = null;
  private tapAt = 0;

  // Every applied render frame comes through here.
  rendered(patches: number): void {
    this.frames?.push([Math.round(performance.now() - this.tapAt), patches]);
  }

  static fromLocation(emit: (message: PageMessage) => void): ChatProbe | null {
    if (location.pathname !== '/chats') return null;
    const query = new URLSearchParams(location.search);
    if (query.get('probe') !== 'chat-open') return null;
    const chat = query.get('chat') ?? '';
    if (!/^[0-9]+$/.test(chat)) return null;
    return new ChatProbe(chat, query.get('segment') ?? '', query.get('scroll') === '1', emit);
  }

  async run(): Promise<void> {
    if (this.segment) await this.chooseSegment();
    const target = await poll(
      () => document.querySelector<HTMLElement>(`[data-key="chat-${this.chat}"] [data-key="text"]`),
      kFindWait,
    );
    if (!target) {
      const rows = Array.from(document.querySelectorAll<HTMLElement>('[data-key^="chat-"]'), (row) => row.dataset['key']);
      return this.fail('chat-open', `no row for the chat ${this.chat} (rows: ${rows.join(' ')}; page: ${document.body.innerText.slice(0, 300)})`);
    }
    target.scrollIntoView({ block: 'center' });
    await afterPaint();
    const scrolled = nextScroll('messages');
    const tapped = nextTap(target);
    const box = target.getBoundingClientRect();
    this.emit({
      type: 'probe',
      name: 'chat-row',
      x: Math.round(box.left + box.width / 2),
      y: Math.round(box.top + box.height / 2),
      scale: window.devicePixelRatio,
    });
    const tap = await tapped;
    this.tapAt = tap.at;
    this.frames = [];
    const detail = await withLimit(scrolled, kFindWait);
    if (!detail) return this.fail('chat-open', 'the message list never scrolled to a row');
    const scrolledMs = performance.now() - tap.at;
    // Frames arriving meanwhile may replace the row's element: it is looked up again by its key.
    const rowKey = detail.row instanceof HTMLElement ? detail.row.dataset['key'] ?? '' : '';
    await afterPaint();
    const ms = performance.now() - tap.at;
    const list = detail.list;
    const settled = await settledInView(list, rowKey, tap.at);
    const frames = this.frames;
    this.frames = null;
    this.emit({
      type: 'probe',
      name: 'chat-open',
      ms,
      tapEpochMs: performance.timeOrigin + tap.at,
      sentEpochMs: performance.timeOrigin + performance.now(),
      tap: tap.how,
      index: detail.index,
      row: rowKey,
      ...(await placeInView(rowKey ? list.querySelector(`[data-key="${rowKey}"]`) : null, list)),
      scrolledMs,
      ...settled,
      frames,
      rows: list.children[1]?.childElementCount ?? 0,
      assumedRowPx: detail.rowHeight,
      atScroll: detail.atScroll,
      drawnRowPx: averageHeight(list.children[1]),
    });
    if (this.scroll) await this.scrollThrough(list);
  }

  // The directory's lists are behind segments: the one holding the chat is chosen first, as a user
  // would before the tap that is timed.
  private async chooseSegment(): Promise<void> {
    const button = await poll(
      () =>
        Array.from(document.querySelectorAll<HTMLElement>('ion-segment-button')).find(
          (candidate) => (candidate as HTMLElement & { value?: string }).value === this.segment,
        ) ?? null,
      kFindWait,
    );
    button?.click();
  }

  private async scrollThrough(list: HTMLElement): Promise<void> {
    const scroller = await scrollerOf(list);
    if (!scroller) return this.fail('chat-scroll', 'the message list has no scroller');
    const top = list.firstElementChild as HTMLElement | null;
    const bottom = list.lastElementChild as HTMLElement | null;
    const rows = list.children[1];
    if (!top || !bottom || !rows) return this.fail('chat-scroll', 'the message list is not a virtual list');
    // From the first row: the list goes to its top and waits for the core to send the rows there.
    // Scrolling as a user does: his wheel lets go of the row the open brought into view.
    scroller.dispatchEvent(new WheelEvent('wheel'));
    scroller.scrollTop = 0;
    const atTop = await poll(() => (top.offsetHeight === 0 && rows.childElementCount > 0 ? true : null), kFindWait);
    if (!atTop) return this.fail('chat-scroll', 'the first rows never arrived');
    await afterPaint();

    const intervals: number[] = [];
    let settled = 0;
    let mostRows = rows.childElementCount;
    let last = await nextFrame();
    const started = last;
    while (settled < kSettledFrames && intervals.length < kMaxScrollFrames && last - started < kMaxScrollMs) {
      scroller.scrollTop += scroller.clientHeight;
      const now = await nextFrame();
      intervals.push(now - last);
      last = now;
      mostRows = Math.max(mostRows, rows.childElementCount);
      const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      settled = atEnd && bottom.offsetHeight === 0 ? settled + 1 : 0;
    }
    this.emit({
      type: 'probe',
      name: 'chat-scroll',
      reachedEnd: settled >= kSettledFrames,
      ...frameFigures(intervals),
      seconds: (last - started) / 1000,
      heightPx: scroller.scrollHeight,
      stepPx: scroller.clientHeight,
      mostRows,
      rowsNow: rows.childElementCount,
      scrollTopPx: scroller.scrollTop,
    });
  }

  private fail(name: string, error: string): void {
    this.emit({ type: 'probe', name, error });
  }
}

// The list's next scroll to a row the core asked for.
function nextScroll(key: string): Promise<ScrolledDetail & { list: HTMLElement; atScroll: object }> {
  return new Promise((resolve) => {
    const listen = (event: Event) => {
      const list = event.target as HTMLElement;
      if (list.dataset['key'] !== key) return;
      document.removeEventListener(kScrolledEvent, listen);
      // What the list measured its rows from, as it was when it scrolled.
      const rows = Array.from(list.children[1]?.children ?? []) as HTMLElement[];
      const page = list.closest('.ion-page');
      const atScroll = {
        rows: rows.length,
        flatRows: rows.filter((row) => row.offsetHeight === 0).length,
        heights: rows.slice(0, 5).map((row) => row.offsetHeight),
        pageClass: page?.className ?? '',
      };
      resolve({ ...(event as CustomEvent<ScrolledDetail>).detail, list, atScroll });
    };
    document.addEventListener(kScrolledEvent, listen);
  });
}

// The moment the pointer went down anywhere in the page; or, when none does in time, the moment
// the page clicks `target` itself.
function nextTap(target: HTMLElement): Promise<Tap> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (tap: Tap) => {
      if (done) return;
      done = true;
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('mousedown', onPointer, true);
      clearTimeout(timer);
      resolve(tap);
    };
    const onPointer = (event: Event) => {
      // The event's own time is when the web view took the press, before this handler was queued.
      const now = performance.now();
      const stamp = event.timeStamp;
      finish({ at: stamp > 0 && stamp <= now && now - stamp < 1000 ? stamp : now, how: 'pointer' });
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('mousedown', onPointer, true);
    const timer = setTimeout(() => {
      finish({ at: performance.now(), how: 'dom' });
      target.click();
    }, kTapWait);
  });
}

async function scrollerOf(list: HTMLElement): Promise<HTMLElement | null> {
  const host = list.closest('ion-content') as ScrollHost | null;
  return host?.getScrollElement ? host.getScrollElement() : null;
}

// Whether the row shows in the list's scroller, and where its top is from the scroller's top.
async function placeInView(row: Element | null, list: HTMLElement): Promise<{ rowInView: boolean; rowTopPx?: number }> {
  const scroller = await scrollerOf(list);
  if (!scroller || !row?.isConnected) return { rowInView: false };
  const box = row.getBoundingClientRect();
  const view = scroller.getBoundingClientRect();
  return { rowInView: box.bottom > view.top && box.top < view.bottom, rowTopPx: Math.round(box.top - view.top) };
}

// The open is done for a reader once the row stands still in view with the rows around it drawn:
// the moment that happens (ms after the tap), or -1 when it has not within kSettleWait.
const kSettleWait = 10000;
const kStillFrames = 3;
async function settledInView(list: HTMLElement, rowKey: string, tapAt: number): Promise<{ settledMs: number; settledTopPx: number | null }> {
  const scroller = await scrollerOf(list);
  if (!scroller || !rowKey) return { settledMs: -1, settledTopPx: null };
  const until = performance.now() + kSettleWait;
  let lastTop: number | null = null;
  let still = 0;
  while (performance.now() < until) {
    await nextFrame();
    const row = list.querySelector<HTMLElement>(`[data-key="${rowKey}"]`);
    const view = scroller.getBoundingClientRect();
    const top = row ? Math.round(row.getBoundingClientRect().top - view.top) : null;
    const inView = top !== null && top > -2 && top < view.height;
    const drawn = Array.from(list.children[1]?.children ?? []).every((other) => {
      const box = other.getBoundingClientRect();
      return box.bottom <= view.top || box.top >= view.bottom || box.height >= kMinRowHeight;
    });
    still = inView && drawn && top === lastTop ? still + 1 : 0;
    lastTop = top;
    if (still >= kStillFrames) return { settledMs: Math.round(performance.now() - tapAt), settledTopPx: top };
  }
  return { settledMs: -1, settledTopPx: lastTop };
}

function averageHeight(rows: Element | undefined): number {
  const drawn = Array.from(rows?.children ?? []) as HTMLElement[];
  if (drawn.length === 0) return 0;
  return drawn.reduce((sum, row) => sum + row.offsetHeight, 0) / drawn.length;
}

// What a scroll run's frame intervals come to: frames, frames over 50 ms, the longest, median and
// high percentiles.
export function frameFigures(intervals: number[]): Record<string, number> {
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (share: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] ?? 0;
  return {
    frames: intervals.length,
    framesOver50ms: intervals.filter((interval) => interval > kSlowFrameMs).length,
    longestMs: sorted[sorted.length - 1] ?? 0,
    medianMs: at(0.5),
    p95Ms: at(0.95),
    p99Ms: at(0.99),
  };
}

export function nextFrame(): Promise<number> {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

// The first callback runs before the frame's paint, the second after it.
export async function afterPaint(): Promise<void> {
  await nextFrame();
  await nextFrame();
}

async function poll<T>(find: () => T | null, limitMs: number): Promise<T | null> {
  const until = performance.now() + limitMs;
  for (;;) {
    const found = find();
    if (found) return found;
    if (performance.now() > until) return null;
    await new Promise((resolve) => setTimeout(resolve, 16));
  }
}

function withLimit<T>(promise: Promise<T>, limitMs: number): Promise<T | null> {
  return Promise.race([promise, new Promise<null>((resolve) => setTimeout(() => resolve(null), limitMs))]);
}
