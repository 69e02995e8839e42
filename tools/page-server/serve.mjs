#!/usr/bin/env node
// Serves the built page (dist/) on 127.0.0.1 with the same-origin proxy paths.
//   node tools/page-server/serve.mjs [--port 4173] [--dist dist] [--service-base ORIGIN]
// prints "serving http://127.0.0.1:N" once ready.
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { contentSecurityPolicy } from '../content-security-policy.mjs';
import { listenWithHandler } from '../http-listen.mjs';
import { proxyExtraHeaders, proxyTarget, resolveProxyTable, resolveServiceAddresses } from './proxy-table.mjs';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.webp': 'image/webp',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.ico': 'image/x-icon',
};

// Request headers worth passing on to a service; hop-by-hop and browser-only ones stay here.
const forwardedHeaders = ['accept', 'content-type', 'x-vi-api-version', 'x-apollo-operation-name', 'accept-language'];

/** The largest answer passed on (32 MiB, as the desktop relay reads), counted after unpacking. */
export const proxyBodyLimitBytes = 32 * 1024 * 1024;
/** The whole exchange with a service, from connecting to the body's last byte. */
export const proxyUpstreamTimeoutMs = 20_000;
// The page only ever posts a routing request of a few hundred bytes.
const requestBodyLimitBytes = 1024 * 1024;

class RequestBodyTooLarge extends Error {}

async function readRequestBody(request) {
  const chunks = [];
  let received = 0;
  for await (const chunk of request) {
    received += chunk.length;
    if (received > requestBodyLimitBytes) throw new RequestBodyTooLarge();
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

/** Resolves once the response can take more, or once the client has gone. */
function drained(response) {
  return new Promise((resolveDrain) => {
    const done = () => {
      response.off('drain', done);
      response.off('close', done);
      resolveDrain();
    };
    response.on('drain', done);
    response.on('close', done);
  });
}

function plain(response, status, text, extra = {}) {
  response.writeHead(status, { 'content-type': 'text/plain; charset=utf-8', 'cache-control': 'no-store', ...extra });
  response.end(text);
}

/**
 * Forwards one request and streams the answer back as it comes, unpacked (the client
 * gets no Content-Encoding), holding at most a chunk at a time. The exchange ends at the
 * upstream time-out, past the body limit, or as soon as the client goes.
 */
async function proxy(request, response, target, { upstreamTimeoutMs, bodyLimitBytes }) {
  const origin = new URL(target).origin;
  const headers = {};
  for (const name of forwardedHeaders) {
    const value = request.headers[name];
    if (typeof value === 'string') headers[name] = value;
  }
  Object.assign(headers, proxyExtraHeaders(request.url ?? '/'));
  const method = request.method ?? 'GET';
  const upstream = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    upstream.abort();
  }, upstreamTimeoutMs);
  // A page that gives up (an abort, a closed tab) ends the service request too.
  const onClose = () => {
    if (!response.writableFinished) upstream.abort();
  };
  response.on('close', onClose);
  try {
    const body = method === 'GET' || method === 'HEAD' ? undefined : await readRequestBody(request);
    const answer = await fetch(target, { method, headers, body, redirect: 'follow', signal: upstream.signal });
    const outgoing = { 'cache-control': 'no-store' };
    const type = answer.headers.get('content-type');
    if (type !== null) outgoing['content-type'] = type;
    response.writeHead(answer.status, outgoing);
    let received = 0;
    const reader = answer.body?.getReader();
    for (;;) {
      const next = reader ? await reader.read() : { done: true };
      if (next.done) break;
      const chunk = next.value;
      received += chunk.byteLength;
      if (received > bodyLimitBytes) {
        // The status is gone already: a cut connection is the one way left to say the body is not whole.
        upstream.abort();
        response.destroy();
        return;
      }
      if (!response.write(chunk)) await drained(response);
      if (response.destroyed) return;
    }
    response.end();
  } catch (error) {
    if (response.destroyed || (upstream.signal.aborted && !timedOut)) return;
    if (response.headersSent) return void response.destroy();
    // The rest of the body is still on its way: the connection cannot carry another request.
    if (error instanceof RequestBodyTooLarge) return plain(response, 413, 'Request body too large', { connection: 'close' });
    if (timedOut) return plain(response, 504, `Proxy request to ${origin} timed out after ${upstreamTimeoutMs / 1000} seconds.`);
    plain(response, 502, `Proxy request to ${origin} failed: ${error.cause?.message ?? error.message}`);
  } finally {
    clearTimeout(timer);
    response.off('close', onClose);
    // Whatever is left of the service's answer is not wanted.
    upstream.abort();
  }
}

/**
 * @param {{ port?: number, host?: string, dist?: string, env?: NodeJS.ProcessEnv, serviceBase?: string,
 *   upstreamTimeoutMs?: number, bodyLimitBytes?: number }} [options]
 */
export async function startPageServer({
  port = 4173,
  host = '127.0.0.1',
  dist = 'dist',
  env = process.env,
  serviceBase,
  upstreamTimeoutMs = proxyUpstreamTimeoutMs,
  bodyLimitBytes = proxyBodyLimitBytes,
} = {}) {
  const root = resolve(dist);
  const table = resolveProxyTable(env, serviceBase ?? env.FRERIN_SERVICE_BASE);
  // A browser page reaches most services through the proxy paths, so its policy is narrower
  // than the one the build puts in the page for the desktop window.
  const policy = contentSecurityPolicy(resolveServiceAddresses(env, serviceBase ?? env.FRERIN_SERVICE_BASE), 'browser');
  const index = join(root, 'index.html');
  await stat(index).catch(() => {
    throw new Error(`No built page at ${index}: run "make build" first.`);
  });

  const handle = async (request, response) => {
    const raw = request.url ?? '/';
    const target = proxyTarget(table, raw);
    if (target) return proxy(request, response, target, { upstreamTimeoutMs, bodyLimitBytes });
    if (raw.startsWith('/api/')) return plain(response, 404, 'No proxy target for this path');
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(raw, 'http://page').pathname);
    } catch {
      response.writeHead(400);
      return response.end('Bad path');
    }
    let file = normalize(join(root, pathname));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403);
      return response.end('Forbidden');
    }
    try {
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
    } catch {
      file = index;
    }
    try {
      const bytes = await readFile(file);
      const headers = { 'content-type': contentTypes[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' };
      if (extname(file) === '.html') headers['content-security-policy'] = policy;
      response.writeHead(200, headers);
      response.end(bytes);
    } catch {
      const bytes = await readFile(index);
      response.writeHead(200, { 'content-type': contentTypes['.html'], 'content-security-policy': policy });
      response.end(bytes);
    }
  };
  const server = await listenWithHandler(handle, port, host);
  const origin = `http://${host}:${server.address().port}`;
  return { origin, table, policy, close: () => new Promise((done) => server.close(done)) };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
  };
  const { origin, table } = await startPageServer({
    port: Number(option('--port', '4173')),
    dist: option('--dist', 'dist'),
    serviceBase: option('--service-base', undefined),
  });
  console.log(`serving ${origin}`);
  for (const [family, target] of Object.entries(table)) console.log(`  /api/${family} -> ${target}`);
}
