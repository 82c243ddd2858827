// A message's media strip: it moves on to the next item by itself every `interval` ms (0: never),
// back to the first after the last, and holds still while the pointer is over it.

import type { Drawn } from './drawn';
import { numberOf } from './drawn';

const carousels = new WeakMap<HTMLElement, AutoCarousel>();

export class AutoCarousel {
  private timer: number | undefined;
  private hovered = false;
  private interval = 0;

  private constructor(private readonly drawn: Drawn) {}

  static attach(drawn: Drawn): void {
    const carousel = new AutoCarousel(drawn);
    carousels.set(drawn.el, carousel);
    drawn.el.addEventListener('mouseenter', () => {
      carousel.hovered = true;
    });
    drawn.el.addEventListener('mouseleave', () => {
      carousel.hovered = false;
    });
    carousel.apply();
  }

  static of(drawn: Drawn): AutoCarousel | undefined {
    return carousels.get(drawn.el);
  }

  apply(): void {
    const interval = numberOf(this.drawn.props['interval']);
    if (interval === this.interval) return;
    this.stop();
    this.interval = interval;
    if (interval > 0) this.timer = window.setInterval(() => this.advance(), interval);
  }

  stop(): void {
    if (this.timer !== undefined) window.clearInterval(this.timer);
    this.timer = undefined;
    this.interval = 0;
  }

  private advance(): void {
    const el = this.drawn.el;
    if (this.hovered || !el.isConnected) return;
    const items = Array.from(el.children) as HTMLElement[];
    if (items.length < 2) return;
    const middle = el.scrollLeft + el.clientWidth / 2;
    let current = 0;
    items.forEach((item, index) => {
      if (item.offsetLeft <= middle) current = index;
    });
    const next = items[(current + 1) % items.length]!;
    el.scrollTo({ left: next.offsetLeft - (el.clientWidth - next.offsetWidth) / 2, behavior: 'smooth' });
  }
}
