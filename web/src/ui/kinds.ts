// How each kind of node is drawn with the component kit. Text from the core is always set as
// text (a Text node, textContent or a component property that the kit renders as text), never
// parsed as markup.

import { AudioPlayer, isAudioPlayer } from './audio_player';
import { CameraView, isCamera } from './camera';
import { AutoCarousel } from './carousel';
import { type Context, type Drawn, emitEvent, numberOf, setAttribute, setProperty, textOf } from './drawn';
import { avatar, element, type KindSpec, plain, tappable, withText } from './kind_spec';
import { EmojiPicker, isEmojiPicker } from './emoji_picker';
import { escapeClosesMenu, escapeForget, escapePressesBack } from './escape_key';
import { ImageEditor, isImageEditor } from './image_editor';
import { isLivePicture, LivePicture } from './live_picture';
import { applyMediaBox } from './media_box';
import { rowKinds } from './row_kinds';
import { applyTheme } from './theme';
import { VirtualList } from './virtual_list';
import { isVoiceRecorder, VoiceRecorder } from './voice_recorder';

export type { KindSpec } from './kind_spec';

// The component's value is set only when the core sets it on purpose: the field is the user's.
function applyValue(drawn: Drawn, changed: Set<string>, name = 'value'): void {
  if (changed.has('value')) setProperty(drawn.el, name, textOf(drawn.props['value']));
}

function listenValue(drawn: Drawn, context: Context, domEvent: string, event: string): void {
  drawn.el.addEventListener(domEvent, (e) => {
    const detail = (e as CustomEvent<{ value?: unknown; checked?: boolean }>).detail;
    emitEvent(context, drawn, event, detail?.value ?? '');
  });
}

// Return in a one-line field, for the core to act on (sending a message). A key that only ends an
// input method's composition is not a Return.
function listenEnter(drawn: Drawn, context: Context): void {
  drawn.el.addEventListener('keydown', (e) => {
    const key = e as KeyboardEvent;
    if (key.key !== 'Enter' || key.isComposing || !drawn.on.has('enter')) return;
    key.preventDefault();
    emitEvent(context, drawn, 'enter');
  });
}

// `autofocus`: the field takes the keyboard when it appears (and again when the core sets it anew).
function applyFocus(drawn: Drawn, changed: Set<string>, context: Context): void {
  if (!changed.has('autofocus') || drawn.props['autofocus'] !== true) return;
  // The kit's field has no inner input until it has rendered itself.
  const field = drawn.el as HTMLElement & { componentOnReady?: () => Promise<unknown>; setFocus?: () => Promise<void> };
  context.afterFrame(() => {
    void (field.componentOnReady?.() ?? Promise.resolve()).then(() => field.setFocus?.());
    return undefined;
  });
}

function labelled(tag: string, labelProp: string): KindSpec {
  return {
    create(drawn, context) {
      element(drawn, tag);
      listenValue(drawn, context, 'ionInput', 'input');
      listenEnter(drawn, context);
    },
    apply(drawn, changed, context) {
      applyFocus(drawn, changed, context);
      setProperty(drawn.el, labelProp, textOf(drawn.props['label']) || undefined);
      setAttribute(drawn.el, 'label-placement', drawn.props['label'] ? 'stacked' : null);
      setProperty(drawn.el, 'placeholder', textOf(drawn.props['placeholder']));
      if (drawn.props['maxLength'] !== undefined) setProperty(drawn.el, 'maxlength', numberOf(drawn.props['maxLength']));
      if (drawn.props['counter'] !== undefined) setProperty(drawn.el, 'counter', drawn.props['counter'] === true);
      if (drawn.props['type'] !== undefined) setProperty(drawn.el, 'type', textOf(drawn.props['type']));
      applyValue(drawn, changed);
    },
  };
}

function checkable(tag: string): KindSpec {
  return {
    create(drawn, context) {
      element(drawn, tag);
      setAttribute(drawn.el, 'label-placement', 'start');
      setAttribute(drawn.el, 'justify', 'space-between');
      withText(drawn);
      drawn.el.addEventListener('ionChange', (e) => {
        emitEvent(context, drawn, 'change', (e as CustomEvent<{ checked: boolean }>).detail.checked);
      });
    },
    apply(drawn, changed) {
      if (changed.has('checked')) setProperty(drawn.el, 'checked', drawn.props['checked'] === true);
    },
  };
}

function chosen(tag: string): KindSpec {
  return {
    create(drawn, context) {
      element(drawn, tag);
      listenValue(drawn, context, 'ionChange', 'change');
    },
    apply(drawn, changed) {
      applyValue(drawn, changed);
    },
  };
}

function picture(tag: string): KindSpec {
  return {
    create(drawn, context) {
      element(drawn, tag);
      const img = document.createElement('img');
      img.alt = '';
      drawn.el.append(img);
      drawn.container = img;
      tappable(drawn, context);
    },
    apply(drawn) {
      setAttribute(drawn.container, 'src', drawn.props['src']);
    },
  };
}

const menus = new WeakMap<HTMLElement, HTMLElement>();

function safeHref(href: string): string | null {
  try {
    const url = new URL(href);
    return ['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

export const kinds: Record<string, KindSpec> = {
  app: {
    create(drawn) {
      element(drawn, 'div', 'tessary-app');
    },
    apply(drawn) {
      applyTheme(textOf(drawn.props['theme']));
    },
  },
  page: plain('div', 'ion-page tessary-page'),
  header: plain('ion-header'),
  content: {
    create(drawn) {
      element(drawn, 'ion-content');
    },
  },
  footer: plain('ion-footer'),
  toolbar: plain('ion-toolbar'),
  title: {
    create(drawn, context, parentKind) {
      element(drawn, parentKind === 'card' ? 'ion-card-title' : 'ion-title');
      withText(drawn);
      tappable(drawn, context);
    },
  },
  buttons: plain('ion-buttons'),
  'back-button': {
    create(drawn, context) {
      // Its own button group at the start of the toolbar, so the title stays on the same line.
      element(drawn, 'ion-buttons');
      setAttribute(drawn.el, 'slot', 'start');
      const button = document.createElement('ion-button');
      button.setAttribute('aria-label', 'Back');
      const icon = document.createElement('ion-icon');
      icon.setAttribute('slot', 'icon-only');
      icon.setAttribute('name', 'arrow-back');
      button.append(icon);
      drawn.el.append(button);
      tappable(drawn, context, button);
      // With `escape`, the Escape key presses it too.
      escapePressesBack(drawn, context);
    },
    forgotten(drawn) {
      escapeForget(drawn);
    },
  },
  button: {
    create(drawn, context) {
      element(drawn, 'ion-button');
      withText(drawn);
      tappable(drawn, context);
    },
    apply(drawn) {
      for (const name of ['fill', 'expand', 'size', 'shape']) setAttribute(drawn.el, name, drawn.props[name]);
    },
  },
  'icon-button': {
    create(drawn, context) {
      element(drawn, 'ion-button');
      setAttribute(drawn.el, 'fill', 'clear');
      const icon = document.createElement('ion-icon');
      icon.setAttribute('slot', 'icon-only');
      drawn.el.append(icon);
      tappable(drawn, context);
    },
    apply(drawn) {
      const icon = drawn.el.querySelector('ion-icon');
      if (icon) setAttribute(icon, 'name', drawn.props['icon']);
      setAttribute(drawn.el, 'aria-label', drawn.props['label'] ?? drawn.props['icon']);
    },
  },
  icon: {
    create(drawn, context) {
      element(drawn, 'ion-icon');
      tappable(drawn, context);
    },
    apply(drawn) {
      setAttribute(drawn.el, 'name', drawn.props['name']);
    },
  },
  segment: {
    ...chosen('ion-segment'),
    create(drawn, context) {
      element(drawn, 'ion-segment');
      setProperty(drawn.el, 'scrollable', true);
      listenValue(drawn, context, 'ionChange', 'change');
    },
  },
  'segment-button': {
    create(drawn) {
      element(drawn, 'ion-segment-button');
    },
    apply(drawn) {
      setProperty(drawn.el, 'value', textOf(drawn.props['value']));
    },
  },
  list: plain('ion-list'),
  'list-header': {
    create(drawn) {
      element(drawn, 'ion-list-header');
      const label = document.createElement('ion-label');
      drawn.el.append(label);
      withText(drawn, label);
    },
  },
  item: {
    create(drawn, context) {
      element(drawn, 'ion-item');
      tappable(drawn, context);
    },
    apply(drawn) {
      setProperty(drawn.el, 'button', drawn.on.has('tap'));
      setAttribute(drawn.el, 'lines', drawn.props['lines']);
    },
  },
  'item-sliding': plain('ion-item-sliding'),
  'item-options': {
    create(drawn) {
      element(drawn, 'ion-item-options');
    },
    apply(drawn) {
      setAttribute(drawn.el, 'side', drawn.props['side']);
    },
  },
  'item-option': {
    create(drawn, context) {
      element(drawn, 'ion-item-option');
      withText(drawn);
      drawn.el.addEventListener('click', (event) => {
        if (!drawn.on.has('tap')) return;
        event.stopPropagation();
        // The item slides back once its action has been chosen.
        const sliding = drawn.el.closest('ion-item-sliding') as (HTMLElement & { close?: () => Promise<void> }) | null;
        void sliding?.close?.();
        emitEvent(context, drawn, 'tap');
      });
    },
  },
  avatar: avatar('ion-avatar'),
  thumbnail: picture('ion-thumbnail'),
  image: {
    create(drawn, context) {
      const img = element(drawn, 'img', 'tessary-image') as HTMLImageElement;
      img.decoding = 'async';
      tappable(drawn, context);
    },
    apply(drawn) {
      setAttribute(drawn.el, 'src', drawn.props['src']);
      setAttribute(drawn.el, 'alt', drawn.props['alt'] ?? '');
      drawn.el.style.width = textOf(drawn.props['width']);
      drawn.el.style.height = textOf(drawn.props['height']);
      applyMediaBox(drawn);
    },
  },
  video: {
    create(drawn) {
      // A call picture (a /media/ address) is drawn by the page itself; whether a node is one is
      // settled when it is made.
      if (isLivePicture(drawn.props['src'])) return LivePicture.attach(drawn);
      element(drawn, 'video', 'tessary-video');
      setAttribute(drawn.el, 'controls', true);
      setAttribute(drawn.el, 'preload', 'metadata');
    },
    apply(drawn, changed) {
      const live = LivePicture.of(drawn);
      if (live) return live.update(changed);
      setAttribute(drawn.el, 'src', drawn.props['src'] || null);
      setAttribute(drawn.el, 'poster', drawn.props['poster']);
      applyMediaBox(drawn);
    },
    forgotten(drawn) {
      LivePicture.of(drawn)?.stop();
    },
  },
  audio: {
    create(drawn) {
      // A message's player (`waveform`) is drawn by the page itself; settled when the node is made.
      if (isAudioPlayer(drawn)) return AudioPlayer.attach(drawn);
      element(drawn, 'audio', 'tessary-audio');
      setAttribute(drawn.el, 'controls', true);
      setAttribute(drawn.el, 'preload', 'metadata');
    },
    apply(drawn) {
      const player = AudioPlayer.of(drawn);
      if (player) return player.apply();
      setAttribute(drawn.el, 'src', drawn.props['src'] || null);
    },
    forgotten(drawn) {
      AudioPlayer.of(drawn)?.stop();
    },
  },
  label: {
    create(drawn, context) {
      element(drawn, 'ion-label', 'tessary-label');
      withText(drawn);
      tappable(drawn, context);
    },
    apply(drawn) {
      drawn.el.classList.toggle('tessary-rule', drawn.props['rule'] === true);
    },
  },
  note: {
    create(drawn, context, parentKind) {
      element(drawn, parentKind === 'card' ? 'ion-card-subtitle' : 'ion-note');
      withText(drawn);
      tappable(drawn, context);
    },
  },
  text: plain('p', 'tessary-text'),
  span: plain('span', undefined, true),
  link: {
    create(drawn, context) {
      element(drawn, 'a', 'tessary-link');
      withText(drawn);
      drawn.el.addEventListener('click', (event) => {
        if (!drawn.on.has('tap')) return;
        // A link the core handles itself (a mention, a hashtag) never leaves the page.
        event.preventDefault();
        event.stopPropagation();
        emitEvent(context, drawn, 'tap');
      });
    },
    apply(drawn) {
      // Outside addresses open in the system browser: the shell refuses to navigate the window.
      // Link addresses come from message text: only web, mail and phone addresses are followed,
      // never a script address.
      setAttribute(drawn.el, 'href', safeHref(textOf(drawn.props['href'])));
      setAttribute(drawn.el, 'target', '_blank');
      setAttribute(drawn.el, 'rel', 'noopener noreferrer');
    },
  },
  badge: plain('ion-badge', undefined, true),
  chip: {
    create(drawn, context) {
      element(drawn, 'ion-chip');
      const label = document.createElement('ion-label');
      drawn.el.append(label);
      withText(drawn, label);
      tappable(drawn, context);
    },
  },
  input: labelled('ion-input', 'label'),
  textarea: {
    ...labelled('ion-textarea', 'label'),
    create(drawn, context) {
      element(drawn, 'ion-textarea');
      setProperty(drawn.el, 'autoGrow', true);
      listenValue(drawn, context, 'ionInput', 'input');
    },
  },
  searchbar: {
    create(drawn, context) {
      element(drawn, 'ion-searchbar');
      // Debouncing is the core's: every keystroke is reported.
      setProperty(drawn.el, 'debounce', 0);
      listenValue(drawn, context, 'ionInput', 'input');
    },
    apply(drawn, changed) {
      setProperty(drawn.el, 'placeholder', textOf(drawn.props['placeholder']));
      applyValue(drawn, changed);
    },
  },
  toggle: checkable('ion-toggle'),
  checkbox: checkable('ion-checkbox'),
  'radio-group': chosen('ion-radio-group'),
  radio: {
    create(drawn) {
      element(drawn, 'ion-radio', 'tessary-radio');
      setAttribute(drawn.el, 'label-placement', 'end');
      setAttribute(drawn.el, 'justify', 'start');
      withText(drawn);
    },
    apply(drawn) {
      setProperty(drawn.el, 'value', textOf(drawn.props['value']));
    },
  },
  select: {
    create(drawn, context) {
      element(drawn, 'ion-select');
      setProperty(drawn.el, 'interface', 'action-sheet');
      listenValue(drawn, context, 'ionChange', 'change');
    },
    text(drawn) {
      setProperty(drawn.el, 'label', drawn.text);
    },
    apply(drawn, changed) {
      applyValue(drawn, changed);
    },
  },
  option: {
    create(drawn) {
      element(drawn, 'ion-select-option');
      withText(drawn);
    },
    apply(drawn) {
      setProperty(drawn.el, 'value', textOf(drawn.props['value']));
    },
  },
  datetime: {
    create(drawn, context) {
      element(drawn, 'ion-datetime');
      listenValue(drawn, context, 'ionChange', 'change');
    },
    apply(drawn, changed) {
      setProperty(drawn.el, 'presentation', textOf(drawn.props['presentation']) || 'date-time');
      applyValue(drawn, changed);
    },
  },
  progress: {
    create(drawn) {
      element(drawn, 'ion-progress-bar');
    },
    apply(drawn) {
      setProperty(drawn.el, 'value', numberOf(drawn.props['value']));
      setProperty(drawn.el, 'buffer', numberOf(drawn.props['buffer'], 1));
      setProperty(drawn.el, 'type', drawn.props['indeterminate'] === true ? 'indeterminate' : 'determinate');
    },
  },
  spinner: {
    create(drawn) {
      element(drawn, 'ion-spinner');
    },
    apply(drawn) {
      setAttribute(drawn.el, 'name', drawn.props['name']);
    },
  },
  skeleton: {
    create(drawn) {
      element(drawn, 'div', 'tessary-skeleton');
    },
    apply(drawn) {
      const rows = Math.max(0, Math.min(50, numberOf(drawn.props['rows'], 1)));
      if (drawn.el.childElementCount === rows) return;
      drawn.el.replaceChildren();
      for (let i = 0; i < rows; ++i) {
        const row = document.createElement('div');
        row.className = 'tessary-skeleton-row';
        const circle = document.createElement('ion-skeleton-text');
        circle.setAttribute('animated', '');
        circle.className = 'tessary-skeleton-avatar';
        const lines = document.createElement('div');
        lines.className = 'tessary-skeleton-lines';
        for (const width of ['70%', '45%']) {
          const line = document.createElement('ion-skeleton-text');
          line.setAttribute('animated', '');
          line.style.width = width;
          lines.append(line);
        }
        row.append(circle, lines);
        drawn.el.append(row);
      }
    },
  },
  fab: {
    create(drawn, context) {
      element(drawn, 'ion-fab');
      setAttribute(drawn.el, 'vertical', 'bottom');
      setAttribute(drawn.el, 'horizontal', 'end');
      setAttribute(drawn.el, 'slot', 'fixed');
      const button = document.createElement('ion-fab-button');
      const icon = document.createElement('ion-icon');
      button.append(icon);
      drawn.el.append(button);
      tappable(drawn, context, button);
    },
    apply(drawn) {
      const icon = drawn.el.querySelector('ion-icon');
      if (icon) setAttribute(icon, 'name', drawn.props['icon']);
    },
  },
  refresher: {
    create(drawn, context) {
      element(drawn, 'ion-refresher');
      setAttribute(drawn.el, 'slot', 'fixed');
      drawn.el.append(document.createElement('ion-refresher-content'));
      drawn.el.addEventListener('ionRefresh', () => {
        emitEvent(context, drawn, 'refresh');
        // The spinner stays until the core has answered with its next frame.
        context.afterFrame(() => (drawn.el as HTMLElement & { complete?: () => Promise<void> }).complete?.());
      });
    },
  },
  card: {
    create(drawn, context) {
      element(drawn, 'ion-card');
      const body = document.createElement('ion-card-content');
      drawn.el.append(body);
      drawn.container = body;
      tappable(drawn, context);
    },
  },
  grid: plain('ion-grid'),
  row: plain('ion-row'),
  col: {
    ...plain('ion-col'),
    apply(drawn) {
      setAttribute(drawn.el, 'size', drawn.props['size']);
    },
  },
  tabs: {
    create(drawn) {
      element(drawn, 'ion-tab-bar');
    },
  },
  tab: {
    create(drawn, context) {
      element(drawn, 'ion-tab-button');
      const icon = document.createElement('ion-icon');
      const label = document.createElement('ion-label');
      drawn.el.append(icon, label);
      withText(drawn, label);
      tappable(drawn, context);
    },
    apply(drawn) {
      const icon = drawn.el.querySelector('ion-icon');
      if (icon) setAttribute(icon, 'name', drawn.props['icon']);
      setProperty(drawn.el, 'tab', drawn.key);
      setProperty(drawn.el, 'selected', drawn.props['selected'] === true);
    },
  },
  menu: {
    create(drawn, context) {
      // Drawn over the whole window, headers included: the panel lives at the top of the app and
      // the node's own place holds an empty marker.
      element(drawn, 'span', 'tessary-menu-marker');
      const menu = document.createElement('div');
      menu.className = 'tessary-menu';
      const backdrop = document.createElement('div');
      backdrop.className = 'tessary-menu-backdrop';
      backdrop.addEventListener('click', () => emitEvent(context, drawn, 'dismiss'));
      const panel = document.createElement('div');
      panel.className = 'tessary-menu-panel';
      menu.append(backdrop, panel);
      (document.querySelector('ion-app') ?? document.body).append(menu);
      drawn.container = panel;
      menus.set(drawn.el, menu);
      escapeClosesMenu(drawn, context);
    },
    apply(drawn) {
      menus.get(drawn.el)?.classList.toggle('tessary-menu-open', drawn.props['open'] === true);
    },
    removed(drawn) {
      menus.get(drawn.el)?.remove();
      return false;
    },
    forgotten(drawn) {
      // Also when the whole tree is replaced around it: the panel is not inside the tree's elements.
      menus.get(drawn.el)?.remove();
      escapeForget(drawn);
    },
  },
  qr: {
    create(drawn) {
      element(drawn, 'img', 'tessary-qr');
    },
    apply(drawn) {
      // An image, never inline markup: the SVG cannot run anything from here.
      setAttribute(drawn.el, 'src', `data:image/svg+xml;charset=utf-8,${encodeURIComponent(textOf(drawn.props['svg']))}`);
      setAttribute(drawn.el, 'alt', drawn.props['text']);
    },
  },
  carousel: {
    create(drawn, context) {
      plain('div', 'tessary-carousel').create(drawn, context, '');
      AutoCarousel.attach(drawn);
    },
    apply(drawn) {
      AutoCarousel.of(drawn)?.apply();
    },
    forgotten(drawn) {
      AutoCarousel.of(drawn)?.stop();
    },
  },
  'virtual-list': {
    create(drawn, context) {
      VirtualList.create(drawn, context);
    },
    apply(drawn, _changed, context) {
      VirtualList.of(drawn)?.update(context);
    },
    childrenChanged(drawn, context) {
      VirtualList.of(drawn)?.update(context);
    },
    forgotten(drawn) {
      VirtualList.of(drawn)?.forget();
    },
  },
  modal: {
    create(drawn, context) {
      element(drawn, 'ion-modal');
      drawn.el.addEventListener('ionModalDidDismiss', () => emitEvent(context, drawn, 'dismiss'));
    },
    apply(drawn, _changed, context) {
      // Without breakpoints it is no sheet: the kit then covers the window with it.
      const breakpoints = textOf(drawn.props['breakpoints']).split(' ').filter(Boolean).map(Number);
      if (breakpoints.length > 0) {
        setProperty(drawn.el, 'breakpoints', breakpoints);
        setProperty(drawn.el, 'initialBreakpoint', numberOf(drawn.props['initialBreakpoint'], 1));
        setProperty(drawn.el, 'handle', true);
      }
      context.afterFrame(() => {
        if (!drawn.el.isConnected || drawn.el.classList.contains('tessary-presented')) return undefined;
        drawn.el.classList.add('tessary-presented');
        // Opened the way the kit opens a sheet written in place; answers once it is up.
        const up = new Promise((resolve) => {
          drawn.el.addEventListener('ionModalDidPresent', resolve, { once: true });
          setTimeout(resolve, 1500);
        });
        setProperty(drawn.el, 'isOpen', true);
        return up;
      });
    },
    removed(drawn) {
      const modal = drawn.el as HTMLElement & { dismiss?: (data?: unknown, role?: string) => Promise<boolean> };
      const gone = () => drawn.el.remove();
      if (!modal.dismiss) return false;
      modal.dismiss(undefined, 'core').then(gone, gone);
      return true;
    },
  },
  console: {
    create(drawn) {
      element(drawn, 'div', 'tessary-console');
    },
  },
  box: {
    create(drawn, context) {
      plain('div', 'tessary-box').create(drawn, context, '');
      // The camera's live view is a box the page fills itself.
      if (isCamera(drawn)) CameraView.attach(drawn, context);
      // So is the image editor.
      if (isImageEditor(drawn)) ImageEditor.attach(drawn, context);
      // And the composer's voice recorder and emoji picker.
      if (isVoiceRecorder(drawn)) VoiceRecorder.attach(drawn, context);
      if (isEmojiPicker(drawn)) EmojiPicker.attach(drawn, context);
    },
    apply(drawn) {
      ImageEditor.of(drawn)?.apply();
      VoiceRecorder.of(drawn)?.apply();
    },
    forgotten(drawn) {
      CameraView.of(drawn)?.stop();
      ImageEditor.of(drawn)?.stop();
      VoiceRecorder.of(drawn)?.stop();
      EmojiPicker.of(drawn)?.stop();
    },
    childrenChanged(drawn, context) {
      // The debug console keeps its newest entry in view.
      if (!drawn.el.classList.contains('tessary-console-entries')) return;
      context.afterFrame(() => {
        drawn.el.scrollTop = drawn.el.scrollHeight;
      });
    },
  },
};

// A kind this renderer does not know still keeps its children visible, so a newer core
// degrades to a plainer page instead of a blank one.
export const unknownKind: KindSpec = plain('div', 'tessary-unknown', true);

export function kindOf(name: string): KindSpec {
  return kinds[name] ?? unknownKind;
}

// A node inside a long list's row is drawn plainly where its kind has a plain form.
export function specOf(drawn: Drawn): KindSpec {
  if (drawn.plain) {
    const plainForm = rowKinds[drawn.kind];
    if (plainForm) return plainForm;
  }
  return kindOf(drawn.kind);
}

// Properties every kind understands.
export function applyCommon(drawn: Drawn, changed: Set<string>, base: string): void {
  if (changed.has('class')) {
    const wanted = [base, textOf(drawn.props['class'])].filter(Boolean).join(' ');
    if (drawn.el.className !== wanted) drawn.el.className = wanted;
  }
  // Only what the frame changed: kinds place some of their elements in slots themselves.
  if (changed.has('color')) setAttribute(drawn.el, 'color', drawn.props['color']);
  if (changed.has('slot')) setAttribute(drawn.el, 'slot', drawn.props['slot']);
  if (changed.has('disabled')) setProperty(drawn.el, 'disabled', drawn.props['disabled'] === true);
  if (changed.has('hidden')) drawn.el.hidden = drawn.props['hidden'] === true;
}
