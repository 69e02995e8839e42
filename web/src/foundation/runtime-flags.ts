// Decided once when the script loads: which build this is and whether the
// developer tools are on.
import { buildSettings } from './build-settings';

export interface RuntimeFlags {
  profile: string;
  developerTools: boolean;
  testerBuild: boolean;
}

export const buildProfile: string = buildSettings.profile;

export function resolveRuntimeFlags(query: string = currentQuery(), profile: string = buildProfile): RuntimeFlags {
  const developer = new URLSearchParams(query).get('developer');
  return {
    profile,
    developerTools: profile === 'development' || (profile === 'tester' && developer === '1'),
    testerBuild: profile === 'tester',
  };
}

function currentQuery(): string {
  return typeof window === 'undefined' ? '' : window.location.search;
}

export const runtimeFlags: RuntimeFlags = resolveRuntimeFlags();
