import { afterEach, describe, expect, it, vi } from 'vitest';
import shellContract from '../../foundation/shell-contract.json';
import { createImoWeatherObservationTransport, hourlyObservationQuery } from './national-summary-providers';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('IMO observation transport bounds', () => {
  it('takes a relay answer of 2 MiB and refuses one byte more, naming the service', async () => {
    let body = ' '.repeat(2 * 1024 * 1024);
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal(shellContract.shellFlag, true);
    vi.stubGlobal(shellContract.bridgeObject, { invoke: async () => ({ status: 200, content_type: 'application/json', body }) });
    const transport = createImoWeatherObservationTransport();
    await expect(transport.getHourlyObservations(hourlyObservationQuery('2026-12-17'))).resolves.toMatchObject({ status: 200 });
    body += ' ';
    await expect(transport.getHourlyObservations(hourlyObservationQuery('2026-12-17'))).rejects.toThrow('IMO observation response is larger than the 2 MiB limit.');
  });
});
