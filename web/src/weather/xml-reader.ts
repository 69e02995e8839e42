// A tolerant reader for the small, flat XML of the IMO forecast feed: it finds
// elements by name in the text instead of building a tree, so a stray byte or an
// unknown element elsewhere in the document does not lose the forecast.

function escapeForPattern(name: string): string {
  return name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * Contents of every `name` element in `xml`, in document order. An opening tag is
 * the name followed by ">" or by white space and attributes, so `T` never matches
 * `TD`; self-closing tags hold no content and are skipped. An element of the same
 * name nested inside is kept whole; when the nesting does not balance, the content
 * ends at the first closing tag.
 */
export function elementContents(xml: string, name: string, limit = Number.POSITIVE_INFINITY): string[] {
  const escaped = escapeForPattern(name);
  const opening = new RegExp(`<${escaped}(?:\\s[^>]*)?>`, 'gi');
  const tag = new RegExp(`<(/?)${escaped}(?:\\s[^>]*)?>`, 'gi');
  const contents: string[] = [];
  let match: RegExpExecArray | null;
  while (contents.length < limit && (match = opening.exec(xml)) !== null) {
    if (match[0].endsWith('/>')) continue;
    const start = match.index + match[0].length;
    const end = findClosingTag(xml, tag, start);
    if (end === null) break;
    contents.push(xml.slice(start, end.index));
    opening.lastIndex = end.after;
  }
  return contents;
}

function findClosingTag(xml: string, tag: RegExp, start: number): { index: number; after: number } | null {
  let depth = 1;
  let first: { index: number; after: number } | null = null;
  tag.lastIndex = start;
  let found: RegExpExecArray | null;
  while ((found = tag.exec(xml)) !== null) {
    const closing = found[1] === '/';
    if (closing) {
      const position = { index: found.index, after: found.index + found[0].length };
      first ??= position;
      depth -= 1;
      if (depth === 0) return position;
    } else if (!found[0].endsWith('/>')) {
      depth += 1;
    }
  }
  return first;
}

/** Content of the first `name` element, or null when there is none. */
export function firstElementContent(xml: string, name: string): string | null {
  return elementContents(xml, name, 1)[0] ?? null;
}

const predefinedEntities: ReadonlyArray<readonly [string, string]> = [
  ['&lt;', '<'],
  ['&gt;', '>'],
  ['&quot;', '"'],
  ['&apos;', "'"],
  // Last, so "&amp;lt;" decodes one level only, to "&lt;".
  ['&amp;', '&'],
];

/** CDATA sections opened up, the five predefined entities decoded once, then trimmed. */
export function decodeXmlText(text: string): string {
  let decoded = text.replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, '$1');
  for (const [entity, character] of predefinedEntities) decoded = decoded.split(entity).join(character);
  return decoded.trim();
}

/** Decoded text of the first `name` element; null when absent or empty. */
export function readElementText(xml: string, name: string): string | null {
  const content = firstElementContent(xml, name);
  if (content === null) return null;
  const text = decodeXmlText(content);
  return text === '' ? null : text;
}

const decimalNumber = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

/** A number text with an optional decimal comma; "-" and anything else that is not a whole number is null. */
export function parseXmlNumber(text: string | null): number | null {
  if (text === null || text === '-') return null;
  const normalized = text.replace(',', '.');
  if (!decimalNumber.test(normalized)) return null;
  const value = Number(normalized);
  return Number.isFinite(value) ? value : null;
}

export function readElementNumber(xml: string, name: string): number | null {
  return parseXmlNumber(readElementText(xml, name));
}
