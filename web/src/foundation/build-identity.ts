// Describes the running build for the developer tools; frozen once created.
import { buildSettings } from './build-settings';
import shellContract from './shell-contract.json';

export interface BuildIdentity {
  readonly version: string;
  readonly commit: string;
  readonly branch: string;
  readonly buildNumber: string;
  readonly profile: string;
  readonly runtime: 'desktop' | 'web';
  readonly platform: 'windows' | 'linux' | 'macos' | 'other';
}

const applicationVersion = '0.1.0';

function settingOr(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? fallback : trimmed;
}

export function detectRuntime(global: object = globalThis): 'desktop' | 'web' {
  return shellContract.bridgeObject in global && (global as Record<string, unknown>)[shellContract.bridgeObject] != null ? 'desktop' : 'web';
}

export function detectPlatform(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): BuildIdentity['platform'] {
  const agent = userAgent.toLowerCase();
  if (agent.includes('windows')) return 'windows';
  if (agent.includes('linux')) return 'linux';
  if (agent.includes('macintosh') || agent.includes('mac os')) return 'macos';
  return 'other';
}

export interface BuildIdentityInput {
  commit?: string;
  branch?: string;
  buildNumber?: string;
  profile?: string;
}

export function createBuildIdentity(input: BuildIdentityInput = buildSettings, global: object = globalThis, userAgent?: string): BuildIdentity {
  return Object.freeze({
    version: applicationVersion,
    commit: settingOr(input.commit, 'local'),
    branch: settingOr(input.branch, 'local'),
    buildNumber: settingOr(input.buildNumber, 'local'),
    profile: settingOr(input.profile, 'production'),
    runtime: detectRuntime(global),
    platform: detectPlatform(userAgent),
  });
}

export const buildIdentity: BuildIdentity = createBuildIdentity();
