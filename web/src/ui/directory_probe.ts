// Developer measurements of the chat directory in the real window, taken when the window starts
// at "/chats?probe=chat-directory" ("&segment=NAME": a segment switched to and back after the
// open; "&scroll=1": the scroll run follows):
// - "directory-open": the calendar time (performance.timeOrigin + page time, the clock the core's
//   probe marks and the benchmark's own start stamp read) of the painted frame in which the list
//   shows its first rows drawn, and of the page's own start.
// - "directory-segments": from a click on the segment to the painted frame with the other list's
//   first rows drawn, and back.
// - "directory-scroll": the list's scroller from its top to its bottom, one screenful per
//   animation frame, with the interval of every frame.
// The list is found by its rows (keys "chat-ID"), and scrolled through whatever `ion-content`
// holds them, so the same run measures a plain list of every row or a virtual one.
// Nothing here runs unless the window was started at that address, which only benchmarks do.

import type { PageMessage } from '../bridge';
import { afterPaint, frameFigures, nextFrame } from './chat_probe';
import { kMinRowHeight } from './virtual_list';

const kOpenWait = 60000;
const kSwitchWait = 20000;
const kMaxScrollFrames = 20000;
const kMaxScrollMs = 120000;
// Frames the view must stay at its end, its last rows drawn, before the run counts as done.
const kSettledFrames = 10;
const kRowKey = /^chat-[0-9]+$/;

interface ScrollHost extends HTMLElement {
  getScrollElement?: () => Promise<HTMLElement>;
}

interface Segment extends HTMLElement {
  value?: string;
}

export class DirectoryProbe {
  private constructor(
    private readonly segment: string,
    private readonly scroll: boolean,
    private readonly emit: (message: PageMessage) => void,
  ) {}

  static fromLocation(emit: (message: PageMessage) => void): DirectoryProbe | null {
    if (location.pathname !== '/chats') return null;
    const query = new URLSearchParams(location.search);
    if (query.get('probe') !== 'chat-directory') return null;
    return new DirectoryProbe(query.get('segment') ?? '', query.get('scroll') === '1', emit);
  }

  async run(): Promise<void> {
    const shown = await firstRowsDrawn(null, kOpenWait);
    if (!shown) return this.fail('directory-open', `no rows drawn (page: ${document.body.innerText.slice(0, 300)})`);
    await nextFrame();
    const paintedEpochMs = performance.timeOrigin + performance.now();
    this.emit({
      type: 'probe',
      name: 'directory-open',
      paintedEpochMs,
      originEpochMs: performance.timeOrigin,
      rows: rowsOf(document).length,
      rowsInView: shown.inView,
    });
    if (this.segment) await this.switchSegments(shown.first);
    if (this.scroll) await this.scrollThrough();
  }

  // To the segment asked for and back to the one the directory opened on, each timed from the
  // click to the painted frame with the new list's first rows drawn.
  private async switchSegments(firstRow: HTMLElement): Promise<void> {
    const openedOn = currentSegment();
    const to = await this.switchTo(this.segment, firstRow);
    if (!to) return;
    const back = openedOn ? await this.switchTo(openedOn, to.first) : null;
    this.emit({
      type: 'probe',
      name: 'directory-segments',
      segment: this.segment,
      toMs: to.ms,
      toRows: to.rows,
      back: openedOn,
      backMs: back?.ms ?? -1,
      backRows: back?.rows ?? 0,
    });
  }

  private async switchTo(segment: string, before: HTMLElement): Promise<{ ms: number; rows: number; first: HTMLElement } | null> {
    const button = Array.from(document.querySelectorAll<Segment>('ion-segment-button')).find((one) => one.value === segment);
    if (!button) {
      this.fail('directory-segments', `no segment "${segment}"`);
      return null;
    }
    await afterPaint();
    const clicked = performance.now();
    button.click();
    // The other list's rows are new elements, whatever chats they show: the old first row going is
    // the switch having arrived.
    const shown = await firstRowsDrawn(before, kSwitchWait);
    if (!shown) {
      this.fail('directory-segments', `the segment "${segment}" never showed drawn rows`);
      return null;
    }
    await nextFrame();
    return { ms: performance.now() - clicked, rows: rowsOf(document).length, first: shown.first };
  }

  private async scrollThrough(): Promise<void> {
    const row = rowsOf(document)[0];
    const host = row?.closest('ion-content') as ScrollHost | null;
    const scroller = host?.getScrollElement ? await host.getScrollElement() : null;
    if (!scroller) return this.fail('directory-scroll', 'the list has no scroller');
    scroller.dispatchEvent(new WheelEvent('wheel'));
    scroller.scrollTop = 0;
    await afterPaint();

    const intervals: number[] = [];
    const seen = new Set<string>();
    let settled = 0;
    let mostRows = 0;
    for (const one of visibleRows(rowsOf(host as HTMLElement), scroller).drawn) seen.add(one.dataset['key'] ?? '');
    let last = await nextFrame();
    const started = last;
    while (settled < kSettledFrames && intervals.length < kMaxScrollFrames && last - started < kMaxScrollMs) {
      scroller.scrollTop += scroller.clientHeight;
      const now = await nextFrame();
      intervals.push(now - last);
      last = now;
      const rows = rowsOf(host as HTMLElement);
      mostRows = Math.max(mostRows, rows.length);
      const view = visibleRows(rows, scroller);
      for (const one of view.drawn) seen.add(one.dataset['key'] ?? '');
      const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      settled = atEnd && view.allDrawn && view.lastRowShown ? settled + 1 : 0;
    }
    this.emit({
      type: 'probe',
      name: 'directory-scroll',
      reachedEnd: settled >= kSettledFrames,
      ...frameFigures(intervals),
      seconds: (last - started) / 1000,
      heightPx: scroller.scrollHeight,
      stepPx: scroller.clientHeight,
      rowsSeen: seen.size,
      mostRows,
      rowsNow: rowsOf(host as HTMLElement).length,
      scrollTopPx: scroller.scrollTop,
    });
  }

  private fail(name: string, error: string): void {
    this.emit({ type: 'probe', name, error });
  }
}

function rowsOf(root: ParentNode): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>('[data-key^="chat-"]')).filter((row) => kRowKey.test(row.dataset['key'] ?? ''));
}

function currentSegment(): string {
  return Array.from(document.querySelectorAll<Segment>('ion-segment')).map((one) => one.value ?? '')[0] ?? '';
}

// Checked once per animation frame, before that frame's paint: the first moment the list shows rows
// in its view, every one of them drawn, with `gone` (a row of the list before) no longer on the page.
async function firstRowsDrawn(gone: HTMLElement | null, limitMs: number): Promise<{ first: HTMLElement; inView: number } | null> {
  const until = performance.now() + limitMs;
  while (performance.now() < until) {
    await nextFrame();
    if (gone?.isConnected) continue;
    const rows = rowsOf(document);
    const host = rows[0]?.closest('ion-content') as ScrollHost | null;
    const scroller = host?.getScrollElement ? await host.getScrollElement() : null;
    if (!scroller) continue;
    const view = visibleRows(rows, scroller);
    const first = view.drawn[0];
    if (first && view.allDrawn) return { first, inView: view.drawn.length };
  }
  return null;
}

// The rows in the scroller's view: those drawn, whether every one is, and whether the list's last
// row is among them (its bottom inside the view). Rows stand in page order, top to bottom: the
// first in view is found by halving, so a frame of the scroll run reads a few boxes, not every row's.
function visibleRows(rows: HTMLElement[], scroller: HTMLElement): { drawn: HTMLElement[]; allDrawn: boolean; lastRowShown: boolean } {
  const view = scroller.getBoundingClientRect();
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((rows[middle] as HTMLElement).getBoundingClientRect().bottom <= view.top) low = middle + 1;
    else high = middle;
  }
  const drawn: HTMLElement[] = [];
  let allDrawn = true;
  let lastRowShown = false;
  for (let index = low; index < rows.length; index += 1) {
    const box = (rows[index] as HTMLElement).getBoundingClientRect();
    if (box.top >= view.bottom) break;
    if (box.bottom <= view.top) continue;
    if (box.height >= kMinRowHeight) drawn.push(rows[index] as HTMLElement);
    else allDrawn = false;
    if (index === rows.length - 1) lastRowShown = box.bottom <= view.bottom + 1 && box.height >= kMinRowHeight;
  }
  return { drawn, allDrawn, lastRowShown };
}
