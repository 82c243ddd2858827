// The page's only line to the core. The shell installs a script message handler named
// "tessary" and answers by calling window.tessary.receive with JSON text; nothing else of
// the core is reachable from here.

import type { UiNode } from './render';

export interface RenderFrame {
  type: 'render';
  seq: number;
  root: UiNode;
}

export type PageMessage =
  | { type: 'ready'; userAgent: string; colorScheme: 'dark' | 'light'; languages: readonly string[] }
  | { type: 'drawn'; seq: number };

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

export interface BridgeHandlers {
  onRender(frame: RenderFrame): void;
}

// Opens the bridge when the page runs inside the shell; answers null when there is no core
// (the page opened on its own), so the caller can stay idle instead of failing.
export function openBridge(handlers: BridgeHandlers): Bridge | null {
  const handler = window.webkit?.messageHandlers?.tessary;
  if (!handler) return null;
  window.tessary = { receive: (text) => dispatch(text, handlers) };
  return { send: (message) => handler.postMessage(JSON.stringify(message)) };
}

function dispatch(text: string, handlers: BridgeHandlers): void {
  const frame = parseFrame(text);
  if (!frame) return;
  handlers.onRender(frame);
}

// A frame the page cannot understand is dropped with a warning: the core is the only sender,
// so a bad frame is a core fault to see in the log, not something the page should act on.
export function parseFrame(text: string): RenderFrame | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    console.warn('tessary: dropped a frame that is not JSON');
    return null;
  }
  if (!isRecord(value) || value['type'] !== 'render') {
    console.warn('tessary: dropped a frame of unknown type');
    return null;
  }
  const seq = value['seq'];
  if (typeof seq !== 'number' || !Number.isInteger(seq) || !isNode(value['root'])) {
    console.warn('tessary: dropped a malformed render frame');
    return null;
  }
  return { type: 'render', seq, root: value['root'] };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isNode(value: unknown): value is UiNode {
  if (!isRecord(value)) return false;
  if (typeof value['key'] !== 'string' || typeof value['kind'] !== 'string') return false;
  const props = value['props'];
  if (props !== undefined && !isRecord(props)) return false;
  const children = value['children'];
  if (children === undefined) return true;
  return Array.isArray(children) && children.every(isNode);
}

export function preferredColorScheme(): 'dark' | 'light' {
  return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}
