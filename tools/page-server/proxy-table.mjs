// Same-origin proxy paths of a browser page: one family per outside service under
// "/api/<family>", forwarded to that service with the family prefix taken off.
import { readFileSync } from 'node:fs';

const services = JSON.parse(readFileSync(new URL('../service-addresses.json', import.meta.url), 'utf8'));

// family → [service, path prefix on that service]
const families = {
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
};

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
  const table = {};
  const addresses = resolveServiceAddresses(env, serviceBase);
  for (const [family, [service, prefix]] of Object.entries(families)) {
    const own = env[`FRERIN_PROXY_${family.toUpperCase().replace(/-/g, '_')}`];
    table[family] = (own || `${addresses[service]}${prefix}`).replace(/\/+$/, '');
  }
  return table;
}

/** The target address for a request path under "/api/", or null when no family matches. */
export function proxyTarget(table, pathWithQuery) {
  const match = /^\/api\/([^/?#]+)(.*)$/s.exec(pathWithQuery);
  if (!match) return null;
  const target = table[match[1]];
  if (!target) return null;
  return target + match[2];
}

// Headers a service needs that the page's own fetch does not send; the relay
// command of the desktop shell adds the same ones.
const familyHeaders = {
  'vegagerdin-weather': { 'x-apollo-operation-name': 'WeatherStations' },
};

/** Extra request headers for a path under "/api/" (an empty record for most families). */
export function proxyExtraHeaders(pathWithQuery) {
  const match = /^\/api\/([^/?#]+)/.exec(pathWithQuery);
  return (match && familyHeaders[match[1]]) || {};
}
