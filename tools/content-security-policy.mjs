// The page's Content-Security-Policy, built from the same service addresses the page
// is built with: scripts from the page's own origin only (no inline script, no eval),
// no frames or plug-ins, and connections only to the origins the page calls itself.
// The desktop window gets it as a <meta> element in the built index.html; a browser
// page served by tools/page-server also as a header, which narrows connect-src further
// (a document obeys every policy it is given).

/**
 * The services the page fetches itself rather than through a relay command or a proxy
 * path ("/api/…", the page's own origin), by where it runs. Add a service here when the
 * page starts calling it directly.
 */
export const directServices = Object.freeze({
  // Open-Meteo forecast and air quality, and the IMO API's CAP alert list.
  browser: Object.freeze(['openMeteo', 'openMeteoAirQuality', 'imoApi']),
  // The same, the routing service and the Environment Agency's air-quality stations, which a
  // browser page reaches at "/api/valhalla" and "/api/ust".
  desktop: Object.freeze(['openMeteo', 'openMeteoAirQuality', 'imoApi', 'valhalla', 'environmentAgency']),
});

function originOf(address) {
  const url = new URL(address);
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`Not a web address: ${address}`);
  return url.origin;
}

/** Any loopback port: where a page that takes its service origin at run time may connect. */
export const runTimeLoopbackSource = 'http://127.0.0.1:*';

/**
 * The policy text for `runtime` ("desktop" or "browser"), given the service addresses
 * (the `services` of the build settings: service key → base address). `runTimeServiceOrigin`:
 * the page may be given a loopback origin for its services when it starts (test builds only).
 */
export function contentSecurityPolicy(services, runtime, { runTimeServiceOrigin = false } = {}) {
  const keys = directServices[runtime];
  if (!keys) throw new Error(`Unknown runtime: ${runtime}`);
  const origins = [];
  for (const key of keys) {
    if (typeof services[key] !== 'string') throw new Error(`No address for the service "${key}"`);
    const origin = originOf(services[key]);
    // Any loopback origin the build names is inside the run-time source below.
    if (runTimeServiceOrigin && origin.startsWith('http://127.0.0.1:')) continue;
    if (!origins.includes(origin)) origins.push(origin);
  }
  if (runTimeServiceOrigin) origins.push(runTimeLoopbackSource);
  return [
    "script-src 'self'",
    `connect-src 'self' ${origins.join(' ')}`,
    "frame-src 'none'",
    "object-src 'none'",
  ].join('; ');
}

/** The <meta> element that carries `policy` (the first element of the document's head). */
export function policyMetaElement(policy) {
  return `<meta http-equiv="Content-Security-Policy" content="${policy.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}" />`;
}
