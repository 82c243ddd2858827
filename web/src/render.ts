// Turns the core's node tree into elements of the component kit. The core owns every piece of
// state; this module only mirrors the latest tree, reusing the element of a node whose key and
// kind are unchanged so that running animations, focus and scroll positions survive a frame.

export type Props = Record<string, unknown>;

export interface UiNode {
  key: string;
  kind: string;
  props?: Props;
  children?: UiNode[];
}

interface Drawn {
  key: string;
  kind: string;
  el: HTMLElement;
  children: Drawn[];
}

interface Kind {
  tag: string;
  className?: string;
  apply?(el: HTMLElement, props: Props): void;
}

const kinds: Record<string, Kind> = {
  page: { tag: 'div', className: 'ion-page tessary-page' },
  content: { tag: 'ion-content' },
  image: { tag: 'img', apply: applyImage },
  // Text from the service reaches the page in labels: it is always set as text, never parsed.
  label: { tag: 'ion-text', className: 'tessary-label', apply: applyLabel },
  spinner: { tag: 'ion-spinner', apply: applySpinner },
};

// A kind this renderer does not know yet still keeps its children visible, so a newer core
// degrades to a plainer page instead of a blank one.
const unknownKind: Kind = { tag: 'div', className: 'tessary-unknown' };

export class Renderer {
  private drawn: Drawn | null = null;

  constructor(private readonly mount: HTMLElement) {}

  render(root: UiNode): void {
    const next = reconcile(this.drawn, root);
    if (this.drawn?.el !== next.el) {
      this.drawn?.el.remove();
      this.mount.append(next.el);
    }
    this.drawn = next;
  }
}

function reconcile(previous: Drawn | null, node: UiNode): Drawn {
  const reusable = previous !== null && previous.key === node.key && previous.kind === node.kind;
  const drawn = reusable ? previous : create(node);
  kindOf(node.kind).apply?.(drawn.el, node.props ?? {});
  drawn.children = reconcileChildren(drawn.el, drawn.children, node.children ?? []);
  return drawn;
}

function create(node: UiNode): Drawn {
  const kind = kindOf(node.kind);
  const el = document.createElement(kind.tag);
  if (kind.className) el.className = kind.className;
  el.dataset['key'] = node.key;
  if (kind === unknownKind) el.dataset['kind'] = node.kind;
  return { key: node.key, kind: node.kind, el, children: [] };
}

function reconcileChildren(parent: HTMLElement, previous: Drawn[], nodes: UiNode[]): Drawn[] {
  const byKey = new Map(previous.map((child) => [child.key, child]));
  const next = nodes.map((node) => {
    const old = byKey.get(node.key) ?? null;
    byKey.delete(node.key);
    return reconcile(old, node);
  });
  const kept = new Set(next.map((child) => child.el));
  for (const child of previous) {
    if (!kept.has(child.el)) child.el.remove();
  }
  // Placing each element right after the one before it keeps the order without counting the
  // parent's child nodes, which the kit's components may add to themselves.
  let before: Element | null = null;
  for (const child of next) {
    const wanted: Element | null = before === null ? firstPlaced(parent, next) : before.nextElementSibling;
    if (wanted !== child.el) parent.insertBefore(child.el, wanted);
    before = child.el;
  }
  return next;
}

function firstPlaced(parent: HTMLElement, children: Drawn[]): Element | null {
  const ours = new Set<Element>(children.map((child) => child.el));
  for (const el of Array.from(parent.children)) {
    if (ours.has(el)) return el;
  }
  return null;
}

function kindOf(name: string): Kind {
  return kinds[name] ?? unknownKind;
}

function applyImage(el: HTMLElement, props: Props): void {
  for (const name of ['src', 'alt', 'width', 'height']) setAttribute(el, name, props[name]);
}

function applyLabel(el: HTMLElement, props: Props): void {
  const text = textOf(props['text']);
  if (el.textContent !== text) el.textContent = text;
}

function applySpinner(el: HTMLElement, props: Props): void {
  setAttribute(el, 'name', props['name']);
}

// Writes only what changed: an image whose src is set again would be fetched again.
function setAttribute(el: HTMLElement, name: string, value: unknown): void {
  const wanted = value === undefined || value === null || value === false ? null : String(value);
  if (el.getAttribute(name) === wanted) return;
  if (wanted === null) el.removeAttribute(name);
  else el.setAttribute(name, wanted);
}

function textOf(value: unknown): string {
  if (value === undefined || value === null) return '';
  return String(value);
}
