// The page's only line to the core. The shell installs a script message handler named
// "tessary" and answers by calling window.tessary.receive with JSON text; nothing else of
// the core is reachable from here. Frames are described in docs/ui-protocol.md.

export const kProtocolVersion = 1;

export type Props = Record<string, unknown>;

export interface UiNode {
  id: number;
  kind: string;
  key: string;
  text?: string;
  props?: Props;
  on?: string;
  children?: UiNode[];
}

export type Patch =
  | { op: 'root'; node: UiNode }
  | { op: 'text'; id: number; text: string }
  | { op: 'props'; id: number; set?: Props; unset?: string[] }
  | { op: 'remove'; id: number }
  | { op: 'insert'; parent: number; before?: number; node: UiNode }
  | { op: 'move'; id: number; before?: number }
  | { op: 'replace'; id: number; node: UiNode };

export interface RenderFrame {
  type: 'render';
  seq: number;
  patches: Patch[];
}

export interface OverlayFrame {
  type: 'overlay';
  op: 'open' | 'close';
  id: number;
  kind?: string;
  header?: string;
  message?: string;
  cssClass?: string;
  duration?: number;
  buttons?: { text: string; role?: string }[];
  inputs?: { name: string; type?: string; placeholder?: string; value?: string }[];
}

export interface ProbeDoneFrame {
  type: 'probe-done';
}

export type CoreFrame = RenderFrame | OverlayFrame | ProbeDoneFrame;

export type PageMessage =
  | {
      type: 'ready';
      protocol: number;
      userAgent: string;
      colorScheme: 'dark' | 'light';
      languages: readonly string[];
      path: string;
    }
  | { type: 'drawn'; seq: number }
  | { type: 'event'; id: number; event: string; value?: unknown }
  | { type: 'range'; id: number; first: number; last: number }
  | { type: 'overlay-result'; id: number; role: string; button: number; values?: Record<string, string> }
  | { type: 'probe'; name: string; [field: string]: unknown };

interface MessageHandler {
  postMessage(text: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tessary?: MessageHandler } };
    tessary?: { receive(text: string): void };
  }
}

export interface Bridge {
  send(message: PageMessage): void;
}

// Opens the bridge when the page runs inside the shell; answers null when there is no core
// (the page opened on its own), so the caller can stay idle instead of failing.
export function openBridge(onFrame: (frame: CoreFrame) => void): Bridge | null {
  const handler = window.webkit?.messageHandlers?.tessary;
  if (!handler) return null;
  window.tessary = {
    receive: (text) => {
      const frame = parseFrame(text);
      if (frame) onFrame(frame);
    },
  };
  return { send: (message) => handler.postMessage(JSON.stringify(message)) };
}

// A frame the page cannot understand is dropped with a warning: the core is the only sender,
// so a bad frame is a core fault to see in the log, not something the page should act on.
export function parseFrame(text: string): CoreFrame | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    console.warn('tessary: dropped a frame that is not JSON');
    return null;
  }
  if (!isRecord(value)) return drop('not an object');
  if (value['type'] === 'probe-done') return { type: 'probe-done' };
  if (value['v'] !== kProtocolVersion) return drop(`protocol version ${String(value['v'])}`);
  if (value['type'] === 'render') {
    const seq = value['seq'];
    const patches = value['patches'];
    if (typeof seq !== 'number' || !Array.isArray(patches) || !patches.every(isRecord)) return drop('malformed render frame');
    return { type: 'render', seq, patches: patches as Patch[] };
  }
  if (value['type'] === 'overlay') {
    if (typeof value['id'] !== 'number' || (value['op'] !== 'open' && value['op'] !== 'close')) return drop('malformed overlay frame');
    return value as unknown as OverlayFrame;
  }
  return drop(`unknown type ${String(value['type'])}`);
}

function drop(why: string): null {
  console.warn(`tessary: dropped a frame: ${why}`);
  return null;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function preferredColorScheme(): 'dark' | 'light' {
  return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}
