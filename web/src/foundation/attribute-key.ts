// A `data-` attribute declared once, by the module that writes it: its name and the
// format of its value. Writers, readers and observers go through the key, so a
// misspelt name or an unknown value is a type error rather than an observer that
// never fires.
import { formatAttributeNumber } from './number-format';

export type DataAttributeName = `data-${string}`;

/** How a value becomes the attribute's text and back; `parse` answers undefined for a text it does not know. */
export interface AttributeFormat<T> {
  format(value: T): string;
  parse(text: string): T | undefined;
}

declare const attributeKeyBrand: unique symbol;

/** Any key, whatever its value type: what an observer's list holds. */
export interface AnyAttributeKey {
  readonly name: DataAttributeName;
  /** The attribute's text as it stands, null when absent. */
  text(element: Element): string | null;
  readonly [attributeKeyBrand]: true;
}

export interface AttributeKey<T> extends AnyAttributeKey {
  /** The parsed value; undefined when the attribute is absent or its text is not one this key writes. */
  read(element: Element): T | undefined;
  /** The text this key writes for a value. */
  format(value: T): string;
  /** Sets the value, or removes the attribute for null or undefined. Writes only on change. */
  write(element: Element, value: T | null | undefined): void;
}

export function defineAttribute<T>(name: DataAttributeName, format: AttributeFormat<T>): AttributeKey<T> {
  return {
    name,
    read(element) {
      const text = element.getAttribute(name);
      return text === null ? undefined : format.parse(text);
    },
    text: (element) => element.getAttribute(name),
    format: (value) => format.format(value),
    write(element, value) {
      writeAttribute(element, name, value === null || value === undefined ? null : format.format(value));
    },
  } as AttributeKey<T>;
}

/** Any text, unchanged. */
export const textFormat: AttributeFormat<string> = { format: (value) => value, parse: (text) => text };

/** One of a closed set of words. */
export function oneOf<const V extends string>(values: readonly V[]): AttributeFormat<V> {
  const known = new Set<string>(values);
  return { format: (value) => value, parse: (text) => (known.has(text) ? (text as V) : undefined) };
}

/** "active" / "inactive": a layer's switches (plan, preview, legacy override). */
export const activityFormat = oneOf(['active', 'inactive']);

/** "true" / "false". */
export const booleanFormat: AttributeFormat<boolean> = {
  format: (value) => (value ? 'true' : 'false'),
  parse: (text) => (text === 'true' ? true : text === 'false' ? false : undefined),
};

/** A finite number in its shortest text ("64.1466", never "-0"). */
function parseFiniteNumber(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

export const shortestNumberFormat: AttributeFormat<number> = {
  format: (value) => (Object.is(value, -0) ? '0' : String(value)),
  parse: parseFiniteNumber,
};

/** A number with fixed decimals, a point and never "-0" ("64.15"). */
export function fixedNumberFormat(decimals: number): AttributeFormat<number> {
  return { format: (value) => formatAttributeNumber(value, decimals), parse: parseFiniteNumber };
}

export function attributeNames(keys: readonly AnyAttributeKey[]): DataAttributeName[] {
  return keys.map((key) => key.name);
}

/** Sets or removes an attribute by its name; a missing value means "no value". Writes only on change. */
export function writeAttribute(element: Element, name: string, value: string | null | undefined): void {
  if (value === null || value === undefined) {
    if (element.hasAttribute(name)) element.removeAttribute(name);
    return;
  }
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}
