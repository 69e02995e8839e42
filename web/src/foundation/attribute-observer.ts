import { attributeNames, type AnyAttributeKey } from './attribute-key';

export { writeAttribute } from './attribute-key';

// Observes only the named attributes of one element, so a busy writer of other
// attributes (the camera writes on #scene every frame) never wakes the reader.
export function observeAttributes(element: Element, keys: readonly AnyAttributeKey[], onChange: (changed: ReadonlySet<string>) => void): MutationObserver {
  return observeAttributeNames(element, attributeNames(keys), onChange);
}

/** The same by bare names, for the precipitation layers' shared wiring, which the snow layer still feeds with names. */
export function observeAttributeNames(element: Element, names: readonly string[], onChange: (changed: ReadonlySet<string>) => void): MutationObserver {
  const observer = new MutationObserver((records) => {
    const changed = new Set<string>();
    for (const record of records) {
      if (record.attributeName) changed.add(record.attributeName);
    }
    if (changed.size > 0) onChange(changed);
  });
  observer.observe(element, { attributes: true, attributeFilter: [...names] });
  return observer;
}
