// The page server's proxy paths against a stand-in service on 127.0.0.1: answers stream
// through as they come, no answer grows the server past its body limit (counted after
// unpacking), a service that never answers ends at the upstream time-out, a client that
// goes ends the service request, and no path reaches past its family's target.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { proxyTarget, resolveProxyTable } from '../../tools/page-server/proxy-table.mjs';
import { startPageServer } from '../../tools/page-server/serve.mjs';

type Handler = (request: IncomingMessage, response: ServerResponse) => void;

interface Seen {
  url: string;
  /** Resolves once the proxy has ended its request (answered, or cut). */
  closed: Promise<void>;
}

const bodyLimitBytes = 1024 * 1024;
let answer: Handler = (_request, response) => response.end();
const seen: Seen[] = [];
let service: Server;
let page: { origin: string; close: () => Promise<void> };
let dist: string;
let serviceOrigin: string;

beforeAll(async () => {
  service = createServer((request, response) => {
    seen.push({ url: request.url ?? '', closed: new Promise((closed) => response.on('close', () => closed())) });
    answer(request, response);
  });
  await new Promise<void>((listening) => service.listen(0, '127.0.0.1', listening));
  dist = mkdtempSync(join(tmpdir(), 'page-server-'));
  writeFileSync(join(dist, 'index.html'), '<!doctype html><title>page</title>');
  serviceOrigin = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
  page = await startPageServer({ port: 0, dist, env: {}, serviceBase: serviceOrigin, upstreamTimeoutMs: 500, bodyLimitBytes });
});

afterAll(async () => {
  await page.close();
  service.closeAllConnections();
  await new Promise((closed) => service.close(closed));
  rmSync(dist, { recursive: true, force: true });
});

/** Everything the client receives, and whether the body ended whole. */
async function readAll(response: Response): Promise<{ bytes: number; whole: boolean }> {
  const reader = response.body!.getReader();
  let bytes = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return { bytes, whole: true };
      bytes += value.byteLength;
    }
  } catch {
    return { bytes, whole: false };
  }
}

describe('page server proxy', () => {
  it('streams the answer through as it comes', async () => {
    let finish!: () => void;
    const finished = new Promise<void>((release) => (finish = release));
    answer = (_request, response) => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.write('[1,');
      void finished.then(() => response.end('2]'));
    };
    const reply = await fetch(`${page.origin}/api/imo-quakes/events`);
    const reader = reply.body!.getReader();
    // The first part arrives while the service has not finished its answer.
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('[1,');
    finish();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('2]');
    expect((await reader.read()).done).toBe(true);
  });

  it.each([
    // A few kilobytes that unpack to 64 MiB, and a stream that never ends.
    ['a gzip bomb', { 'content-encoding': 'gzip' }, gzipSync(Buffer.alloc(64 * 1024 * 1024))],
    ['a brotli bomb', { 'content-encoding': 'br' }, brotliCompressSync(Buffer.alloc(64 * 1024 * 1024))],
    ['an endless stream', {}, null],
  ])('cuts %s at the body limit counted after unpacking, and ends the service request', async (_name, headers, packed) => {
    answer = (_request, response) => {
      response.writeHead(200, { 'content-type': 'application/json', ...headers });
      if (packed !== null) return void response.end(packed);
      const chunk = Buffer.alloc(64 * 1024, 0x20);
      const more = () => {
        while (!response.destroyed && response.write(chunk));
        if (!response.destroyed) response.once('drain', more);
      };
      more();
    };
    const before = seen.length;
    const received = await readAll(await fetch(`${page.origin}/api/aurora-weather/v1/forecast`));
    expect(received.whole).toBe(false);
    expect(received.bytes).toBeLessThanOrEqual(bodyLimitBytes);
    await seen[before]!.closed;
  });

  it('answers 504 when the service never answers, and ends the service request', async () => {
    answer = () => undefined;
    const before = seen.length;
    const reply = await fetch(`${page.origin}/api/vegagerdin/arcgis/rest/services/data/vegakerfi/MapServer/6/query`);
    expect([reply.status, await reply.text()]).toEqual([504, `Proxy request to ${serviceOrigin} timed out after 0.5 seconds.`]);
    await seen[before]!.closed;
  });

  it('ends the service request when the client goes', async () => {
    answer = (_request, response) => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.write('[');
    };
    const before = seen.length;
    const client = new AbortController();
    const reply = await fetch(`${page.origin}/api/vegagerdin-weather/graphql`, { signal: client.signal });
    await reply.body!.getReader().read();
    client.abort();
    await seen[before]!.closed;
  });

  it('passes the bytes and the Content-Type on unchanged, so the page decodes by the declared charset', async () => {
    const latin1 = Buffer.from('<W>Léttskýjað</W>', 'latin1');
    answer = (_request, response) => {
      response.writeHead(200, { 'content-type': 'text/xml; charset=ISO-8859-1' });
      response.end(latin1);
    };
    const reply = await fetch(`${page.origin}/api/imo/?op_w=xml&ids=1`);
    expect(reply.headers.get('content-type')).toBe('text/xml; charset=ISO-8859-1');
    expect(Buffer.from(await reply.arrayBuffer()).equals(latin1)).toBe(true);
  });

  it('refuses a request body past its limit', async () => {
    answer = (_request, response) => response.end('{}');
    const reply = await fetch(`${page.origin}/api/valhalla/route`, { method: 'POST', body: 'x'.repeat(2 * 1024 * 1024) });
    expect(reply.status).toBe(413);
  });

  it.each(['/api/__proto__/x', '/api/constructor/x', '/api/imo-quakes/../weather/observations', '/api/imo-quakes/%2e%2e/weather/observations'])(
    '%s reaches no service',
    async (path) => {
      const before = seen.length;
      expect((await fetch(`${page.origin}${path}`)).status).toBe(404);
      expect(seen.length).toBe(before);
    },
  );
});

describe('proxy targets', () => {
  const table = resolveProxyTable({}, 'https://api.test');
  it.each([
    ['/api/imo-quakes/events?x=1', 'https://api.test/quakes/events?x=1'],
    ['/api/imo-quakes/events/../events', 'https://api.test/quakes/events'],
    ['/api/imo-volcano/volcano/general-information/volcanoes-status', 'https://api.test/epos/volcano/general-information/volcanoes-status'],
    // A family whose target is a whole host stays on that host.
    ['/api/vegagerdin/../../x', 'https://api.test/x'],
    ['/api/__proto__/x', null],
    ['/api/constructor/x', null],
    ['/api/hasOwnProperty', null],
    ['/api/imo-quakes/../weather/x', null],
    ['/api/imo-quakes/events/../../weather/x', null],
    ['/api/imo-quakes/%2E%2e/weather/x', null],
    ['/api/imo-quakes/events\\..\\..\\weather', null],
    ['/api/imo-quakes/..%2fweather', null],
    ['/api/imo-quakes-x/events', null],
  ])('%s → %s', (path, target) => {
    expect(proxyTarget(table, path)).toBe(target);
  });
});
