// The route-matching source and corridor bundled into one script, so a test can
// run the real modules inside a page (browser or desktop window) and reach the
// road network the way that page does.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { build, type Rolldown } from 'vite';
import { resolveBuildSettings } from '../../build-settings.config';

const entry = `import { ArcGisRoadSegmentSource, RoadGeometryTransport } from '../../web/src/route-matching/network-source/road-network-source';
import { CandidateCorridorBuilder } from '../../web/src/route-matching/corridor/candidate-corridor';
import { CachedRoadSectionAttributionResolver } from '../../web/src/route-matching/attribution/attribution-cache';
import { LiveRoadSectionAttributionResolver } from '../../web/src/route-matching/attribution/attribution-resolver';
import { LiveRouteQualityProvider, LiveVegagerdinRouteValidationProvider } from '../../web/src/route-matching/verdicts/route-verdicts';
(globalThis as Record<string, unknown>).__frerinRouteMatching = {
  ArcGisRoadSegmentSource,
  RoadGeometryTransport,
  CandidateCorridorBuilder,
  CachedRoadSectionAttributionResolver,
  LiveRoadSectionAttributionResolver,
  LiveRouteQualityProvider,
  LiveVegagerdinRouteValidationProvider,
};
`;

let cached: Promise<string> | null = null;

/** Script text that defines `globalThis.__frerinRouteMatching`. */
export function routeMatchingBundle(serviceBase: string): Promise<string> {
  cached ??= (async () => {
    const dir = resolve('build/test-bundles');
    mkdirSync(dir, { recursive: true });
    const entryPath = resolve(dir, 'route-matching-entry.ts');
    writeFileSync(entryPath, entry);
    const output = (await build({
      configFile: false,
      logLevel: 'warn',
      define: { __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_SERVICE_BASE: serviceBase, FRERIN_BUILD_PROFILE: 'tester' })) },
      build: { write: false, minify: false, lib: { entry: entryPath, formats: ['iife'], name: 'frerinRouteMatchingBundle', fileName: 'route-matching' } },
    })) as Rolldown.RolldownOutput[] | Rolldown.RolldownOutput;
    const first = Array.isArray(output) ? output[0] : output;
    const chunk = first?.output.find((item) => item.type === 'chunk');
    if (!chunk || chunk.type !== 'chunk') throw new Error('route-matching bundle has no script');
    return chunk.code;
  })();
  return cached;
}
