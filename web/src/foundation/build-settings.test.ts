import { describe, expect, it } from 'vitest';
import { resolveBuildSettings } from '../../../build-settings.config';
import { runTimeServiceAddresses } from './build-settings';

describe('runTimeServiceAddresses', () => {
  const built = resolveBuildSettings({ FRERIN_SERVICE_BASE: 'http://127.0.0.1:9', FRERIN_RUN_TIME_SERVICE_ORIGIN: '1' });
  const plain = resolveBuildSettings({ FRERIN_SERVICE_BASE: 'http://127.0.0.1:9' });

  it('puts every service on the loopback origin the program names, in a page built to take one', () => {
    const services = runTimeServiceAddresses(built, 'http://127.0.0.1:41234');
    expect(new Set(Object.values(services))).toEqual(new Set(['http://127.0.0.1:41234']));
    expect(Object.keys(services)).toEqual(Object.keys(built.services));
  });

  it.each([
    ['a page not built to take one', plain, 'http://127.0.0.1:41234'],
    ['nothing named', built, undefined],
    ['another host', built, 'https://example.com'],
    ['a path after the origin', built, 'http://127.0.0.1:41234/x'],
    ['no port', built, 'http://127.0.0.1'],
    ['not text', built, 41234],
  ])('keeps the build’s addresses for %s', (_label, settings, given) => {
    expect(runTimeServiceAddresses(settings, given)).toEqual(settings.services);
  });

  it('is refused in a production build', () => {
    expect(() => resolveBuildSettings({ FRERIN_BUILD_PROFILE: 'production', FRERIN_RUN_TIME_SERVICE_ORIGIN: '1' })).toThrow(/test builds only/);
  });
});
