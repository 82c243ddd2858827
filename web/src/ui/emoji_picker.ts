// The composer's emoji picker: a box node with the class "tessary-emoji-picker" that the page fills
// with the bundled catalogue, one tab per group. The chosen emoji's characters are reported as a
// change of the node; the core appends them to the text.
// Only the open group is drawn, the first time it is opened: the largest group (people with every
// skin tone) is a couple of thousand buttons, and opening the picker should not wait for it.

import { type EmojiGroupSource, kEmojiCatalogue } from './emoji_catalogue';
import { type Context, type Drawn, emitEvent, textOf } from './drawn';

export const kEmojiPickerClass = 'tessary-emoji-picker';

interface Emoji {
  character: string;
  name: string;
}

const pickers = new WeakMap<Drawn, EmojiPicker>();
const parsed = new Map<number, Emoji[]>();
// The picker opens again on the group last used in this page.
let lastGroup = 0;

export function isEmojiPicker(drawn: Drawn): boolean {
  return textOf(drawn.props['class']).split(' ').includes(kEmojiPickerClass);
}

function emojiOf(index: number): Emoji[] {
  const known = parsed.get(index);
  if (known) return known;
  const source: EmojiGroupSource | undefined = kEmojiCatalogue[index];
  const list = (source?.list ?? '').split('\n').flatMap((line) => {
    const tab = line.indexOf('\t');
    return tab > 0 ? [{ character: line.slice(0, tab), name: line.slice(tab + 1) }] : [];
  });
  parsed.set(index, list);
  return list;
}

export class EmojiPicker {
  private readonly tabs = document.createElement('div');
  private readonly heading = document.createElement('div');
  private readonly grid = document.createElement('div');
  private readonly drawnGroups = new Map<number, HTMLElement>();
  private readonly tabButtons: HTMLButtonElement[] = [];

  private constructor(
    private readonly drawn: Drawn,
    private readonly context: Context,
  ) {
    this.tabs.className = 'tessary-emoji-tabs';
    this.tabs.setAttribute('role', 'tablist');
    this.heading.className = 'tessary-emoji-heading';
    this.grid.className = 'tessary-emoji-grid';
    this.grid.setAttribute('role', 'tabpanel');
    kEmojiCatalogue.forEach((group, index) => this.addTab(group.name, index));
    // One listener for every emoji: a button says which one it is by its text.
    this.grid.addEventListener('click', (event) => this.onGridClick(event));
    drawn.el.append(this.tabs, this.heading, this.grid);
    this.show(lastGroup < kEmojiCatalogue.length ? lastGroup : 0);
  }

  static attach(drawn: Drawn, context: Context): void {
    pickers.set(drawn, new EmojiPicker(drawn, context));
  }

  static of(drawn: Drawn): EmojiPicker | undefined {
    return pickers.get(drawn);
  }

  stop(): void {
    pickers.delete(this.drawn);
  }

  private addTab(name: string, index: number): void {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'tessary-emoji-tab';
    button.setAttribute('role', 'tab');
    button.title = name;
    button.setAttribute('aria-label', name);
    button.textContent = emojiOf(index)[0]?.character ?? name;
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      this.show(index);
    });
    this.tabButtons.push(button);
    this.tabs.append(button);
  }

  private show(index: number): void {
    lastGroup = index;
    this.tabButtons.forEach((button, at) => button.setAttribute('aria-selected', String(at === index)));
    this.heading.textContent = kEmojiCatalogue[index]?.name ?? '';
    this.grid.replaceChildren(this.groupElement(index));
    this.grid.scrollTop = 0;
  }

  private groupElement(index: number): HTMLElement {
    const known = this.drawnGroups.get(index);
    if (known) return known;
    const group = document.createElement('div');
    group.className = 'tessary-emoji-group';
    const fragment = document.createDocumentFragment();
    for (const emoji of emojiOf(index)) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'tessary-emoji';
      button.title = emoji.name;
      button.textContent = emoji.character;
      fragment.append(button);
    }
    group.append(fragment);
    this.drawnGroups.set(index, group);
    return group;
  }

  private onGridClick(event: MouseEvent): void {
    const target = event.target as Element | null;
    const button = target?.closest('.tessary-emoji');
    if (!button || !this.grid.contains(button)) return;
    event.stopPropagation();
    const character = button.textContent ?? '';
    if (character) emitEvent(this.context, this.drawn, 'change', character);
  }
}
