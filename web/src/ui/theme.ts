// Light and dark colours: the "theme" setting ("auto", "light", "dark") reaches the page as a
// property of the app node; "auto" follows the system's preference, also when it changes.

const darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
let current = 'auto';

function paint(): void {
  const dark = current === 'dark' || (current !== 'light' && darkQuery.matches);
  document.documentElement.classList.toggle('ion-palette-dark', dark);
  document.documentElement.style.colorScheme = dark ? 'dark' : 'light';
}

darkQuery.addEventListener('change', paint);

export function applyTheme(theme: string): void {
  current = theme === 'light' || theme === 'dark' ? theme : 'auto';
  paint();
}
