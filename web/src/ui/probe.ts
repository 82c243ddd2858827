// Developer measurements run by the page itself on the gallery ("/test?probe=tap&count=200"):
// taps the gallery's counter button through the DOM, times each tap until the core's answer is
// applied, checks the counter's text changed, and reports the figures to the core, which prints
// them. While a probe runs the page holds back its "drawn" frames, so a run started with
// --exit-when-drawn ends only after the report.

import type { Patch, PageMessage } from '../bridge';

export class Probe {
  private waiting: ((patches: Patch[]) => void) | null = null;

  private constructor(
    private readonly count: number,
    private readonly emit: (message: PageMessage) => void,
  ) {}

  static fromLocation(emit: (message: PageMessage) => void): Probe | null {
    if (location.pathname !== '/test') return null;
    const query = new URLSearchParams(location.search);
    if (query.get('probe') !== 'tap') return null;
    const count = Math.max(1, Math.min(5000, Number(query.get('count') ?? '200') || 200));
    return new Probe(count, emit);
  }

  // Every applied render frame comes through here.
  rendered(patches: Patch[]): void {
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.(patches);
  }

  async run(): Promise<void> {
    const button = document.querySelector<HTMLElement>('[data-key="tap-me"]');
    const counter = () => document.querySelector('[data-key="taps"]')?.textContent ?? '';
    if (!button) {
      this.emit({ type: 'probe', name: 'tap', error: 'no button with the key "tap-me"' });
      return;
    }
    const before = counter();
    const times: number[] = [];
    let firstAnswer: Patch[] = [];
    for (let i = 0; i < this.count; ++i) {
      const answered = new Promise<Patch[]>((resolve) => (this.waiting = resolve));
      const start = performance.now();
      button.click();
      const patches = await answered;
      times.push(performance.now() - start);
      if (i === 0) firstAnswer = patches;
    }
    times.sort((a, b) => a - b);
    const at = (share: number) => times[Math.min(times.length - 1, Math.floor(times.length * share))] ?? 0;
    this.emit({
      type: 'probe',
      name: 'tap',
      count: this.count,
      medianMs: at(0.5),
      p90Ms: at(0.9),
      before,
      after: counter(),
      firstAnswer,
    });
  }
}
