// What every kind of node is to the renderer, and the small pieces kinds are built from: the
// kit's kinds (kinds.ts) and the plain ones long lists draw their rows with (row_kinds.ts).

import { type Context, type Drawn, emitEvent, setAttribute, textOf } from './drawn';

export interface KindSpec {
  // Builds the element(s); `parentKind` lets a title inside a card look like a card's title.
  create(drawn: Drawn, context: Context, parentKind: string): void;
  // Applies the node's properties; `changed` names the ones this frame set or unset.
  apply?(drawn: Drawn, changed: Set<string>, context: Context): void;
  text?(drawn: Drawn): void;
  // Answers true when the kind takes the element away itself (after its own animation).
  removed?(drawn: Drawn): boolean;
  // The node has left the page, by itself or with an ancestor: what it holds is let go.
  forgotten?(drawn: Drawn): void;
  childrenChanged?(drawn: Drawn, context: Context): void;
}

export function element(drawn: Drawn, tag: string, className?: string): HTMLElement {
  const el = document.createElement(tag);
  if (className) el.className = className;
  el.dataset['key'] = drawn.key;
  el.dataset['id'] = String(drawn.id);
  drawn.el = el;
  drawn.container = el;
  return el;
}

export function withText(drawn: Drawn, into?: HTMLElement): void {
  drawn.textNode = document.createTextNode('');
  (into ?? drawn.container).append(drawn.textNode);
}

export function tappable(drawn: Drawn, context: Context, target: HTMLElement = drawn.el): void {
  target.addEventListener('click', (event) => {
    if (!drawn.on.has('tap')) return;
    // The nearest node that listens takes the tap, as the core's test driver assumes.
    event.stopPropagation();
    emitEvent(context, drawn, 'tap');
  });
}

// A container with text and children, tappable when the core listens.
export function plain(tag: string, className?: string, text = false): KindSpec {
  return {
    create(drawn, context) {
      element(drawn, tag, className);
      if (text) withText(drawn);
      tappable(drawn, context);
    },
  };
}

// A person's picture: the initials lie under the picture and show until it has loaded, and for good
// when there is none or it fails: never an empty disc or a broken-picture mark.
export function avatar(tag: string): KindSpec {
  return {
    create(drawn, context) {
      element(drawn, tag, 'tessary-avatar');
      const initials = document.createElement('span');
      initials.className = 'tessary-avatar-initials';
      const img = document.createElement('img');
      img.alt = '';
      img.decoding = 'async';
      img.addEventListener('load', () => drawn.el.classList.add('tessary-avatar-loaded'));
      img.addEventListener('error', () => drawn.el.classList.remove('tessary-avatar-loaded'));
      drawn.el.append(initials, img);
      drawn.container = img;
      tappable(drawn, context);
    },
    apply(drawn, changed) {
      const initials = drawn.el.firstElementChild;
      if (changed.has('initials') && initials) initials.textContent = textOf(drawn.props['initials']);
      setAttribute(drawn.el, 'data-tint', drawn.props['tint']);
      if (!changed.has('src')) return;
      drawn.el.classList.remove('tessary-avatar-loaded');
      setAttribute(drawn.container, 'src', drawn.props['src'] || null);
    },
  };
}
