import { type Bridge, type CoreFrame, kProtocolVersion, openBridge, type PageMessage, preferredColorScheme } from './bridge';
import { startKit } from './kit';
import { Renderer } from './render';
import { ChatProbe } from './ui/chat_probe';
import { DirectoryProbe } from './ui/directory_probe';
import { Overlays } from './ui/overlays';
import { installPageQuery } from './ui/page_query';
import { Probe } from './ui/probe';

// Without a core (the page opened on its own) there is nothing to draw: the page stays empty.
function start(): void {
  const mount = document.getElementById('app');
  if (!mount) return;
  let page: Page | null = null;
  const bridge: Bridge | null = openBridge((frame) => page?.receive(frame));
  if (!bridge) return;
  startKit();
  const app = document.createElement('ion-app');
  mount.append(app);
  page = new Page(app, bridge);
  bridge.send({
    type: 'ready',
    protocol: kProtocolVersion,
    userAgent: navigator.userAgent,
    colorScheme: preferredColorScheme(),
    languages: navigator.languages,
    path: location.pathname + location.search,
  });
}

class Page {
  private readonly renderer: Renderer;
  private readonly overlays: Overlays;
  private readonly probe: Probe | null;
  private readonly chatProbe: ChatProbe | null;
  private readonly directoryProbe: DirectoryProbe | null;
  private drawnChain: Promise<unknown> = Promise.resolve();
  // "drawn" frames held back while a probe runs.
  private held: PageMessage[] | null = null;

  constructor(app: HTMLElement, private readonly bridge: Bridge) {
    const emit = (message: PageMessage) => bridge.send(message);
    this.renderer = new Renderer(app, emit);
    this.overlays = new Overlays(app, emit);
    this.probe = Probe.fromLocation(emit);
    if (this.probe) this.held = [];
    this.chatProbe = ChatProbe.fromLocation(emit);
    this.directoryProbe = DirectoryProbe.fromLocation(emit);
    if (window.tessaryPageQueries) installPageQuery(() => this.renderer.drawnRoot());
  }

  receive(frame: CoreFrame): void {
    switch (frame.type) {
      case 'render': {
        const ready = this.renderer.apply(frame.patches);
        this.probe?.rendered(frame.patches);
        this.chatProbe?.rendered(frame.patches.length);
        this.afterDrawn(ready, frame.seq);
        if (frame.seq === 1 && this.probe) void ready.then(() => this.probe?.run());
        if (frame.seq === 1 && this.chatProbe) void ready.then(() => this.chatProbe?.run());
        if (frame.seq === 1 && this.directoryProbe) void ready.then(() => this.directoryProbe?.run());
        return;
      }
      case 'overlay':
        this.overlays.handle(frame);
        return;
      case 'probe-done': {
        const held = this.held ?? [];
        this.held = null;
        for (const message of held) this.bridge.send(message);
        return;
      }
    }
  }

  // The core (and the shell's screenshot) hear that a frame is drawn only once it is on screen:
  // its components are up, its overlays presented, and the browser has painted.
  private afterDrawn(ready: Promise<void>, seq: number): void {
    this.drawnChain = this.drawnChain
      .then(() => ready)
      .then(afterPaint)
      .then(() => this.overlays.settled())
      .then(() => {
        const message: PageMessage = { type: 'drawn', seq };
        if (this.held) this.held.push(message);
        else this.bridge.send(message);
      });
  }
}

// The first callback runs before the frame's paint, the second after it: only then has the
// user seen what the frame drew.
function afterPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

start();
