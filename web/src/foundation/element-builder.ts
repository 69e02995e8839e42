// Builds a card's fixed elements; texts are set by the caller, as text.
export function buildElement<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className?: string, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

/** A card's provider block: which source answered, a detail line and the time of its data. */
export interface ProviderLines {
  block: HTMLDivElement;
  primary: HTMLParagraphElement;
  detail: HTMLParagraphElement;
  updated: HTMLTimeElement;
}

/** The provider block of the card whose classes begin with `prefix` ("aurora" → "aurora-provider-primary"). */
export function buildProviderLines(doc: Document, prefix: string): ProviderLines {
  const block = buildElement(doc, 'div', `${prefix}-provider`);
  const primary = buildElement(doc, 'p', `${prefix}-provider-primary`);
  const detail = buildElement(doc, 'p', `${prefix}-provider-detail`);
  const updated = buildElement(doc, 'time', `${prefix}-provider-updated`);
  block.append(primary, detail, updated);
  return { block, primary, detail, updated };
}
