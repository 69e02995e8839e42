// Test support: the desktop shell's bridge stubbed on the global object, its relay
// commands answered by `invoke`; the returned spy records every call. Tests undo it
// with vi.unstubAllGlobals.
import { vi } from 'vitest';
import shellContract from '../foundation/shell-contract.json';

export function inShell(invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  vi.stubGlobal('window', globalThis);
  vi.stubGlobal(shellContract.shellFlag, true);
  vi.stubGlobal(shellContract.bridgeObject, { invoke: spy });
  return spy;
}
