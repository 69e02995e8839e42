// Build settings that reach the page. Every outside service address is a setting
// with the real service as its default; FRERIN_SERVICE_BASE points all of them at
// one origin (the local fixture services in tests).
import { execSync } from 'node:child_process';

export type BuildProfile = 'development' | 'tester' | 'production';

export interface ServiceAddresses {
  imoXml: string;
  imoApi: string;
  openMeteo: string;
  openMeteoAirQuality: string;
  noaaSwpc: string;
  roadMaps: string;
  roadTraffic: string;
  environmentAgency: string;
  valhalla: string;
}

export interface BuildSettings {
  profile: string;
  commit: string;
  branch: string;
  buildNumber: string;
  services: ServiceAddresses;
}

const realServices: ServiceAddresses = {
  imoXml: 'https://xmlweather.vedur.is',
  imoApi: 'https://api.vedur.is',
  openMeteo: 'https://api.open-meteo.com',
  openMeteoAirQuality: 'https://air-quality-api.open-meteo.com',
  noaaSwpc: 'https://services.swpc.noaa.gov',
  roadMaps: 'https://gis.vegagerdin.is',
  roadTraffic: 'https://umferdin.is',
  environmentAgency: 'https://api.ust.is',
  valhalla: 'https://valhalla1.openstreetmap.de',
};

const serviceEnv: Record<keyof ServiceAddresses, string> = {
  imoXml: 'FRERIN_IMO_XML_BASE',
  imoApi: 'FRERIN_IMO_API_BASE',
  openMeteo: 'FRERIN_OPEN_METEO_BASE',
  openMeteoAirQuality: 'FRERIN_OPEN_METEO_AIR_QUALITY_BASE',
  noaaSwpc: 'FRERIN_NOAA_SWPC_BASE',
  roadMaps: 'FRERIN_ROAD_MAPS_BASE',
  roadTraffic: 'FRERIN_ROAD_TRAFFIC_BASE',
  environmentAgency: 'FRERIN_ENVIRONMENT_AGENCY_BASE',
  valhalla: 'FRERIN_VALHALLA_BASE',
};

function git(args: string): string {
  try {
    return execSync(`git ${args}`, { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
  } catch {
    return '';
  }
}

function stripSlash(value: string): string {
  return value.replace(/\/+$/, '');
}

export function resolveBuildSettings(env: NodeJS.ProcessEnv = process.env): BuildSettings {
  const shared = env.FRERIN_SERVICE_BASE ? stripSlash(env.FRERIN_SERVICE_BASE) : undefined;
  const services = { ...realServices };
  for (const key of Object.keys(services) as (keyof ServiceAddresses)[]) {
    const own = env[serviceEnv[key]];
    if (own) services[key] = stripSlash(own);
    else if (shared) services[key] = shared;
  }
  return {
    profile: env.FRERIN_BUILD_PROFILE ?? 'tester',
    commit: env.FRERIN_COMMIT ?? git('rev-parse --short HEAD'),
    branch: env.FRERIN_BRANCH ?? git('rev-parse --abbrev-ref HEAD'),
    buildNumber: env.FRERIN_BUILD_NUMBER ?? '',
    services,
  };
}
