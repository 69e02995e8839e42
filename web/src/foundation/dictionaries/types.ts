// One dictionary family: the Icelandic table defines the keys, and the English
// table must name exactly those keys (checked when it is written with `satisfies`).
export type TextTable = Readonly<Record<string, string>>;

export interface DictionaryFamily<K extends string = string> {
  readonly is: Readonly<Record<K, string>>;
  readonly en: Readonly<Record<K, string>>;
}
