import { describe, expect, it } from 'vitest';
import { resolveRuntimeFlags } from './runtime-flags';
import { createBuildIdentity, detectPlatform, detectRuntime } from './build-identity';

describe('resolveRuntimeFlags', () => {
  it.each([
    ['tester', '?developer=1', true],
    ['tester', '?developer=true', false],
    ['tester', '?developer=', false],
    ['tester', '', false],
    ['development', '', true],
    ['development', '?developer=0', true],
    ['production', '?developer=1', false],
  ])('%s build with "%s" → developer tools %s', (profile, query, expected) => {
    const flags = resolveRuntimeFlags(query, profile);
    expect(flags).toEqual({ profile, developerTools: expected, testerBuild: profile === 'tester' });
  });
});

describe('build identity', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36', 'linux'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos'],
    ['', 'other'],
  ])('platform of "%s" is %s', (agent, platform) => {
    expect(detectPlatform(agent)).toBe(platform);
  });

  it('falls back to "local" and "production" for unset or blank settings, and is frozen', () => {
    const identity = createBuildIdentity({ commit: '  ', branch: undefined, buildNumber: ' 42 ', profile: '' }, {}, 'X11; Linux x86_64');
    expect(identity).toEqual({ version: '0.1.0', commit: 'local', branch: 'local', buildNumber: '42', profile: 'production', runtime: 'web', platform: 'linux' });
    expect(Object.isFrozen(identity)).toBe(true);
  });

  it('is "desktop" only when the shell bridge object is present', () => {
    expect(detectRuntime({ __frerinShell: { invoke: () => Promise.resolve() } })).toBe('desktop');
    expect(detectRuntime({})).toBe('web');
  });
});
