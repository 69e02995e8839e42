// The frame both IMO hazard cards share: the hidden section, the header with the
// title, subtitle and provider block, and the outside link.
import { serviceAddresses } from '../foundation/build-settings';

export function make<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className?: string, i18n?: string): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (i18n) node.setAttribute('data-i18n', i18n);
  return node;
}

export interface HazardCardFrame {
  root: HTMLElement;
  header: HTMLElement;
  primary: HTMLParagraphElement;
  detail: HTMLParagraphElement;
  updated: HTMLTimeElement;
}

/** `prefix` names the card ("earth", "volcano"): its id, classes and dictionary keys. */
export function buildHazardCardFrame(doc: Document, prefix: string): HazardCardFrame {
  const root = make(doc, 'section', `${prefix}-panel`);
  root.id = `${prefix}-panel`;
  root.hidden = true;
  const header = make(doc, 'header', `${prefix}-header`);
  const heading = make(doc, 'div');
  heading.append(make(doc, 'h2', undefined, `${prefix}.title`), make(doc, 'p', `${prefix}-subtitle`, `${prefix}.subtitle`));
  const provider = make(doc, 'div', `${prefix}-provider`);
  const primary = make(doc, 'p', `${prefix}-provider-primary`);
  const detail = make(doc, 'p', `${prefix}-provider-detail`);
  const updated = make(doc, 'time', `${prefix}-provider-updated`);
  provider.append(primary, detail, updated);
  header.append(heading, provider);
  root.append(header);
  return { root, header, primary, detail, updated };
}

/** A link to a page of the IMO's public web site, opened outside the page. */
export function imoWebLink(doc: Document, className: string, i18n: string, path: string): HTMLAnchorElement {
  const link = make(doc, 'a', className, i18n);
  link.href = `${serviceAddresses.imoWeb}${path}`;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  return link;
}
