// Values fixed by the build (see build-settings.config.ts at the project root).
import type { BuildSettings, ServiceAddresses } from '../../../build-settings.config.ts';
import shellContract from './shell-contract.json';

export type { BuildSettings, ServiceAddresses };

declare const __FRERIN_BUILD_SETTINGS__: BuildSettings;

const loopbackOrigin = /^http:\/\/127\.0\.0\.1:[1-9][0-9]{0,4}$/;

/**
 * The build's service addresses, or, in a page built to take them at run time, every
 * service on `given`: the loopback origin the desktop program's test build puts on the
 * page before any page script runs. Anything else given is ignored.
 */
export function runTimeServiceAddresses(settings: BuildSettings, given: unknown): ServiceAddresses {
  if (!settings.runTimeServiceOrigin || typeof given !== 'string' || !loopbackOrigin.test(given)) return settings.services;
  const services = { ...settings.services };
  for (const key of Object.keys(services) as (keyof ServiceAddresses)[]) services[key] = given;
  return services;
}

function givenServiceOrigin(): unknown {
  return typeof window === 'undefined' ? undefined : (window as unknown as Record<string, unknown>)[shellContract.testServiceOrigin];
}

export const buildSettings: BuildSettings = {
  ...__FRERIN_BUILD_SETTINGS__,
  services: runTimeServiceAddresses(__FRERIN_BUILD_SETTINGS__, givenServiceOrigin()),
};
export const serviceAddresses: ServiceAddresses = buildSettings.services;
