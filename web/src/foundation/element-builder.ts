// Builds a card's fixed elements; texts are set by the caller, as text.
export function buildElement<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className?: string, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}
