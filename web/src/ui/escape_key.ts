// Escape as the keyboard's way out of what the window shows on top. Only one thing takes it, in
// this order: the kit's own overlays (alerts, action sheets, modal sheets), which close themselves
// on it; an open side menu, which closes; a back button the core marked with `escape`, which is
// pressed as if tapped.

import { type Context, type Drawn, emitEvent } from './drawn';

const sideMenus = new Map<Drawn, Context>();
const backButtons = new Map<Drawn, Context>();

// The kit's overlays leave this class on while they are not presented.
const kOverlays = 'ion-alert, ion-action-sheet, ion-modal, ion-popover, ion-loading, ion-picker';

function overlayPresented(): boolean {
  return Array.from(document.querySelectorAll(kOverlays)).some((el) => !el.classList.contains('overlay-hidden'));
}

function openSideMenu(): [Drawn, Context] | undefined {
  for (const entry of sideMenus) if (entry[0].props['open'] === true) return entry;
  return undefined;
}

function escapingBackButton(): [Drawn, Context] | undefined {
  let found: [Drawn, Context] | undefined;
  // Only the screen shown has its elements on the page; the last one drawn is the one in front.
  for (const entry of backButtons) if (entry[0].props['escape'] === true && entry[0].el.isConnected) found = entry;
  return found;
}

function onKey(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || event.repeat || event.defaultPrevented) return;
  if (overlayPresented()) return;
  const menu = openSideMenu();
  if (menu) return emitEvent(menu[1], menu[0], 'dismiss');
  const back = escapingBackButton();
  if (back) emitEvent(back[1], back[0], 'tap');
}

document.addEventListener('keydown', onKey);

export function escapeClosesMenu(drawn: Drawn, context: Context): void {
  sideMenus.set(drawn, context);
}

export function escapePressesBack(drawn: Drawn, context: Context): void {
  backButtons.set(drawn, context);
}

export function escapeForget(drawn: Drawn): void {
  sideMenus.delete(drawn);
  backButtons.delete(drawn);
}
