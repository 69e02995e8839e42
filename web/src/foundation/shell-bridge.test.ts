import { afterEach, describe, expect, it, vi } from 'vitest';
import shellContract from './shell-contract.json';
import { describeFailure, invokeShellCommand, isNativeShell } from './shell-bridge';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('shell bridge', () => {
  it('reads the in-shell flag anew on every call', () => {
    expect(isNativeShell()).toBe(false);
    vi.stubGlobal(shellContract.shellFlag, true);
    expect(isNativeShell()).toBe(true);
    vi.stubGlobal(shellContract.shellFlag, 0);
    expect(isNativeShell()).toBe(false);
  });

  it('hands the name and arguments to the bridge and returns its promise unchanged', async () => {
    const answer = { status: 200, content_type: 'text/xml', body: '<x/>' };
    const invoke = vi.fn(() => Promise.resolve(answer));
    vi.stubGlobal(shellContract.bridgeObject, { invoke });
    await expect(invokeShellCommand('fetch_imo_xml', { query: 'ids=1' })).resolves.toBe(answer);
    await invokeShellCommand('fetch_imo_xml');
    expect(invoke.mock.calls).toEqual([
      ['fetch_imo_xml', { query: 'ids=1' }],
      ['fetch_imo_xml', {}],
    ]);
  });

  it('passes a command rejection through as the plain message text', async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the host rejects with plain text
    vi.stubGlobal(shellContract.bridgeObject, { invoke: () => Promise.reject('Invalid IMO query.') });
    await expect(invokeShellCommand('fetch_imo_xml', { query: '#' })).rejects.toBe('Invalid IMO query.');
  });

  it('rejects with a clear error when there is no bridge', async () => {
    await expect(invokeShellCommand('fetch_imo_xml')).rejects.toThrow('Desktop shell bridge is not available for command fetch_imo_xml.');
  });

  it.each([
    [new Error('boom'), 'boom'],
    [new DOMException('Aborted', 'AbortError'), 'Aborted'],
    ['IMO request failed: timeout', 'IMO request failed: timeout'],
    [42, '42'],
  ])('describes the failure %o as %s', (failure, text) => {
    expect(describeFailure(failure)).toBe(text);
  });
});
