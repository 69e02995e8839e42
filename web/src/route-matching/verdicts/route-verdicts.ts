// The two verdicts on a journey route built on its road-section attributions:
// whether it leaves its main road for a long detour (route quality), and whether
// a material part runs on roads unsuitable for a passenger car (road class). The
// journey panel shows them beside the assessment, which they do not enter.
import { CachedRoadSectionAttributionResolver } from '../attribution/attribution-cache';
import type { RoadSectionAttributionResolver, RoadSectionAttributionResult } from '../attribution/attribution-resolver';
import type { CorridorCandidate } from '../corridor/candidate-corridor';
import type { RoadSectionAttribution, RouteToMatch } from '../attribution/road-section-attribution';

export interface RouteQualityConfig {
  minMatchedCoverageRatio: number;
  minInterruptionMetersToFlag: number;
  minInterruptionRatioToFlag: number;
}

const defaultRouteQualityConfig: RouteQualityConfig = { minMatchedCoverageRatio: 0.5, minInterruptionMetersToFlag: 15000, minInterruptionRatioToFlag: 0.03 };

export interface RouteQualityReason {
  code: string;
  message: string;
  roadNumbers?: string[];
  detourMeters?: number;
}

export type RouteQualityStatus = 'ok' | 'suspicious' | 'unknown';

export interface RouteQualityVerdict {
  status: RouteQualityStatus;
  reasons: RouteQualityReason[];
}

export interface RouteValidationConfig {
  minAttributedCoverageRatio: number;
  materialUnsuitableRatio: number;
  materialUnsuitableDistanceMeters: number;
  originDestinationExemptionMeters: number;
}

const defaultRouteValidationConfig: RouteValidationConfig = {
  minAttributedCoverageRatio: 0.5,
  materialUnsuitableRatio: 0.03,
  materialUnsuitableDistanceMeters: 2000,
  originDestinationExemptionMeters: 2000,
};

const UNSUITABLE_CLASSES: readonly string[] = ['4', '8', '12'];
const FERRY_CLASS = '7';

export interface ClassificationEnrichment {
  vegflokkurValues: Array<string | null>;
}

export type EnrichedAttribution = RoadSectionAttribution & { classificationEnrichment: ClassificationEnrichment };

export type VegagerdinValidationStatus = 'pass' | 'fail' | 'unknown';

export interface VegagerdinValidationReason {
  code: string;
  message: string;
  vegflokkurValues?: Array<string | null>;
  distanceMeters?: number;
}

export interface VegagerdinRouteValidation {
  status: VegagerdinValidationStatus;
  attributedCoverageRatio: number;
  unsuitableDistanceMeters: number;
  unsuitableRatio: number;
  ferryUsed: boolean;
  ferryDistanceMeters: number;
  reasons: VegagerdinValidationReason[];
}

/** Whole metres, half up. */
const wholeMeters = (meters: number): number => Math.floor(meters + 0.5);
const percentText = (ratio: number): string => (ratio * 100).toFixed(1);

/** The road with the greatest matched length; on equal lengths the one met first. */
export function dominantRoadNumber(matched: readonly RoadSectionAttribution[]): string | null {
  const lengths = new Map<string, number>();
  for (const attribution of matched) {
    if (attribution.roadNumber === null) continue;
    lengths.set(attribution.roadNumber, (lengths.get(attribution.roadNumber) ?? 0) + (attribution.routeEndMeters - attribution.routeStartMeters));
  }
  let best: string | null = null;
  let bestLength = Number.NEGATIVE_INFINITY;
  for (const [road, length] of lengths) {
    if (length > bestLength) {
      best = road;
      bestLength = length;
    }
  }
  return best;
}

export function assessRouteQuality(result: RoadSectionAttributionResult, routeDistance: number, config: RouteQualityConfig = defaultRouteQualityConfig): RouteQualityVerdict {
  if (!Number.isFinite(routeDistance) || !(routeDistance > 0)) {
    return { status: 'unknown', reasons: [{ code: 'invalid-route-distance', message: 'Route distance is missing or invalid; quality cannot be judged.' }] };
  }
  if (result.status === 'failed') {
    return { status: 'unknown', reasons: [{ code: 'attribution-unavailable', message: 'Live road-section attribution is unavailable; route quality cannot be judged.' }] };
  }
  const matched = result.attributions
    .filter((attribution) => attribution.classification === 'matched' && attribution.roadNumber !== null)
    .sort((a, b) => a.routeStartMeters - b.routeStartMeters);
  const coverage = matched.reduce((sum, attribution) => sum + (attribution.routeEndMeters - attribution.routeStartMeters), 0) / routeDistance;
  if (matched.length === 0 || coverage < config.minMatchedCoverageRatio) {
    const shown = matched.length === 0 ? '0.0' : percentText(coverage);
    return {
      status: 'unknown',
      reasons: [
        {
          code: 'insufficient-matched-coverage',
          message: `Only ${shown}% of the route matched a known road number; not enough evidence to judge quality.`,
        },
      ],
    };
  }
  const main = dominantRoadNumber(matched) as string;
  const reasons: RouteQualityReason[] = [];
  let lastMainEnd: number | null = null;
  let others: string[] = [];
  for (const attribution of matched) {
    if (attribution.roadNumber !== main) {
      if (lastMainEnd !== null && !others.includes(attribution.roadNumber as string)) others.push(attribution.roadNumber as string);
      continue;
    }
    if (lastMainEnd !== null && others.length > 0) {
      const detour = attribution.routeStartMeters - lastMainEnd;
      if (detour >= config.minInterruptionMetersToFlag && detour / routeDistance >= config.minInterruptionRatioToFlag) {
        reasons.push({
          code: 'dominant-road-interruption',
          message: `Route leaves road '${main}' for approximately ${wholeMeters(detour)}m (via ${others.join(', ')}) before rejoining it.`,
          roadNumbers: [main, ...others],
          detourMeters: detour,
        });
      }
    }
    others = [];
    lastMainEnd = attribution.routeEndMeters;
  }
  return { status: reasons.length > 0 ? 'suspicious' : 'ok', reasons };
}

export function enrichAttributionClassification(attributions: readonly RoadSectionAttribution[], candidates: readonly CorridorCandidate[]): EnrichedAttribution[] {
  const byId = new Map(candidates.map((candidate) => [candidate.sourceSegment.sourceId, candidate.sourceSegment]));
  return attributions.map((attribution) => {
    const values: Array<string | null> = [];
    for (const id of attribution.sourceSegmentIds) {
      const segment = byId.get(id);
      if (!segment) continue;
      const value = segment.roadClass ?? null;
      if (!values.includes(value)) values.push(value);
    }
    return { ...attribution, classificationEnrichment: { vegflokkurValues: values } };
  });
}

/** Metres of [start, end] inside the two end zones, merged first so nothing counts twice. */
export function endpointExemptLength(start: number, end: number, routeDistance: number, exemptionMeters: number): number {
  const zones: Array<[number, number]> = [
    [0, Math.min(exemptionMeters, routeDistance)],
    [Math.max(routeDistance - exemptionMeters, 0), routeDistance],
  ];
  const first = zones[0] as [number, number];
  const second = zones[1] as [number, number];
  const merged = second[0] <= first[1] ? [[first[0], Math.max(first[1], second[1])] as [number, number]] : zones;
  let exempt = 0;
  for (const [low, high] of merged) exempt += Math.max(0, Math.min(end, high) - Math.max(start, low));
  return exempt;
}

export function assessVegagerdinRouteValidation(
  attributions: readonly EnrichedAttribution[],
  routeDistance: number,
  config: RouteValidationConfig = defaultRouteValidationConfig,
): VegagerdinRouteValidation {
  const empty = (code: string, message: string): VegagerdinRouteValidation => ({
    status: 'unknown',
    attributedCoverageRatio: 0,
    unsuitableDistanceMeters: 0,
    unsuitableRatio: 0,
    ferryUsed: false,
    ferryDistanceMeters: 0,
    reasons: [{ code, message }],
  });
  if (!Number.isFinite(routeDistance) || !(routeDistance > 0)) return empty('invalid-route-distance', 'Route distance is missing or invalid; suitability cannot be judged.');
  if (attributions.length === 0) return empty('no-attribution-data', 'No road-section attribution is available; suitability cannot be judged.');
  let attributed = 0;
  let unsuitable = 0;
  let ferry = 0;
  const unsuitableValues: Array<string | null> = [];
  for (const attribution of attributions) {
    const length = Math.max(0, attribution.routeEndMeters - attribution.routeStartMeters);
    const values = attribution.classificationEnrichment?.vegflokkurValues ?? [];
    if (values.some((value) => value !== null)) attributed += length;
    if (values.includes(FERRY_CLASS)) ferry += length;
    if (values.some((value) => value !== null && UNSUITABLE_CLASSES.includes(value))) {
      unsuitable += Math.max(0, length - endpointExemptLength(attribution.routeStartMeters, attribution.routeEndMeters, routeDistance, config.originDestinationExemptionMeters));
      for (const value of values) if (!unsuitableValues.includes(value)) unsuitableValues.push(value);
    }
  }
  const coverage = attributed / routeDistance;
  const unsuitableRatio = unsuitable / routeDistance;
  const insufficient = coverage < config.minAttributedCoverageRatio;
  const material = !insufficient && unsuitableRatio >= config.materialUnsuitableRatio && unsuitable >= config.materialUnsuitableDistanceMeters;
  const reasons: VegagerdinValidationReason[] = [];
  if (insufficient) {
    reasons.push({
      code: 'insufficient-attributed-coverage',
      message: `Only ${percentText(coverage)}% of the route carries usable road-classification evidence; not enough to judge suitability.`,
    });
  }
  if (material) {
    reasons.push({
      code: 'material-unsuitable-classification',
      message: `Approximately ${wholeMeters(unsuitable)}m (${percentText(unsuitableRatio)}%) of the route carries a highland/private road classification unsuitable for normal passenger-car through-routing.`,
      vegflokkurValues: unsuitableValues,
      distanceMeters: unsuitable,
    });
  }
  if (ferry > 0) {
    reasons.push({
      code: 'ferry-detected',
      message: `Approximately ${wholeMeters(ferry)}m of the route uses a ferry segment — a distinct travel mode, never counted as unsuitable and never itself a pass/fail cause.`,
      distanceMeters: ferry,
    });
  }
  return {
    status: insufficient ? 'unknown' : material ? 'fail' : 'pass',
    attributedCoverageRatio: coverage,
    unsuitableDistanceMeters: unsuitable,
    unsuitableRatio,
    ferryUsed: ferry > 0,
    ferryDistanceMeters: ferry,
    reasons,
  };
}

export interface RouteQualityProvider {
  getRouteQuality(route: RouteToMatch): Promise<RouteQualityVerdict>;
}

export interface VegagerdinRouteValidationProvider {
  getVegagerdinValidation(route: RouteToMatch): Promise<VegagerdinRouteValidation>;
}

const oneDecimal = (value: number): number => Number(value.toFixed(1));

export class LiveRouteQualityProvider implements RouteQualityProvider {
  constructor(
    readonly attributionResolver: RoadSectionAttributionResolver = new CachedRoadSectionAttributionResolver(),
    readonly config: RouteQualityConfig = defaultRouteQualityConfig,
  ) {}

  async getRouteQuality(route: RouteToMatch): Promise<RouteQualityVerdict> {
    const result = await this.attributionResolver.resolve(route);
    const distance = route.totalDistanceMeters;
    const verdict = assessRouteQuality(result, distance, this.config);
    const length = (attribution: RoadSectionAttribution) => Math.max(0, attribution.routeEndMeters - attribution.routeStartMeters);
    const share = (meters: number) => (distance > 0 ? oneDecimal((meters / distance) * 100) : 0);
    const kinds = ['matched', 'unresolved', 'unmatched'] as const;
    const byKind = (kind: (typeof kinds)[number]) => result.attributions.filter((attribution) => attribution.classification === kind);
    const sumOf = (list: RoadSectionAttribution[]) => list.reduce((sum, attribution) => sum + length(attribution), 0);
    const matchedWithRoad = byKind('matched').filter((attribution) => attribution.roadNumber !== null);
    const matchedMeters = sumOf(matchedWithRoad);
    const record = <T>(read: (kind: (typeof kinds)[number]) => T) => ({ matched: read('matched'), unresolved: read('unresolved'), unmatched: read('unmatched') });
    console.info('[Journey RouteQuality]', {
      attributionStatus: result.status,
      verdict: verdict.status,
      routeKm: oneDecimal(distance / 1000),
      matchedKm: oneDecimal(matchedMeters / 1000),
      coveragePercent: share(matchedMeters),
      attributionCount: result.attributions.length,
      classificationCounts: record((kind) => byKind(kind).length),
      classificationKm: record((kind) => oneDecimal(sumOf(byKind(kind)) / 1000)),
      classificationPercent: record((kind) => share(sumOf(byKind(kind)))),
      candidateCount: result.candidates ? result.candidates.length : null,
      matchedRoadNumbers: [...new Set(matchedWithRoad.map((attribution) => attribution.roadNumber as string))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
      matchedRoadSectionCount: new Set(matchedWithRoad.map((attribution) => JSON.stringify([attribution.roadNumber, attribution.roadSection]))).size,
      reasons: verdict.reasons,
    });
    return verdict;
  }
}

export class LiveVegagerdinRouteValidationProvider implements VegagerdinRouteValidationProvider {
  constructor(
    readonly attributionResolver: RoadSectionAttributionResolver = new CachedRoadSectionAttributionResolver(),
    readonly config: RouteValidationConfig = defaultRouteValidationConfig,
  ) {}

  async getVegagerdinValidation(route: RouteToMatch): Promise<VegagerdinRouteValidation> {
    const result = await this.attributionResolver.resolve(route);
    const enriched = enrichAttributionClassification(result.attributions, result.candidates ?? []);
    return assessVegagerdinRouteValidation(enriched, route.totalDistanceMeters, this.config);
  }
}
