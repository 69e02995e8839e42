// Observes only the named attributes of one element, so a busy writer of other
// attributes (the camera writes on #scene every frame) never wakes the reader.
export function observeAttributes(element: Element, attributeNames: readonly string[], onChange: (changed: ReadonlySet<string>) => void): MutationObserver {
  const observer = new MutationObserver((records) => {
    const changed = new Set<string>();
    for (const record of records) {
      if (record.attributeName) changed.add(record.attributeName);
    }
    if (changed.size > 0) onChange(changed);
  });
  observer.observe(element, { attributes: true, attributeFilter: [...attributeNames] });
  return observer;
}

/** Sets or removes an attribute; a missing value means "no value". Writes only on change. */
export function writeAttribute(element: Element, name: string, value: string | null | undefined): void {
  if (value === null || value === undefined) {
    if (element.hasAttribute(name)) element.removeAttribute(name);
    return;
  }
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}
