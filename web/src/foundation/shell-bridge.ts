// Page side of the desktop shell's command bridge. The shell puts the bridge
// object and the in-shell flag on the global object before any page script runs;
// their names are shared with the host through shell-contract.json.
import shellContract from './shell-contract.json';

/** The answer of a relay command, as the native host sends it. */
export interface CommandResponse {
  status: number;
  content_type: string | null;
  body: string;
}

export type ShellCommandArgs = Record<string, unknown>;

interface ShellBridge {
  invoke(name: string, args: ShellCommandArgs): Promise<unknown>;
}

function globalRecord(): Record<string, unknown> {
  return globalThis;
}

/** True inside the desktop shell; read anew on every call. */
export function isNativeShell(): boolean {
  return Boolean(globalRecord()[shellContract.shellFlag]);
}

/**
 * Invokes a native command and hands back the bridge's promise unchanged: a relay
 * command resolves with a `CommandResponse` and rejects with its message text.
 * No time-out and no cancelling: a late answer can only be ignored by the caller.
 */
export function invokeShellCommand<T = unknown>(name: string, args: ShellCommandArgs = {}): Promise<T> {
  const bridge = globalRecord()[shellContract.bridgeObject] as Partial<ShellBridge> | null | undefined;
  if (bridge == null || typeof bridge.invoke !== 'function') {
    return Promise.reject(new Error(`Desktop shell bridge is not available for command ${name}.`));
  }
  return bridge.invoke(name, args) as Promise<T>;
}

/** The message of an error object, otherwise the failure value itself as text. */
export function describeFailure(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}
