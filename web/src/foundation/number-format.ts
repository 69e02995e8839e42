// Number texts shared by every writer: attribute values (always a point, never
// "-0") and display values (decimal comma in Icelandic).

/** Fixed decimals for `data-` attributes; a value that rounds to zero is written without a sign. */
export function formatAttributeNumber(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return (0).toFixed(decimals);
  const text = value.toFixed(decimals);
  return /^-0(\.0+)?$/.test(text) ? text.slice(1) : text;
}

/** Shortest decimal text of a coordinate or other exact number ("64.1466"). */
export function formatShortestNumber(value: number): string {
  return Object.is(value, -0) ? '0' : String(value);
}

/** Display decimal with a fixed number of decimals; "is" uses a decimal comma. */
export function formatDisplayNumber(value: number, decimals: number, language: string): string {
  const text = formatAttributeNumber(value, decimals);
  return language === 'is' ? text.replace('.', ',') : text;
}

/** Nearest whole number, halves upward (−2.5 → "-2"), never "-0". */
export function formatWholeNumber(value: number): string {
  const rounded = Math.round(value);
  return Object.is(rounded, -0) ? '0' : String(rounded);
}

/** Whole number, halves upward; binary noise (x.4999…) is cut first so a half stays a half. */
export function roundHalfUp(value: number): number {
  if (!Number.isFinite(value)) return 0;
  const rounded = Math.round(Number(value.toPrecision(12)));
  return rounded === 0 ? 0 : rounded;
}
