import { describe, expect, it } from 'vitest';
import { mapWithConcurrency } from './map-with-concurrency';

interface Deferred {
  item: number;
  resolve: (value: string) => void;
  reject: (error: Error) => void;
}

/** An operation whose calls wait until the test settles them, recording what is in flight. */
function deferredOperation() {
  const pending: Deferred[] = [];
  const started: number[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const operation = (item: number) =>
    new Promise<string>((resolve, reject) => {
      started.push(item);
      inFlight += 1;
      maxInFlight = Math.max(maxInFlight, inFlight);
      const settle = () => {
        inFlight -= 1;
      };
      pending.push({ item, resolve: (value) => (settle(), resolve(value)), reject: (error) => (settle(), reject(error)) });
    });
  return { pending, started, operation, maxInFlight: () => maxInFlight };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('mapWithConcurrency', () => {
  it('keeps at most the limit in flight, takes items in order and answers in list order', async () => {
    const fake = deferredOperation();
    const run = mapWithConcurrency([0, 1, 2, 3, 4, 5], 2, fake.operation);
    await flush();
    expect(fake.started).toEqual([0, 1]);
    fake.pending.find((entry) => entry.item === 1)?.resolve('one');
    await flush();
    expect(fake.started).toEqual([0, 1, 2]);
    // Finish the rest in reverse order of starting.
    while (fake.pending.length > 0) {
      for (const entry of fake.pending.splice(0).reverse()) entry.resolve(`#${entry.item}`);
      await flush();
    }
    expect(await run).toEqual(['#0', 'one', '#2', '#3', '#4', '#5']);
    expect(fake.maxInFlight()).toBe(2);
  });

  it.each([
    [0, 1],
    [-3, 1],
    [Number.NaN, 1],
    [2.7, 2],
    [10, 3],
  ])('with limit %s runs at most %s at once over three items', async (limit, expected) => {
    const fake = deferredOperation();
    const run = mapWithConcurrency([1, 2, 3], limit, fake.operation);
    while (fake.started.length < 3 || fake.pending.length > 0) {
      await flush();
      for (const entry of fake.pending.splice(0)) entry.resolve(String(entry.item));
    }
    expect(await run).toEqual(['1', '2', '3']);
    expect(fake.maxInFlight()).toBe(expected);
  });

  it('answers an empty list with an empty list', async () => {
    expect(await mapWithConcurrency([], 4, async () => 1)).toEqual([]);
  });

  it('rejects with the first failure and starts nothing further', async () => {
    const fake = deferredOperation();
    const run = mapWithConcurrency([0, 1, 2, 3], 1, fake.operation);
    await flush();
    const failure = new Error('chunk failed');
    fake.pending.shift()?.reject(failure);
    await expect(run).rejects.toBe(failure);
    expect(fake.started).toEqual([0]);
  });
});
