// How the rows of a long list are drawn: plain elements the web view lays out in the frame that
// inserts them. The kit's components render themselves some frames after they are inserted and are
// a few pixels tall until then, so a list built of them cannot know where its rows are, and every
// new window of rows is drawn anew over several frames. These kinds look like the kit's (its colour
// variables, sizes and spacing, rows.css) and speak the same protocol; the kit stays for the page's
// chrome, sheets, overlays and fields.

import { emitEvent, numberOf, setAttribute, setProperty } from './drawn';
import { avatar, element, type KindSpec, plain, tappable, withText } from './kind_spec';
import { closeSliding, SlidingRow } from './sliding_row';

// An icon is the kit's picture of that name painted in the text's colour through a mask: no
// component to start, and its box is there from the first frame.
const kIconDirectory = new URL('svg/', import.meta.url);

function applyIcon(el: HTMLElement, name: unknown): void {
  const wanted = typeof name === 'string' && /^[a-z0-9-]+$/.test(name) ? name : '';
  if (el.dataset['icon'] === wanted) return;
  el.dataset['icon'] = wanted;
  if (wanted) el.style.setProperty('--tessary-icon', `url("${new URL(`${wanted}.svg`, kIconDirectory).href}")`);
  else el.style.removeProperty('--tessary-icon');
}

function iconElement(name: unknown): HTMLElement {
  const icon = document.createElement('span');
  icon.className = 'tessary-row-icon';
  icon.setAttribute('aria-hidden', 'true');
  applyIcon(icon, name);
  return icon;
}

export const rowKinds: Record<string, KindSpec> = {
  item: {
    create(drawn, context) {
      element(drawn, 'div', 'tessary-item');
      tappable(drawn, context);
    },
    apply(drawn) {
      drawn.el.classList.toggle('tessary-item-button', drawn.on.has('tap'));
      setAttribute(drawn.el, 'data-lines', drawn.props['lines']);
    },
  },
  'item-sliding': {
    create(drawn) {
      element(drawn, 'div', 'tessary-sliding');
      SlidingRow.attach(drawn);
    },
  },
  'item-options': {
    create(drawn) {
      element(drawn, 'div', 'tessary-item-options');
    },
    apply(drawn) {
      setAttribute(drawn.el, 'data-side', drawn.props['side'] === 'start' ? 'start' : 'end');
    },
  },
  'item-option': {
    create(drawn, context) {
      element(drawn, 'button', 'tessary-item-option');
      setAttribute(drawn.el, 'type', 'button');
      withText(drawn);
      drawn.el.addEventListener('click', (event) => {
        if (!drawn.on.has('tap')) return;
        event.stopPropagation();
        // The row slides back once its action has been chosen.
        closeSliding(drawn.el);
        emitEvent(context, drawn, 'tap');
      });
    },
  },
  label: {
    create(drawn, context) {
      element(drawn, 'div', 'tessary-label tessary-row-label');
      withText(drawn);
      tappable(drawn, context);
    },
    apply(drawn) {
      drawn.el.classList.toggle('tessary-rule', drawn.props['rule'] === true);
    },
  },
  note: plain('span', 'tessary-note', true),
  badge: plain('span', 'tessary-badge', true),
  chip: {
    create(drawn, context) {
      element(drawn, 'span', 'tessary-chip');
      const label = document.createElement('span');
      label.className = 'tessary-chip-label';
      drawn.el.append(label);
      withText(drawn, label);
      tappable(drawn, context);
    },
  },
  title: plain('div', 'tessary-row-title', true),
  icon: {
    create(drawn, context) {
      const el = iconElement(drawn.props['name']);
      el.dataset['key'] = drawn.key;
      el.dataset['id'] = String(drawn.id);
      drawn.el = el;
      drawn.container = el;
      tappable(drawn, context);
    },
    apply(drawn) {
      applyIcon(drawn.el, drawn.props['name']);
    },
  },
  button: {
    create(drawn, context) {
      element(drawn, 'button', 'tessary-row-button');
      setAttribute(drawn.el, 'type', 'button');
      withText(drawn);
      tappable(drawn, context);
    },
    apply(drawn) {
      setAttribute(drawn.el, 'data-fill', drawn.props['fill']);
    },
  },
  'icon-button': {
    create(drawn, context) {
      element(drawn, 'button', 'tessary-row-icon-button');
      setAttribute(drawn.el, 'type', 'button');
      drawn.el.append(iconElement(drawn.props['icon']));
      tappable(drawn, context);
    },
    apply(drawn) {
      const icon = drawn.el.firstElementChild as HTMLElement | null;
      if (icon) applyIcon(icon, drawn.props['icon']);
      setAttribute(drawn.el, 'aria-label', drawn.props['label'] ?? drawn.props['icon']);
    },
  },
  avatar: avatar('div'),
  progress: {
    create(drawn) {
      element(drawn, 'div', 'tessary-row-progress');
      const buffer = document.createElement('div');
      buffer.className = 'tessary-row-progress-buffer';
      const bar = document.createElement('div');
      bar.className = 'tessary-row-progress-bar';
      drawn.el.append(buffer, bar);
      setAttribute(drawn.el, 'role', 'progressbar');
    },
    apply(drawn) {
      const share = (value: unknown, fallback: number) => Math.max(0, Math.min(1, numberOf(value, fallback)));
      const [buffer, bar] = Array.from(drawn.el.children) as HTMLElement[];
      if (buffer) buffer.style.transform = `scaleX(${share(drawn.props['buffer'], 1)})`;
      if (bar) bar.style.transform = `scaleX(${share(drawn.props['value'], 0)})`;
      drawn.el.classList.toggle('tessary-row-progress-running', drawn.props['indeterminate'] === true);
      setProperty(drawn.el, 'ariaValueNow', String(share(drawn.props['value'], 0)));
    },
  },
};
