import { openBridge, preferredColorScheme, type Bridge, type RenderFrame } from './bridge';
import { startKit } from './kit';
import { Renderer } from './render';

// Without a core (the page opened on its own) there is nothing to draw: the page stays empty.
function start(): void {
  const mount = document.getElementById('app');
  if (!mount) return;
  let renderer: Renderer | null = null;
  const bridge: Bridge | null = openBridge({
    onRender(frame: RenderFrame) {
      renderer ??= new Renderer(mountApp(mount));
      renderer.render(frame.root);
      afterPaint(() => bridge?.send({ type: 'drawn', seq: frame.seq }));
    },
  });
  if (!bridge) return;
  startKit();
  bridge.send({
    type: 'ready',
    userAgent: navigator.userAgent,
    colorScheme: preferredColorScheme(),
    languages: navigator.languages,
  });
}

function mountApp(mount: HTMLElement): HTMLElement {
  const app = document.createElement('ion-app');
  mount.append(app);
  return app;
}

// The first callback runs before the frame's paint, the second after it: only then has the
// user seen what the frame drew.
function afterPaint(callback: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(callback));
}

start();
