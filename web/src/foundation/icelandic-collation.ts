// Icelandic alphabetical order. Engines built without Icelandic collation data
// fall back to the root order, which files Ö with O and Þ after T; there the
// alphabet's own letter order stands in.
const alphabet = 'aábcdðeéfghiíjklmnoópqrstuúvwxyýzþæö';
const rank = new Map([...alphabet].map((letter, index) => [letter, index]));

const nativeCollator: Intl.Collator | null =
  typeof Intl !== 'undefined' && Intl.Collator.supportedLocalesOf(['is']).length > 0 ? new Intl.Collator('is') : null;

const rootCollator = new Intl.Collator('en');

function fallbackCompare(a: string, b: string): number {
  const left = [...a.toLocaleLowerCase('is')];
  const right = [...b.toLocaleLowerCase('is')];
  const length = Math.min(left.length, right.length);
  for (let index = 0; index < length; index += 1) {
    const x = left[index]!;
    const y = right[index]!;
    if (x === y) continue;
    const rx = rank.get(x);
    const ry = rank.get(y);
    if (rx !== undefined && ry !== undefined) return rx - ry;
    const other = rootCollator.compare(x, y);
    if (other !== 0) return other;
  }
  if (left.length !== right.length) return left.length - right.length;
  return rootCollator.compare(a, b);
}

/** Compares two texts in Icelandic alphabetical order. */
export function compareIcelandic(a: string, b: string): number {
  return nativeCollator ? nativeCollator.compare(a, b) : fallbackCompare(a, b);
}

export const icelandicCollationForTests = { fallbackCompare };
