// A tolerant reader for the small, flat XML of the IMO forecast feed: it finds
// elements by name in the text instead of building a tree, so a stray byte or an
// unknown element elsewhere in the document does not lose the forecast.
import { readNumber, type ReadingKind, type ReadingRange } from '../../foundation/readings';

interface Tag {
  readonly closing: boolean;
  readonly start: number;
  /** Just after the tag's ">". */
  readonly after: number;
}

const whiteSpace = /\s/;

/** Whether the character at `index` ends a tag name: ">" or white space. */
function endsName(xml: string, index: number): boolean {
  const code = xml.charCodeAt(index);
  if (code === 62) return true; // ">"
  // Printable ASCII is never white space; only the rest needs the full test.
  if (code > 32 && code < 128) return false;
  return whiteSpace.test(xml.charAt(index));
}

/**
 * Every opening and closing tag of `name` in document order, self-closing ones left
 * out, in one pass: each "<" is looked at once, and the search for a tag's ">" never
 * goes back over text it has already passed, so an unterminated tag costs nothing more.
 */
function scanTags(xml: string, name: string): Tag[] {
  const wanted = name.toLowerCase();
  const tags: Tag[] = [];
  let nextGreater = -1;
  for (let lt = xml.indexOf('<'); lt !== -1; lt = xml.indexOf('<', lt + 1)) {
    const closing = xml.charCodeAt(lt + 1) === 47; // "/"
    const nameStart = lt + (closing ? 2 : 1);
    if (!endsName(xml, nameStart + wanted.length)) continue;
    if (xml.slice(nameStart, nameStart + wanted.length).toLowerCase() !== wanted) continue;
    if (nextGreater < nameStart) nextGreater = xml.indexOf('>', nameStart);
    if (nextGreater === -1) break; // no tag after this one can end either
    // A self-closing tag holds no content; either way the scan goes on after the tag.
    if (closing || xml.charCodeAt(nextGreater - 1) !== 47) tags.push({ closing, start: lt, after: nextGreater + 1 });
    lt = nextGreater;
  }
  return tags;
}

/**
 * Contents of every `name` element in `xml`, in document order. An opening tag is
 * the name followed by ">" or by white space and attributes, so `T` never matches
 * `TD`; self-closing tags hold no content and are skipped. An element of the same
 * name nested inside is kept whole; when the nesting does not balance, the content
 * ends at the first closing tag. Linear in the length of the text.
 */
export function elementContents(xml: string, name: string, limit = Number.POSITIVE_INFINITY): string[] {
  const tags = scanTags(xml, name);
  // The balancing closing tag of each opening tag, and the first closing tag after each tag.
  const balancing = new Array<number>(tags.length).fill(-1);
  const open: number[] = [];
  tags.forEach((tag, index) => {
    if (!tag.closing) open.push(index);
    else if (open.length > 0) balancing[open.pop()!] = index;
  });
  const nextClosing = new Array<number>(tags.length).fill(-1);
  for (let index = tags.length - 1, next = -1; index >= 0; index -= 1) {
    nextClosing[index] = next;
    if (tags[index]!.closing) next = index;
  }

  const contents: string[] = [];
  let index = 0;
  while (contents.length < limit && index < tags.length) {
    const tag = tags[index]!;
    if (tag.closing) {
      index += 1;
      continue;
    }
    const end = balancing[index] !== -1 ? balancing[index]! : nextClosing[index]!;
    if (end === -1) break;
    contents.push(xml.slice(tag.after, tags[end]!.start));
    index = end + 1;
  }
  return contents;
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

const cdataOpen = '<![CDATA[';
const cdataClose = ']]>';

/**
 * CDATA sections opened up in one pass. Each section's end is searched for from where
 * the last one ended, never again from every opening: once no "]]>" is left, no later
 * opening can close either, and the rest stays as it is.
 */
function openCdata(text: string): string {
  let open = text.indexOf(cdataOpen);
  if (open === -1) return text;
  const parts: string[] = [];
  let from = 0;
  while (open !== -1) {
    const close = text.indexOf(cdataClose, open + cdataOpen.length);
    if (close === -1) break;
    parts.push(text.slice(from, open), text.slice(open + cdataOpen.length, close));
    from = close + cdataClose.length;
    open = text.indexOf(cdataOpen, from);
  }
  parts.push(text.slice(from));
  return parts.join('');
}

/** CDATA sections opened up, the five predefined entities decoded once, then trimmed. */
export function decodeXmlText(text: string): string {
  let decoded = openCdata(text);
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

/** A number text with an optional decimal comma; "-", an empty element and anything else that is not a number is null, as is a value outside `range`. */
export function parseXmlNumber(text: string | null, range?: ReadingKind | ReadingRange): number | null {
  return text === null ? null : readNumber(text, range);
}

export function readElementNumber(xml: string, name: string, range?: ReadingKind | ReadingRange): number | null {
  return parseXmlNumber(readElementText(xml, name), range);
}
