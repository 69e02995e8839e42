// Same-origin proxy paths of a browser page: one family per outside service under
// "/api/<family>", forwarded to that service with the family prefix taken off.
import { readFileSync } from 'node:fs';

const services = JSON.parse(readFileSync(new URL('../service-addresses.json', import.meta.url), 'utf8'));

// family → [service, path prefix on that service]. Tables keyed by a path segment have no
// prototype, so "/api/__proto__/…" or "/api/constructor/…" names no family.
const families = Object.assign(Object.create(null), {
  imo: ['imoXml', ''],
  'imo-weather': ['imoApi', '/weather'],
  'imo-quakes': ['imoApi', '/quakes'],
  'imo-volcano': ['imoApi', '/epos'],
  'aurora-noaa': ['noaaSwpc', ''],
  'aurora-weather': ['openMeteo', ''],
  vegagerdin: ['roadMaps', ''],
  'vegagerdin-weather': ['roadTraffic', ''],
  ust: ['environmentAgency', ''],
  valhalla: ['valhalla', ''],
});

export const proxyFamilies = Object.keys(families);

/** Every service's base address: its own FRERIN_*_BASE setting, else `serviceBase`, else the default. */
export function resolveServiceAddresses(env = process.env, serviceBase = env.FRERIN_SERVICE_BASE) {
  const addresses = {};
  for (const [key, service] of Object.entries(services)) {
    addresses[key] = (env[service.env] || serviceBase || service.default).replace(/\/+$/, '');
  }
  return addresses;
}

/**
 * Targets per family. FRERIN_PROXY_<FAMILY> (upper case, "-" as "_") sets one
 * family's full target; otherwise the service address (its own FRERIN_*_BASE
 * setting, or `serviceBase` for all of them) plus the family's path prefix.
 */
export function resolveProxyTable(env = process.env, serviceBase = env.FRERIN_SERVICE_BASE) {
  const table = Object.create(null);
  const addresses = resolveServiceAddresses(env, serviceBase);
  for (const [family, [service, prefix]] of Object.entries(families)) {
    const own = env[`FRERIN_PROXY_${family.toUpperCase().replace(/-/g, '_')}`];
    table[family] = (own || `${addresses[service]}${prefix}`).replace(/\/+$/, '');
  }
  return table;
}

/**
 * The target address for a request path under "/api/", or null when no family matches or
 * the path, once normalised ("..", "%2e%2e", "\\"), leaves the family's target prefix or
 * holds an encoded slash.
 */
export function proxyTarget(table, pathWithQuery) {
  const match = /^\/api\/([^/?#]+)(.*)$/s.exec(pathWithQuery);
  if (!match || !Object.hasOwn(table, match[1])) return null;
  const base = table[match[1]];
  let root;
  let target;
  try {
    root = new URL(base);
    target = new URL(base + match[2]);
  } catch {
    return null;
  }
  const prefix = root.pathname.replace(/\/+$/, '');
  const inside = target.pathname === prefix || target.pathname.startsWith(`${prefix}/`);
  // An encoded slash is a separator to many servers once they decode it: no real path has one.
  const encodedSeparator = /%2f|%5c/i.test(target.pathname);
  return target.origin === root.origin && inside && !encodedSeparator ? target.href : null;
}

// Headers a service needs that the page's own fetch does not send; the relay
// command of the desktop shell adds the same ones.
const familyHeaders = Object.assign(Object.create(null), {
  'vegagerdin-weather': { 'x-apollo-operation-name': 'WeatherStations' },
});

/** Extra request headers for a path under "/api/" (an empty record for most families). */
export function proxyExtraHeaders(pathWithQuery) {
  const match = /^\/api\/([^/?#]+)/.exec(pathWithQuery);
  return (match && Object.hasOwn(familyHeaders, match[1]) && familyHeaders[match[1]]) || {};
}
