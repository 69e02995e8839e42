// Build settings that reach the page. Every outside service address is a setting
// with the real service as its default; FRERIN_SERVICE_BASE points all of them at
// one origin (the local fixture services in tests).
import { execSync } from 'node:child_process';
import addresses from './tools/service-addresses.json' with { type: 'json' };

export type BuildProfile = 'development' | 'tester' | 'production';

export interface ServiceAddresses {
  imoXml: string;
  imoApi: string;
  /** The IMO's public web site, where the hazard cards' links lead. */
  imoWeb: string;
  openMeteo: string;
  openMeteoAirQuality: string;
  noaaSwpc: string;
  roadMaps: string;
  roadTraffic: string;
  /** The road administration's public traffic site, the journey panel's link (not fetched). */
  roadTrafficSite: string;
  environmentAgency: string;
  valhalla: string;
}

export interface BuildSettings {
  profile: string;
  commit: string;
  branch: string;
  buildNumber: string;
  services: ServiceAddresses;
  /** How long the page waits for any one of its own requests before treating it as failed. */
  requestTimeoutMs: number;
  /** A lower bound on every body the page reads (bytes), or null for each kind's own limit. */
  bodyLimitBytes: number | null;
  /**
   * The desktop tests' page only: every service is on the loopback origin that the test
   * build of the program names when the page starts (see foundation/build-settings.ts).
   */
  runTimeServiceOrigin: boolean;
}

export const defaultRequestTimeoutMs = 8000;

function requestTimeout(text: string | undefined): number {
  const value = Number(text);
  return text !== undefined && text.trim() !== '' && Number.isInteger(value) && value > 0 ? value : defaultRequestTimeoutMs;
}

function bodyLimit(text: string | undefined): number | null {
  const value = Number(text);
  return text !== undefined && text.trim() !== '' && Number.isInteger(value) && value > 0 ? value : null;
}

const serviceTable = addresses as Record<keyof ServiceAddresses, { env: string; default: string }>;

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
  const services = {} as ServiceAddresses;
  for (const key of Object.keys(serviceTable) as (keyof ServiceAddresses)[]) {
    const own = env[serviceTable[key].env];
    services[key] = own ? stripSlash(own) : (shared ?? serviceTable[key].default);
  }
  const profile = env.FRERIN_BUILD_PROFILE ?? 'tester';
  const runTimeServiceOrigin = env.FRERIN_RUN_TIME_SERVICE_ORIGIN === '1';
  if (runTimeServiceOrigin && profile === 'production') throw new Error('FRERIN_RUN_TIME_SERVICE_ORIGIN is for test builds only');
  return {
    profile,
    commit: env.FRERIN_COMMIT ?? git('rev-parse --short HEAD'),
    branch: env.FRERIN_BRANCH ?? git('rev-parse --abbrev-ref HEAD'),
    buildNumber: env.FRERIN_BUILD_NUMBER ?? '',
    services,
    requestTimeoutMs: requestTimeout(env.FRERIN_REQUEST_TIMEOUT_MS),
    bodyLimitBytes: bodyLimit(env.FRERIN_BODY_LIMIT_BYTES),
    runTimeServiceOrigin,
  };
}
