// Alerts, prompts, action sheets and toasts the core opens and waits on. Each one answers the
// core once, with how it was closed, unless the core closed it itself.

import type { OverlayFrame, PageMessage } from '../bridge';

interface OverlayElement extends HTMLElement {
  present(): Promise<void>;
  dismiss(data?: unknown, role?: string): Promise<boolean>;
  onDidDismiss(): Promise<{ data?: unknown; role?: string }>;
}

interface KitButton {
  text: string;
  role?: string;
  handler?: () => boolean;
}

const tags: Record<string, string> = {
  alert: 'ion-alert',
  prompt: 'ion-alert',
  'action-sheet': 'ion-action-sheet',
  toast: 'ion-toast',
};

export class Overlays {
  private readonly open = new Map<number, OverlayElement>();
  private readonly closedByCore = new Set<number>();
  private presenting: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly host: HTMLElement,
    private readonly emit: (message: PageMessage) => void,
  ) {}

  handle(frame: OverlayFrame): void {
    if (frame.op === 'close') return this.close(frame.id);
    const tag = tags[frame.kind ?? ''];
    if (!tag) return;
    const el = document.createElement(tag) as OverlayElement;
    let chosen = -1;
    const buttons: KitButton[] = (frame.buttons ?? []).map((button, index) => ({
      text: button.text,
      ...(button.role ? { role: button.role } : {}),
      handler: () => {
        chosen = index;
        return true;
      },
    }));
    // Header, message and button texts are plain text: the kit is started with markup in
    // overlay texts turned off.
    const target = el as unknown as Record<string, unknown>;
    if (frame.header !== undefined) target['header'] = frame.header;
    if (frame.message !== undefined) target['message'] = frame.message;
    if (frame.cssClass) target['cssClass'] = frame.cssClass;
    if (frame.kind === 'toast') {
      target['duration'] = frame.duration ?? 2000;
      target['position'] = 'bottom';
    } else {
      target['buttons'] = buttons;
    }
    if (frame.inputs) {
      target['inputs'] = frame.inputs.map((input) => ({
        name: input.name,
        type: input.type ?? 'text',
        placeholder: input.placeholder ?? '',
        value: input.value ?? '',
      }));
    }
    this.host.append(el);
    this.open.set(frame.id, el);
    void el.onDidDismiss().then((detail) => {
      el.remove();
      this.open.delete(frame.id);
      if (this.closedByCore.delete(frame.id)) return;
      const values = valuesOf(detail.data);
      this.emit({
        type: 'overlay-result',
        id: frame.id,
        role: detail.role ?? '',
        button: chosen,
        ...(values ? { values } : {}),
      });
    });
    const presented = el.present();
    this.presenting = Promise.allSettled([this.presenting, presented]);
  }

  // Settles once every overlay opened so far is on screen.
  settled(): Promise<unknown> {
    return this.presenting;
  }

  private close(id: number): void {
    const el = this.open.get(id);
    if (!el) return;
    this.closedByCore.add(id);
    void el.dismiss(undefined, 'core');
  }
}

function valuesOf(data: unknown): Record<string, string> | undefined {
  if (typeof data !== 'object' || data === null) return undefined;
  const values = (data as { values?: unknown }).values;
  if (typeof values !== 'object' || values === null) return undefined;
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(values)) out[name] = String(value ?? '');
  return out;
}
