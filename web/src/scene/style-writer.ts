// Inline style writes that skip values already written, so a render that changes
// nothing does not invalidate the element's style.
const written = new WeakMap<HTMLElement, Map<string, string>>();

export function writeStyle(element: HTMLElement, property: string, value: string): void {
  let values = written.get(element);
  if (!values) {
    values = new Map();
    written.set(element, values);
  }
  if (values.get(property) === value) return;
  values.set(property, value);
  element.style.setProperty(property, value);
}

export function writeStyles(element: HTMLElement, styles: Readonly<Record<string, string>>): void {
  for (const [property, value] of Object.entries(styles)) writeStyle(element, property, value);
}

export function forgetStyles(element: HTMLElement): void {
  written.delete(element);
}

/** Forgets one written value, after the caller removed the property itself. */
export function forgetStyle(element: HTMLElement, property: string): void {
  written.get(element)?.delete(property);
}
