// The road administration's road-network layer: one envelope query per page,
// paged until the service says the result set has ended, each feature parsed
// into a `RoadNetworkSegment`. A failed page ends paging with a "partial"
// result that keeps every earlier page.
import { serviceAddresses } from '../../foundation/build-settings';
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import { formatShortestNumber } from '../../foundation/number-format';
import { isRecord } from '../../foundation/readings';
import { bodyLimit } from '../../foundation/request-timeout';
import { describeFailure } from '../../foundation/shell-bridge';
import { sendTransportRequest, type TransportMode } from '../../foundation/transport';
import type { Bounds, StageIssue, StageStatus } from '../stage-types';

export interface LonLatPoint {
  longitude: number;
  latitude: number;
}

export type RoadSegmentGeometry =
  | { type: 'LineString'; coordinates: LonLatPoint[] }
  | { type: 'MultiLineString'; coordinates: LonLatPoint[][] };

export interface RoadNetworkSegment {
  sourceId: string;
  nrvegur: string;
  nrkafli: string;
  geometry: RoadSegmentGeometry;
  roadName?: string;
  roadClass?: string;
  roadType?: string;
  roadPart?: string;
  roadPartNumber?: string;
  direction?: string;
}

export interface RoadSegmentQueryResult {
  source: 'arcgis';
  status: StageStatus;
  fetchedAt: string;
  receivedFeatureCount: number;
  acceptedFeatureCount: number;
  rejectedFeatureCount: number;
  warningCount: number;
  issues: StageIssue[];
  segments: RoadNetworkSegment[];
}

export interface RoadNetworkResponse {
  status: number;
  body: string;
}

export interface RoadNetworkTransport {
  getJson(parameters: URLSearchParams, signal?: AbortSignal): Promise<RoadNetworkResponse>;
}

export interface RoadSegmentSource {
  getRoadSegments(bounds: Bounds, signal?: AbortSignal): Promise<RoadSegmentQueryResult>;
}

const ROAD_NETWORK_LAYER_PATH = '/arcgis/rest/services/data/vegakerfi/MapServer/6/query';
const ROAD_NETWORK_PROXY_PATH = `/api/vegagerdin${ROAD_NETWORK_LAYER_PATH}`;
const OUT_FIELDS = ['OBJECTID', 'IDKAFLI', 'NRVEGUR', 'NRKAFLI', 'KAFLIVEGURHEITI', 'VEGFLOKKUR', 'VEGTEGUND', 'VEGHLUTI', 'NRVEGHLUTI', 'STEFNA'];

export function buildEnvelopeQuery(bounds: Bounds, resultOffset: number, resultRecordCount: number): URLSearchParams {
  const envelope = [bounds.minLongitude, bounds.minLatitude, bounds.maxLongitude, bounds.maxLatitude].map(formatShortestNumber).join(',');
  return new URLSearchParams([
    ['geometryType', 'esriGeometryEnvelope'],
    ['geometry', envelope],
    ['inSR', '4326'],
    ['outSR', '4326'],
    ['spatialRel', 'esriSpatialRelIntersects'],
    ['returnGeometry', 'true'],
    ['outFields', OUT_FIELDS.join(',')],
    ['resultOffset', String(Math.trunc(resultOffset))],
    ['resultRecordCount', String(Math.trunc(resultRecordCount))],
    ['f', 'json'],
  ]);
}

/** The layer query by the transport rule: relay command, proxy path or the map host itself. */
export class RoadGeometryTransport implements RoadNetworkTransport {
  constructor(private readonly mode?: TransportMode) {}

  async getJson(parameters: URLSearchParams, signal?: AbortSignal): Promise<RoadNetworkResponse> {
    const query = parameters.toString();
    const answer = await sendTransportRequest(
      {
        command: 'fetch_vegagerdin_json',
        resource: 'road-geometry',
        query,
        proxyUrl: `${ROAD_NETWORK_PROXY_PATH}?${query}`,
        directUrl: `${serviceAddresses.roadMaps}${ROAD_NETWORK_LAYER_PATH}?${query}`,
        headers: { Accept: 'application/json' },
        signal,
        service: 'Vegagerdin road network',
        // The whole national network with its lines is some 30 MB; a chunk's envelope holds a small part of it.
        maxBodyBytes: bodyLimit(8 * 1024 * 1024),
      },
      ...(this.mode ? [this.mode] : []),
    );
    return { status: answer.status, body: answer.body };
  }
}

/** Always the map host's own address. */
export class DirectRoadNetworkTransport extends RoadGeometryTransport {
  constructor() {
    super('direct');
  }
}

type Attributes = Record<string, unknown>;

/** One reading of every attribute: trimmed non-blank text, or a finite number's shortest text. */
export function attributeText(value: unknown): string | undefined {
  if (typeof value === 'string') {
    const trimmed = value.trim();
    return trimmed === '' ? undefined : trimmed;
  }
  if (typeof value === 'number' && Number.isFinite(value)) return formatShortestNumber(value);
  return undefined;
}

function featureAttributes(feature: unknown): Attributes {
  return isRecord(feature) && isRecord(feature.attributes) ? feature.attributes : {};
}

/** The dedupe key of a feature; equal to its segment's `sourceId`. */
export function roadNetworkSourceId(attributes: Attributes): string | undefined {
  const objectId = attributes.OBJECTID;
  if (typeof objectId === 'number' && Number.isFinite(objectId)) return `objectid:${formatShortestNumber(objectId)}`;
  const sectionId = attributeText(attributes.IDKAFLI);
  return sectionId === undefined ? undefined : `idkafli:${sectionId}`;
}

type PathsOutcome = { paths: LonLatPoint[][] } | { error: string };

export function parseFeaturePaths(geometry: unknown): PathsOutcome {
  const paths = isRecord(geometry) ? geometry.paths : undefined;
  if (!Array.isArray(paths) || paths.length === 0) return { error: 'Feature geometry is missing.' };
  const parsed: LonLatPoint[][] = [];
  // Indexed loops, not iterators and destructuring: a page's coordinates are many, and
  // the first pages are read before any of this code is optimised.
  for (let pathIndex = 0; pathIndex < paths.length; pathIndex += 1) {
    const path: unknown = paths[pathIndex];
    if (!Array.isArray(path)) return { error: 'Feature geometry contains a path that is not an array.' };
    const points: LonLatPoint[] = [];
    for (let at = 0; at < path.length; at += 1) {
      const coordinate: unknown = path[at];
      if (!Array.isArray(coordinate) || coordinate.length < 2) return { error: 'Feature geometry contains a non-finite or malformed coordinate.' };
      const longitude: unknown = coordinate[0];
      const latitude: unknown = coordinate[1];
      if (typeof longitude !== 'number' || typeof latitude !== 'number' || !Number.isFinite(longitude) || !Number.isFinite(latitude)) {
        return { error: 'Feature geometry contains a non-finite or malformed coordinate.' };
      }
      points.push({ longitude, latitude });
    }
    if (points.length < 2) return { error: 'Feature geometry contains a path with fewer than two coordinates.' };
    parsed.push(points);
  }
  return { paths: parsed };
}

const OPTIONAL_FIELDS: ReadonlyArray<readonly [string, keyof RoadNetworkSegment]> = [
  ['KAFLIVEGURHEITI', 'roadName'],
  ['VEGFLOKKUR', 'roadClass'],
  ['VEGTEGUND', 'roadType'],
  ['VEGHLUTI', 'roadPart'],
  ['NRVEGHLUTI', 'roadPartNumber'],
  ['STEFNA', 'direction'],
];

export interface FeatureParse {
  segment?: RoadNetworkSegment;
  issues: StageIssue[];
}

export function parseRoadNetworkFeature(feature: unknown): FeatureParse {
  const attributes = featureAttributes(feature);
  const sourceId = roadNetworkSourceId(attributes);
  const nrvegur = attributeText(attributes.NRVEGUR);
  const nrkafli = attributeText(attributes.NRKAFLI);
  const issue = (code: string, severity: StageIssue['severity'], message: string): StageIssue =>
    sourceId === undefined ? { code, severity, message } : { code, severity, message, sourceId };
  const errors: StageIssue[] = [];
  if (nrvegur === undefined) errors.push(issue('missing-nrvegur', 'error', 'Feature is missing a required NRVEGUR (road number) value.'));
  if (nrkafli === undefined) errors.push(issue('missing-nrkafli', 'error', 'Feature is missing a required NRKAFLI (section number) value.'));
  if (sourceId === undefined) errors.push(issue('missing-source-id', 'error', 'Feature is missing both OBJECTID and IDKAFLI source identifiers.'));
  const geometry = isRecord(feature) ? feature.geometry : undefined;
  const paths = parseFeaturePaths(geometry);
  if ('error' in paths) errors.push(issue(geometry === undefined || geometry === null ? 'missing-geometry' : 'invalid-geometry', 'error', paths.error));
  if (errors.length > 0 || !('paths' in paths)) return { issues: errors };

  const segment: RoadNetworkSegment = {
    sourceId: sourceId as string,
    nrvegur: nrvegur as string,
    nrkafli: nrkafli as string,
    geometry:
      paths.paths.length === 1
        ? { type: 'LineString', coordinates: paths.paths[0] as LonLatPoint[] }
        : { type: 'MultiLineString', coordinates: paths.paths },
  };
  const absent: string[] = [];
  for (let index = 0; index < OPTIONAL_FIELDS.length; index += 1) {
    const entry = OPTIONAL_FIELDS[index] as readonly [string, keyof RoadNetworkSegment];
    const attribute = entry[0];
    const field = entry[1];
    const value = attributeText(attributes[attribute]);
    if (value === undefined) absent.push(attribute);
    else (segment as unknown as Record<string, string>)[field] = value;
  }
  const issues = absent.length > 0 ? [issue('optional-metadata-missing', 'warning', `Optional metadata not present on this feature: ${absent.join(', ')}.`)] : [];
  return { segment, issues };
}

/** Every feature's parse, the segments and issues concatenated in feature order. */
export function parseRoadNetworkFeatures(features: readonly unknown[]): { segments: RoadNetworkSegment[]; issues: StageIssue[] } {
  return runToEnd(parseFeatureSteps(features));
}

/** The features' parse, a step per feature: a chunk's features can take a while in all. */
function* parseFeatureSteps(features: readonly unknown[]): Generator<void, { segments: RoadNetworkSegment[]; issues: StageIssue[] }> {
  const segments: RoadNetworkSegment[] = [];
  const issues: StageIssue[] = [];
  for (const feature of features) {
    const parsed = parseRoadNetworkFeature(feature);
    if (parsed.segment) segments.push(parsed.segment);
    issues.push(...parsed.issues);
    yield;
  }
  return { segments, issues };
}

function pageIssue(code: string, message: string, severity: StageIssue['severity'] = 'error'): StageIssue {
  return { code, severity, message };
}

interface PageBody {
  features: unknown[];
  moreFollow: boolean;
}

/** A page's features and whether more follow, or the issue that fails the page. */
function readPageBody(response: RoadNetworkResponse, offset: number): PageBody | StageIssue {
  if (!(response.status >= 200 && response.status <= 299)) {
    return pageIssue('page-request-failed', `ArcGIS request failed with HTTP ${response.status} at offset ${offset}.`);
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(response.body);
  } catch {
    parsed = undefined;
  }
  // JSON that is not an object (null, a list, a number) fails the page like unreadable text.
  if (!isRecord(parsed) || (parsed.features !== undefined && parsed.features !== null && !Array.isArray(parsed.features))) {
    return pageIssue('page-response-invalid-json', `ArcGIS response at offset ${offset} was not valid JSON.`);
  }
  if (parsed.error) {
    const message = isRecord(parsed.error) && typeof parsed.error.message === 'string' ? parsed.error.message : undefined;
    return pageIssue('page-response-error', message ?? `ArcGIS returned an error at offset ${offset}.`);
  }
  return { features: Array.isArray(parsed.features) ? parsed.features : [], moreFollow: parsed.exceededTransferLimit === true };
}

/** Adds the page's features that no earlier page brought (by source id): how many were new, how many repeats. */
function addFreshFeatures(pageFeatures: readonly unknown[], seen: Set<string>, features: unknown[]): { fresh: number; duplicates: number } {
  let duplicates = 0;
  let fresh = 0;
  for (const feature of pageFeatures) {
    const key = roadNetworkSourceId(featureAttributes(feature));
    if (key !== undefined) {
      if (seen.has(key)) {
        duplicates += 1;
        continue;
      }
      seen.add(key);
    }
    features.push(feature);
    fresh += 1;
  }
  return { fresh, duplicates };
}

export class ArcGisRoadSegmentSource implements RoadSegmentSource {
  constructor(
    private readonly transport: RoadNetworkTransport = new DirectRoadNetworkTransport(),
    private readonly pageSize = 1000,
    private readonly maxPages = 50,
  ) {}

  async getRoadSegments(bounds: Bounds, signal?: AbortSignal): Promise<RoadSegmentQueryResult> {
    let status: StageStatus = 'complete';
    let offset = 0;
    const seen = new Set<string>();
    const features: unknown[] = [];
    const pageIssues: StageIssue[] = [];
    for (let page = 0; page < this.maxPages; page += 1) {
      let response: RoadNetworkResponse;
      try {
        response = await this.transport.getJson(buildEnvelopeQuery(bounds, offset, this.pageSize), signal);
      } catch (failure) {
        status = 'partial';
        pageIssues.push(pageIssue('page-request-failed', `ArcGIS request failed at offset ${offset}: ${describeFailure(failure)}`));
        break;
      }
      const body = readPageBody(response, offset);
      if ('code' in body) {
        status = 'partial';
        pageIssues.push(body);
        break;
      }
      const { features: pageFeatures, moreFollow } = body;
      if (pageFeatures.length === 0) {
        // Spatial filtering can give an empty page while more records follow.
        if (!moreFollow) break;
      } else {
        const { fresh, duplicates } = addFreshFeatures(pageFeatures, seen, features);
        if (duplicates > 0) {
          pageIssues.push(
            pageIssue('duplicate-source-record', `Page at offset ${offset} contained ${duplicates} duplicate source record(s); duplicates were skipped.`, 'warning'),
          );
        }
        if (fresh === 0) {
          status = 'partial';
          pageIssues.push(pageIssue('pagination-no-progress', `Page at offset ${offset} returned no new records; stopped pagination to avoid an infinite loop.`));
          break;
        }
        if (!moreFollow) break;
      }
      // The service counts offsets in whole pages, whatever a page brought.
      offset += this.pageSize;
      if (page === this.maxPages - 1) {
        status = 'partial';
        pageIssues.push(pageIssue('pagination-limit-exceeded', `Stopped after ${this.maxPages} pages without reaching the end of the ArcGIS result set.`));
      }
    }
    const { segments, issues: featureIssues } = await runInSlices(parseFeatureSteps(features));
    const issues = [...pageIssues, ...featureIssues];
    return {
      source: 'arcgis',
      status,
      fetchedAt: new Date().toISOString(),
      receivedFeatureCount: features.length,
      acceptedFeatureCount: segments.length,
      rejectedFeatureCount: features.length - segments.length,
      warningCount: issues.filter((entry) => entry.severity === 'warning').length,
      issues,
      segments,
    };
  }
}
