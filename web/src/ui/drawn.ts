// One drawn node: the element the core's node became and what the renderer keeps about it.

import type { PageMessage, Props } from '../bridge';

export interface Drawn {
  id: number;
  kind: string;
  key: string;
  // Placed among the parent's children.
  el: HTMLElement;
  // Where this node's children go (the element itself, or one inside it).
  container: HTMLElement;
  // Where the node's own text goes when the kind shows it as text.
  textNode: Text | null;
  text: string;
  props: Props;
  on: Set<string>;
  children: Drawn[];
  parent: Drawn | null;
  // Inside a long list's row: drawn with plain elements (row_kinds.ts), not the kit's components.
  plain: boolean;
}

// What kinds may do besides drawing: report to the core and ask for work after a frame.
export interface Context {
  emit(message: PageMessage): void;
  // Runs once the current frame has been applied (measurements, scrolling, presenting).
  afterFrame(task: () => void | Promise<unknown>): void;
}

export function textOf(value: unknown): string {
  if (value === undefined || value === null) return '';
  return String(value);
}

export function numberOf(value: unknown, fallback = 0): number {
  const number = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(number) ? number : fallback;
}

// Writes only what changed: an image whose src is set again would be fetched again.
export function setAttribute(el: Element, name: string, value: unknown): void {
  const wanted = value === undefined || value === null || value === false ? null : value === true ? '' : String(value);
  if (el.getAttribute(name) === wanted) return;
  if (wanted === null) el.removeAttribute(name);
  else el.setAttribute(name, wanted);
}

export function setProperty(el: Element, name: string, value: unknown): void {
  const target = el as unknown as Record<string, unknown>;
  if (target[name] !== value) target[name] = value;
}

export function emitEvent(context: Context, drawn: Drawn, event: string, value?: unknown): void {
  if (!drawn.on.has(event)) return;
  if (value === undefined) context.emit({ type: 'event', id: drawn.id, event });
  else context.emit({ type: 'event', id: drawn.id, event, value });
}
