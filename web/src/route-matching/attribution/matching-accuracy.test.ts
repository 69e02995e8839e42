import { describe, expect, it } from 'vitest';
import { scoreAgainstTruth } from '../../../../tools/fixture-services/road-network/truth-score.mjs';
import { memoryHardNetwork, memoryRoadNetwork } from '../../test-support/road-network-fixture';
import { buildDomainIdentityLookup, LiveRoadSectionAttributionResolver } from './attribution-resolver';
import { defaultLiveAttributionConfig as config } from './attribution-config';
import { CandidateCorridorBuilder } from '../corridor/candidate-corridor';
import { CandidateScorer } from '../scoring/candidate-scoring';
import { CandidateGeometryMeasurer } from '../measurement/geometry-measurement';
import { ArcGisRoadSegmentSource } from '../network-source/road-network-source';
import { SequenceResolver } from '../sequence/sequence-resolver';

// The bench's accuracy table in small: both seeded networks over 40 km, against their truth.
describe('matching accuracy on the seeded networks', () => {
  it.each([
    ['hard-case', 1],
    ['hard-case', 2],
    ['fixture', 1],
  ] as const)('gets the %s network (seed %i) right for at least 97.5 per cent of its length and wrong for at most 1 per cent', async (kind, seed) => {
    const { network, transport } = kind === 'fixture' ? memoryRoadNetwork(seed, 40) : memoryHardNetwork(seed, 40);
    const total = network.route.routeDistanceMeters as number;
    const result = await new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transport), config }).resolve({
      id: `accuracy-${kind}-${seed}`,
      geometry: { points: network.route.points },
      totalDistanceMeters: total,
    });
    expect(result.status).toBe('complete');
    const shares = scoreAgainstTruth(network.truth, result.attributions, total);
    expect(shares.right).toBeGreaterThanOrEqual(0.975);
    expect(shares.wrong).toBeLessThanOrEqual(0.01);
    if ('spur' in network) {
      // The spur driven out and back is its own stretch, not the road it leaves.
      const spur = scoreAgainstTruth(network.truth, result.attributions, total, { start: network.spur.routeStartMeters, end: network.spur.routeEndMeters });
      expect(spur.right).toBeGreaterThanOrEqual(0.9);
    }
  });

  it('finds the same chain with the pruned search as with the plain one on the hard-case network', async () => {
    const { network, transport } = memoryHardNetwork(3, 40);
    const points = network.route.points;
    const corridor = await new CandidateCorridorBuilder({ source: new ArcGisRoadSegmentSource(transport), config: config.corridor }).computeCorridor(points);
    const scoring = new CandidateScorer(config.scoring).score(new CandidateGeometryMeasurer(config.measurement).measure(points, corridor));
    const input = { routeDistanceMeters: corridor.routeDistanceMeters, scoring, domainIdentityLookup: buildDomainIdentityLookup(corridor.candidates) };
    const pruned = new SequenceResolver(config.sequenceResolver).resolve(input);
    const plain = new SequenceResolver(config.sequenceResolver, { prune: false }).resolve(input);
    const withoutCount = (result: typeof pruned) => ({ ...result, diagnostics: { ...result.diagnostics, extensionCount: 0 } });
    expect(withoutCount(pruned)).toEqual(withoutCount(plain));
    expect(pruned.diagnostics.extensionCount).toBeLessThan(plain.diagnostics.extensionCount as number);
  });
});
