#!/usr/bin/env node
// Local stand-in for every outside service. Each service answers on its real
// paths (one origin serves them all), so the host's base addresses and the page's
// proxy targets can all point here. Tests script it through /__fixture/*.
//
//   node tools/fixture-services/server.mjs [--port N] [--host 127.0.0.1]
//   prints "listening http://127.0.0.1:N" once ready.
//
// Control API (JSON):
//   GET  /__fixture/requests           every request received so far
//   POST /__fixture/reset              forget requests and scripts
//   POST /__fixture/script             {method?, path, query?, params?, status?, headers?, body?,
//                                       bodyBase64?, delayMs?, dribbleMs?, fail?: "reset"|"hang", times?}
//                                      answers the matching request(s) this way instead of the canned payload.
//                                      `query` must equal the whole query text; `params` names single
//                                      parameters: a text must equal the parameter's value, true asks only
//                                      that it is present, false that it is absent (so the several users of
//                                      one path, e.g. "/v1/forecast", can be scripted apart).
//   POST /__fixture/delay              {ms}: every canned answer waits that long, until the next reset.
//   POST /__fixture/clock              {now, running?}: the canned answers are built for `now` (ISO text or
//                                      epoch ms) instead of the machine's clock: held there, or with
//                                      running: true going on from it with real time; {now: null}, and
//                                      every reset, go back to the machine's clock. A page whose clock a
//                                      test fixes is answered for its own time, not the hour of the run.
import { readdir } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dirname, join } from 'node:path';
import { listenWithHandler } from '../http-listen.mjs';

const here = dirname(fileURLToPath(import.meta.url));

export async function loadRoutes() {
  const dir = join(here, 'payloads');
  const files = (await readdir(dir)).filter((name) => name.endsWith('.mjs')).sort();
  const routes = [];
  for (const file of files) {
    const module = await import(pathToFileURL(join(dir, file)).href);
    for (const route of module.routes ?? []) routes.push({ ...route, source: file });
  }
  return routes;
}

function matches(route, method, pathname) {
  if ((route.method ?? 'GET') !== method) return false;
  if (typeof route.path === 'string') return route.path === pathname;
  return route.path.test(pathname);
}

function paramsMatch(params, searchParams) {
  if (params === undefined || params === null) return true;
  return Object.entries(params).every(([name, expected]) => {
    if (expected === true) return searchParams.has(name);
    if (expected === false) return !searchParams.has(name);
    return searchParams.get(name) === String(expected);
  });
}

function corsHeaders(request) {
  return {
    'access-control-allow-origin': request.headers.origin ?? '*',
    'access-control-allow-headers': request.headers['access-control-request-headers'] ?? '*',
    'access-control-allow-methods': 'GET, POST, OPTIONS',
    'access-control-expose-headers': '*',
  };
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startFixtureServer({ port = 0, host = '127.0.0.1' } = {}) {
  const routes = await loadRoutes();
  let requests = [];
  let scripts = [];
  let cannedDelayMs = 0;
  /** null: the machine's clock; else the instant set and, when running, the real moment it was set. */
  let clock = null;
  const now = () => {
    if (clock === null) return new Date();
    return new Date(clock.at + (clock.running ? Date.now() - clock.setAt : 0));
  };

  const handle = async (request, response) => {
    const url = new URL(request.url ?? '/', `http://${host}`);
    const body = await readBody(request);

    if (url.pathname.startsWith('/__fixture/')) {
      response.setHeader('content-type', 'application/json');
      if (url.pathname === '/__fixture/requests') return response.end(JSON.stringify(requests));
      if (url.pathname === '/__fixture/reset') {
        requests = [];
        scripts = [];
        cannedDelayMs = 0;
        clock = null;
        return response.end('{"ok":true}');
      }
      if (url.pathname === '/__fixture/script' && request.method === 'POST') {
        try {
          scripts.push(JSON.parse(body.toString('utf8')));
          return response.end('{"ok":true}');
        } catch (error) {
          response.statusCode = 400;
          return response.end(JSON.stringify({ error: `Invalid script: ${error.message}` }));
        }
      }
      if (url.pathname === '/__fixture/delay' && request.method === 'POST') {
        let ms = Number.NaN;
        try {
          ms = Number(JSON.parse(body.toString('utf8')).ms);
        } catch {
          // answered below
        }
        if (!Number.isFinite(ms) || ms < 0) {
          response.statusCode = 400;
          return response.end('{"error":"delay needs ms, a number of at least 0"}');
        }
        cannedDelayMs = ms;
        return response.end('{"ok":true}');
      }
      if (url.pathname === '/__fixture/clock' && request.method === 'POST') {
        let setting = null;
        try {
          setting = JSON.parse(body.toString('utf8'));
        } catch {
          // answered below
        }
        const given = setting?.now;
        const at = typeof given === 'number' ? given : typeof given === 'string' ? Date.parse(given) : Number.NaN;
        if (given === null) clock = null;
        else if (Number.isFinite(at)) clock = { at, running: setting.running === true, setAt: Date.now() };
        else {
          response.statusCode = 400;
          return response.end('{"error":"clock needs now: an ISO time, epoch milliseconds or null"}');
        }
        return response.end(JSON.stringify({ ok: true, now: now().toISOString() }));
      }
      response.statusCode = 404;
      return response.end('{"error":"Unknown fixture control path"}');
    }

    if (request.method === 'OPTIONS') {
      response.writeHead(204, corsHeaders(request));
      return response.end();
    }

    requests.push({
      method: request.method,
      path: url.pathname,
      query: url.search.replace(/^\?/, ''),
      headers: request.headers,
      httpVersion: request.httpVersion,
      body: body.length > 0 ? body.toString('utf8') : undefined,
      at: new Date().toISOString(),
    });

    const scriptIndex = scripts.findIndex(
      (script) =>
        (script.method ?? request.method) === request.method &&
        script.path === url.pathname &&
        (script.query === undefined || script.query === url.search.replace(/^\?/, '')) &&
        paramsMatch(script.params, url.searchParams),
    );
    let answer;
    if (scriptIndex >= 0) {
      const script = scripts[scriptIndex];
      if (script.times !== undefined) {
        script.times -= 1;
        if (script.times <= 0) scripts.splice(scriptIndex, 1);
      }
      answer = script;
    } else {
      const route = routes.find((candidate) => matches(candidate, request.method, url.pathname));
      if (!route) {
        answer = { status: 404, headers: { 'content-type': 'text/plain' }, body: `No fixture for ${request.method} ${url.pathname}` };
      } else {
        answer = await route.handler({ method: request.method, url, headers: request.headers, body, now: now() });
        if (cannedDelayMs > 0) answer = { ...answer, delayMs: (answer.delayMs ?? 0) + cannedDelayMs };
      }
    }

    if (answer.delayMs) await sleep(answer.delayMs);
    if (answer.fail === 'reset') return request.socket.destroy();
    if (answer.fail === 'hang') return; // never answers; the client's time-out ends it

    const payload = answer.bodyBase64 !== undefined ? Buffer.from(answer.bodyBase64, 'base64') : Buffer.from(answer.body ?? '', 'utf8');
    response.writeHead(answer.status ?? 200, { ...corsHeaders(request), ...(answer.headers ?? {}) });
    if (answer.dribbleMs) {
      for (const byte of payload) {
        if (response.destroyed) return;
        response.write(Buffer.from([byte]));
        await sleep(answer.dribbleMs);
      }
      return response.end();
    }
    response.end(payload);
  };
  const server = await listenWithHandler(handle, port, host);
  const address = server.address();
  const origin = `http://${host}:${address.port}`;
  // Scripted hangs never answer: drop every connection so closing never waits on one.
  const close = () =>
    new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
  return { server, origin, close };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const index = args.indexOf(name);
    return index >= 0 ? args[index + 1] : fallback;
  };
  const { origin } = await startFixtureServer({ port: Number(option('--port', '0')), host: option('--host', '127.0.0.1') });
  console.log(`listening ${origin}`);
}
