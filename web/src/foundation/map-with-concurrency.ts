// Runs an asynchronous operation over a list with a bounded number in flight.

/**
 * Applies `operation` to every item with at most `limit` operations in flight;
 * each worker takes the next item in list order when its previous one ends.
 * The results come back in list order whatever order the operations finish in.
 * A limit below 1 (or not a number) runs one at a time. The first rejection
 * rejects the whole call; workers then start no further item.
 */
export async function mapWithConcurrency<T, R>(
  items: readonly T[],
  limit: number,
  operation: (item: T, index: number) => Promise<R> | R,
): Promise<R[]> {
  const results = new Array<R>(items.length);
  const workerCount = Math.min(items.length, Math.max(1, Number.isFinite(limit) ? Math.floor(limit) : 1));
  let next = 0;
  let failed = false;
  const worker = async (): Promise<void> => {
    while (!failed && next < items.length) {
      const index = next;
      next += 1;
      try {
        results[index] = await operation(items[index] as T, index);
      } catch (error) {
        failed = true;
        throw error;
      }
    }
  };
  await Promise.all(Array.from({ length: workerCount }, worker));
  return results;
}
