#!/usr/bin/env node
// Serves the built page (dist/) on 127.0.0.1 with the same-origin proxy paths.
//   node tools/page-server/serve.mjs [--port 4173] [--dist dist] [--service-base ORIGIN]
// prints "serving http://127.0.0.1:N" once ready.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { contentSecurityPolicy } from '../content-security-policy.mjs';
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

async function readRequestBody(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return Buffer.concat(chunks);
}

async function proxy(request, response, target) {
  const headers = {};
  for (const name of forwardedHeaders) {
    const value = request.headers[name];
    if (typeof value === 'string') headers[name] = value;
  }
  Object.assign(headers, proxyExtraHeaders(request.url ?? '/'));
  const method = request.method ?? 'GET';
  const body = method === 'GET' || method === 'HEAD' ? undefined : await readRequestBody(request);
  // A page that gives up (an abort, a closed tab) ends the service request too.
  const upstream = new AbortController();
  response.on('close', () => {
    if (!response.writableFinished) upstream.abort();
  });
  try {
    const answer = await fetch(target, { method, headers, body, redirect: 'follow', signal: upstream.signal });
    const bytes = Buffer.from(await answer.arrayBuffer());
    const outgoing = { 'cache-control': 'no-store' };
    const type = answer.headers.get('content-type');
    if (type !== null) outgoing['content-type'] = type;
    response.writeHead(answer.status, outgoing);
    response.end(bytes);
  } catch (error) {
    if (upstream.signal.aborted) return;
    response.writeHead(502, { 'content-type': 'text/plain; charset=utf-8' });
    response.end(`Proxy request to ${new URL(target).origin} failed: ${error.cause?.message ?? error.message}`);
  }
}

/** @param {{ port?: number, host?: string, dist?: string, env?: NodeJS.ProcessEnv, serviceBase?: string }} [options] */
export async function startPageServer({ port = 4173, host = '127.0.0.1', dist = 'dist', env = process.env, serviceBase } = {}) {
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
    if (target) return proxy(request, response, target);
    if (raw.startsWith('/api/')) {
      response.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' });
      return response.end('Unknown proxy family');
    }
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
  // An answer that throws ends as a 500, never as an unhandled rejection that ends the server.
  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      if (!response.headersSent) response.writeHead(500, { 'content-type': 'text/plain; charset=utf-8' });
      response.end(String(error?.message ?? error));
    });
  });
  await new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolveListen);
  });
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
