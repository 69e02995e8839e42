// Test support: in-memory and failing stand-ins for localStorage.
export function memoryStorage(initial: Record<string, string> = {}): Storage {
  const values = new Map(Object.entries(initial));
  return {
    get length() {
      return values.size;
    },
    clear: () => values.clear(),
    getItem: (key) => values.get(key) ?? null,
    key: (index) => [...values.keys()][index] ?? null,
    removeItem: (key) => void values.delete(key),
    setItem: (key, value) => void values.set(key, String(value)),
  };
}

/** A store whose every read and write throws, as a locked-down or full one does. */
export function throwingStorage(): Storage {
  const storage = memoryStorage();
  storage.getItem = () => {
    throw new DOMException('denied', 'SecurityError');
  };
  storage.setItem = () => {
    throw new DOMException('full', 'QuotaExceededError');
  };
  return storage;
}
