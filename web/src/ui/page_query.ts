// The layout query of window tests: where a node or a text is in the window and whether the user
// can see it, so a test clicks and reads what it finds instead of fixed places of one layout.
// The shell asks it with window.tessaryPageQuery(json) and passes the answer to the test. It is
// installed only when the window marked the page at its start (window.tessaryPageQueries), which it
// does only for a test that asked for the query (--page-queries); a normal page never has it.

import type { Drawn } from './drawn';

declare global {
  interface Window {
    tessaryPageQueries?: boolean;
    tessaryPageQuery?: (query: string) => string;
  }
}

// What a test looks for: `key`, node keys from outer to inner with "/" between (each one a
// descendant of the one before in the core's tree, as in "side-menu/logout"), and/or `text`, a text
// the page shows (runs of white space read as one space, ends trimmed), inside the keyed node when
// both are given.
export interface PageQuery {
  key?: string;
  text?: string;
}

// Boxes are in window pixels from the window's top-left corner.
export interface PageAnswer {
  matches: number;
  there: boolean;
  // Laid out, not hidden or fully transparent, its centre inside the window and not covered there.
  visible: boolean;
  // It, or something inside it, has the keyboard.
  focused: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
  opacity: number;
  text: string;
  // What a field holds (typed text is in no text node).
  value?: string;
  error?: string;
}

const kMaxText = 500;

export function installPageQuery(root: () => Drawn | null): void {
  window.tessaryPageQuery = (text) => JSON.stringify(answerText(text, root()));
}

function answerText(text: string, root: Drawn | null): PageAnswer {
  let query: unknown;
  try {
    query = JSON.parse(text);
  } catch {
    return failed('the query is not JSON');
  }
  if (typeof query !== 'object' || query === null) return failed('the query is not an object');
  const { key, text: shown } = query as Record<string, unknown>;
  if (key !== undefined && typeof key !== 'string') return failed('key is not text');
  if (shown !== undefined && typeof shown !== 'string') return failed('text is not text');
  if (!key && !shown) return failed('neither key nor text');
  return answer({ ...(key ? { key } : {}), ...(shown ? { text: shown } : {}) }, root);
}

export function answer(query: PageQuery, root: Drawn | null): PageAnswer {
  const scopes = query.key ? keyed(root, query.key.split('/')) : null;
  const candidates: Candidate[] = [];
  if (query.text !== undefined) {
    const wanted = normalised(query.text);
    const roots: Node[] = scopes ? scopes.flatMap(elementsOf) : [document.body];
    for (const scope of roots) for (const node of textNodes(scope)) if (normalised(node.data) === wanted) candidates.push(textCandidate(node));
  } else if (scopes) {
    for (const drawn of scopes) candidates.push(nodeCandidate(drawn));
  }
  const seen = candidates.map(see);
  const best = seen.find((one) => one.visible) ?? seen[0];
  if (!best) return { ...nothing(), matches: 0 };
  return { ...best, matches: seen.length };
}

interface Candidate {
  element: Element;
  box: DOMRect;
  text: string;
}

// The node's own element, or where its children are drawn when the element itself takes no room
// (a menu's marker, whose panel lives at the top of the app).
function nodeCandidate(drawn: Drawn): Candidate {
  const own = drawn.el.getBoundingClientRect();
  const element = own.width * own.height > 0 || drawn.container === drawn.el ? drawn.el : drawn.container;
  return { element, box: element.getBoundingClientRect(), text: clipped(normalised(element.textContent ?? '')) };
}

function textCandidate(node: Text): Candidate {
  const range = document.createRange();
  range.selectNodeContents(node);
  return { element: node.parentElement ?? document.body, box: range.getBoundingClientRect(), text: clipped(normalised(node.data)) };
}

// Every drawn node matching the path, in tree order.
function keyed(root: Drawn | null, path: string[]): Drawn[] {
  let found: Drawn[] = root ? [root] : [];
  let first = true;
  for (const key of path) {
    const next: Drawn[] = [];
    for (const scope of found) collect(scope, key, first, next);
    found = [...new Set(next)];
    first = false;
  }
  return found;
}

function collect(drawn: Drawn, key: string, includeSelf: boolean, into: Drawn[]): void {
  if (includeSelf && drawn.key === key) into.push(drawn);
  for (const child of drawn.children) collect(child, key, true, into);
}

function elementsOf(drawn: Drawn): Node[] {
  return drawn.container === drawn.el ? [drawn.el] : [drawn.el, drawn.container];
}

// The text nodes under `scope`, open shadow roots included (the kit draws some texts there: a
// toast's message).
function* textNodes(scope: Node): Generator<Text> {
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let node = walker.currentNode as Node | null; node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      yield node as Text;
      continue;
    }
    const shadow = (node as Element).shadowRoot;
    if (shadow) yield* textNodes(shadow);
  }
}

function see(candidate: Candidate): PageAnswer {
  const { element, box } = candidate;
  const scale = window.devicePixelRatio || 1;
  const opacity = opacityOf(element);
  return {
    matches: 1,
    there: true,
    visible: box.width > 0 && box.height > 0 && opacity > 0 && getComputedStyle(element).visibility === 'visible' && uncovered(element, box),
    focused: holdsFocus(element),
    x: Math.round(box.left * scale),
    y: Math.round(box.top * scale),
    width: Math.round(box.width * scale),
    height: Math.round(box.height * scale),
    opacity: Math.round(opacity * 100) / 100,
    text: candidate.text,
    ...valueOf(element),
  };
}

function valueOf(element: Element): { value?: string } {
  const fields = 'input, textarea';
  const field = element.matches(fields) ? element : (element.querySelector(fields) ?? element.shadowRoot?.querySelector(fields));
  return field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement ? { value: field.value } : {};
}

// The element is what a click at its centre would reach: nothing else is drawn over that place.
function uncovered(element: Element, box: DOMRect): boolean {
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) return false;
  const root = element.getRootNode() as Document | ShadowRoot;
  const hit = root.elementFromPoint(x, y);
  // An element the pointer passes through (pointer-events: none) lets the hit land on what holds it.
  return hit !== null && (within(hit, element) || within(element, hit));
}

// Whether `inner` is `outer` or inside it, across shadow roots.
function within(inner: Node, outer: Node): boolean {
  for (let node: Node | null = inner; node; node = node.parentNode ?? (node instanceof ShadowRoot ? node.host : null)) {
    if (node === outer) return true;
  }
  return false;
}

function opacityOf(element: Element): number {
  let opacity = 1;
  for (let node: Node | null = element; node; node = node.parentNode ?? (node instanceof ShadowRoot ? node.host : null)) {
    if (node instanceof Element) opacity *= Number(getComputedStyle(node).opacity);
  }
  return opacity;
}

function holdsFocus(element: Element): boolean {
  let active = document.activeElement;
  while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
  return active !== null && active !== document.body && within(active, element);
}

function normalised(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

function clipped(text: string): string {
  return text.length > kMaxText ? text.slice(0, kMaxText) : text;
}

function nothing(): PageAnswer {
  return { matches: 0, there: false, visible: false, focused: false, x: 0, y: 0, width: 0, height: 0, opacity: 0, text: '' };
}

function failed(why: string): PageAnswer {
  return { ...nothing(), error: why };
}
