// Guarded access to stored preferences: an unreadable store reads as "no value"
// and a failed write is ignored, so a choice still applies for the page.
export function readStoredValue(key: string, storage: () => Storage | undefined = defaultStorage): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStoredValue(key: string, value: string, storage: () => Storage | undefined = defaultStorage): boolean {
  try {
    const target = storage();
    if (!target) return false;
    target.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function defaultStorage(): Storage | undefined {
  return typeof window === 'undefined' ? undefined : window.localStorage;
}
