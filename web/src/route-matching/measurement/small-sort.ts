// A stable sort in place for the short lists of a window's measurement: the
// built-in sort's fixed cost per call outweighed the sorting of a few items.

/** Sorts in place, equal items keeping their order: what the built-in sort gives. */
export function sortSmall<T>(items: T[], compare: (a: T, b: T) => number): T[] {
  for (let index = 1; index < items.length; index += 1) {
    const item = items[index] as T;
    let at = index;
    while (at > 0 && compare(items[at - 1] as T, item) > 0) {
      items[at] = items[at - 1] as T;
      at -= 1;
    }
    items[at] = item;
  }
  return items;
}
