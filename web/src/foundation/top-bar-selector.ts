// What the top bar's button pills share: their place in the bar, their clicks, their
// separators and how a button shows that it is the chosen one.
import type { Disposables } from './disposables';

/** Finds the top bar and places a selector root just before the live badge (or last). */
export function insertIntoTopBar(root: HTMLElement, doc: Document = document): void {
  const topBar = doc.querySelector<HTMLElement>('.top-bar');
  if (!topBar) throw new Error('Required top bar not found: .top-bar');
  const badge = topBar.querySelector('.live-badge');
  if (badge) badge.before(root);
  else topBar.append(root);
}

/**
 * Puts a selector in the top bar for one lifetime: emptying the lifetime stops its clicks
 * and then takes it out of the bar. `onPress` gets the selector's own button that was clicked.
 */
export function mountInTopBar(root: HTMLElement, lifetime: Disposables, onPress: (button: HTMLButtonElement) => void): void {
  insertIntoTopBar(root);
  lifetime.add(() => root.remove());
  lifetime.listen(root, 'click', (event) => {
    const target = event.target;
    if (target instanceof HTMLButtonElement && root.contains(target)) onPress(target);
  });
}

/** A separator mark between buttons, hidden from assistive technology. */
export function separatorSpan(className: string, text: string): HTMLSpanElement {
  const span = document.createElement('span');
  span.className = className;
  span.setAttribute('aria-hidden', 'true');
  span.textContent = text;
  return span;
}

/** Shows whether a button is the chosen one; its name starts with what it shows ("EN, English"), so a voice command by its text finds it. */
export function showChoice(button: HTMLButtonElement, chosen: boolean, name: string): void {
  button.classList.toggle('is-active', chosen);
  button.setAttribute('aria-pressed', chosen ? 'true' : 'false');
  button.setAttribute('aria-label', `${button.textContent ?? ''}, ${name}`);
}
