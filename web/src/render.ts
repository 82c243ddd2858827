// Applies the core's patches to the page. The core owns every piece of state; this module only
// mirrors its tree, node by node, addressing nodes by the ids the core gave them. Elements of
// nodes that stay are never rebuilt, so focus, scroll positions, typed text and running
// animations survive every frame.

import type { PageMessage, Patch, UiNode } from './bridge';
import { type Context, type Drawn } from './ui/drawn';
import { applyCommon, specOf } from './ui/kinds';
import { VirtualList } from './ui/virtual_list';

interface Hydrating extends HTMLElement {
  componentOnReady?: () => Promise<unknown>;
}

export class Renderer {
  private readonly nodes = new Map<number, Drawn>();
  private root: Drawn | null = null;
  private afterFrameTasks: Array<() => void | Promise<unknown>> = [];
  private created: Hydrating[] = [];
  private readonly context: Context;

  constructor(
    private readonly mount: HTMLElement,
    emit: (message: PageMessage) => void,
  ) {
    this.context = {
      emit,
      afterFrame: (task) => this.afterFrameTasks.push(task),
    };
  }

  // Applies one frame. Answers once what the frame started is ready to be seen: new components
  // drawn, sheets presented.
  apply(patches: Patch[]): Promise<void> {
    VirtualList.beforeFrame();
    for (const patch of patches) {
      try {
        this.applyOne(patch);
      } catch (error) {
        // A patch that does not fit is a core fault; the rest of the frame still applies.
        console.warn('tessary: a patch did not apply', patch, error);
      }
    }
    const tasks = this.afterFrameTasks;
    this.afterFrameTasks = [];
    const created = this.created;
    this.created = [];
    const waits: Promise<unknown>[] = [];
    for (const el of created) if (el.componentOnReady) waits.push(el.componentOnReady());
    for (const task of tasks) {
      const result = task();
      if (result instanceof Promise) waits.push(result);
    }
    return Promise.allSettled(waits).then(() => undefined);
  }

  find(id: number): Drawn | undefined {
    return this.nodes.get(id);
  }

  // The drawn tree, for the window tests' layout query.
  drawnRoot(): Drawn | null {
    return this.root;
  }

  private applyOne(patch: Patch): void {
    switch (patch.op) {
      case 'root': {
        const next = this.build(patch.node, null);
        if (this.root) {
          this.root.el.replaceWith(next.el);
          this.forget(this.root);
        } else {
          this.mount.append(next.el);
        }
        this.root = next;
        return;
      }
      case 'text': {
        const drawn = this.at(patch.id);
        drawn.text = patch.text;
        this.showText(drawn);
        return;
      }
      case 'props': {
        const drawn = this.at(patch.id);
        const changed = new Set<string>();
        for (const [name, value] of Object.entries(patch.set ?? {})) {
          changed.add(name);
          if (name === 'on') drawn.on = new Set(String(value).split(' ').filter(Boolean));
          else drawn.props[name] = value;
        }
        for (const name of patch.unset ?? []) {
          changed.add(name);
          if (name === 'on') drawn.on = new Set();
          else delete drawn.props[name];
        }
        this.applyProps(drawn, changed);
        return;
      }
      case 'remove': {
        const drawn = this.at(patch.id);
        this.detach(drawn);
        this.forget(drawn);
        this.childrenChanged(drawn.parent);
        return;
      }
      case 'insert': {
        const parent = this.at(patch.parent);
        const drawn = this.build(patch.node, parent);
        this.place(parent, drawn, patch.before);
        this.childrenChanged(parent);
        return;
      }
      case 'move': {
        const drawn = this.at(patch.id);
        const parent = drawn.parent;
        if (!parent) return;
        parent.children.splice(parent.children.indexOf(drawn), 1);
        this.place(parent, drawn, patch.before);
        this.childrenChanged(parent);
        return;
      }
      case 'replace': {
        const old = this.at(patch.id);
        const next = this.build(patch.node, old.parent);
        old.el.replaceWith(next.el);
        if (old.parent) old.parent.children.splice(old.parent.children.indexOf(old), 1, next);
        else this.root = next;
        this.forget(old);
        return;
      }
    }
  }

  private at(id: number): Drawn {
    const drawn = this.nodes.get(id);
    if (!drawn) throw new Error(`no node ${id}`);
    return drawn;
  }

  private build(node: UiNode, parent: Drawn | null): Drawn {
    const drawn: Drawn = {
      id: node.id,
      kind: node.kind,
      key: node.key,
      el: document.body,
      container: document.body,
      textNode: null,
      text: node.text ?? '',
      props: { ...(node.props ?? {}) },
      on: new Set((node.on ?? '').split(' ').filter(Boolean)),
      children: [],
      parent,
      plain: parent !== null && (parent.plain || parent.kind === 'virtual-list'),
    };
    const kind = specOf(drawn);
    kind.create(drawn, this.context, parent?.kind ?? '');
    drawn.el.dataset['base'] = drawn.el.className;
    if (!drawn.plain && drawn.el.tagName.startsWith('ION-')) this.created.push(drawn.el);
    this.nodes.set(drawn.id, drawn);
    this.showText(drawn);
    this.applyProps(drawn, new Set(['class', 'value', 'checked', 'disabled', ...Object.keys(drawn.props)]));
    for (const child of node.children ?? []) {
      const built = this.build(child, drawn);
      drawn.children.push(built);
      drawn.container.append(built.el);
    }
    if (node.children?.length) this.childrenChanged(drawn);
    return drawn;
  }

  private showText(drawn: Drawn): void {
    const kind = specOf(drawn);
    if (kind.text) kind.text(drawn);
    else if (drawn.textNode && drawn.textNode.data !== drawn.text) drawn.textNode.data = drawn.text;
  }

  private applyProps(drawn: Drawn, changed: Set<string>): void {
    applyCommon(drawn, changed, drawn.el.dataset['base'] ?? '');
    specOf(drawn).apply?.(drawn, changed, this.context);
  }

  private place(parent: Drawn, drawn: Drawn, beforeId: number | undefined): void {
    const before = beforeId === undefined ? undefined : this.nodes.get(beforeId);
    drawn.parent = parent;
    if (before && before.parent === parent) {
      parent.children.splice(parent.children.indexOf(before), 0, drawn);
      parent.container.insertBefore(drawn.el, before.el);
    } else {
      parent.children.push(drawn);
      parent.container.append(drawn.el);
    }
  }

  private detach(drawn: Drawn): void {
    const parent = drawn.parent;
    if (parent) parent.children.splice(parent.children.indexOf(drawn), 1);
    // A kind may take its element away itself, after an animation.
    if (!specOf(drawn).removed?.(drawn)) drawn.el.remove();
  }

  private forget(drawn: Drawn): void {
    this.nodes.delete(drawn.id);
    specOf(drawn).forgotten?.(drawn);
    for (const child of drawn.children) this.forget(child);
  }

  private childrenChanged(drawn: Drawn | null): void {
    if (drawn) specOf(drawn).childrenChanged?.(drawn, this.context);
  }
}
