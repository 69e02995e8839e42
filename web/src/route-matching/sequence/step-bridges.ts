// Holes of the chain inside one straight step of a sparse routed line. Where the
// line jumps a bend in one step, the road's own features there lie too far from
// the step for any window of theirs to count, however well the road explains the
// route: the step's two points lie on the road and the road runs between them.
// Such a hole goes to the features that join the step's two points end to end
// along the road of the chain on both sides of it, each over the share of the
// step its length along that join takes.
import { boundingBoxOf, EARTH_RADIUS_METERS, expandBoundingBox, projectOntoSegment, type Bounds, type GeoPoint, type SegmentProjection } from '../../foundation/geo';
import type { LonLatPoint, RoadNetworkSegment } from '../network-source/road-network-source';
import type { ResolvedSequenceNode } from './sequence-types';

/** A step's points lie on the road when the road passes this close to them. */
const STEP_POINT_REACH_METERS = 50;

/** Ends of two features this close together join. */
const JOIN_METERS = 2;

/**
 * The join along the road may be at most this many times the step's length: a bend a
 * sparse line cuts is a little longer than its chord, a road round a fjord the line
 * crosses on a ferry is far longer.
 */
const DETOUR_RATIO = 1.5;

/** Holes shorter than this are left to the partition's boundary snapping. */
const MIN_HOLE_METERS = 1;

/**
 * Only a step at least this long can cut a bend far enough to lose the road's windows; a
 * dense line follows its road, and the many small holes between its windows (left to the
 * partition) lie inside steps shorter than this.
 */
const MIN_STEP_METERS = 100;

export interface StepBridgeInput {
  /** The routed line the chain was matched on, and each point's metres along it on the chain's scale. */
  points: readonly GeoPoint[];
  routeMeters: readonly number[];
  /** The chain's nodes, in route order. */
  nodes: readonly ResolvedSequenceNode[];
  segments: readonly RoadNetworkSegment[];
}

interface Hole {
  from: number;
  to: number;
  roadNumber: string;
}

interface Planar {
  x: number;
  y: number;
}

/** One line of a feature, in the step's plane. */
interface Piece {
  segment: RoadNetworkSegment;
  xs: number[];
  ys: number[];
  along: number[];
  length: number;
}

/** A feature's part of the join, in the order the join runs. */
interface Leg {
  segment: RoadNetworkSegment;
  meters: number;
}

/**
 * The bridging nodes for the chain's holes, in route order (none where no hole
 * qualifies), a step per hole. The chain itself is not changed.
 */
export function* bridgeSparseSteps(input: StepBridgeInput): Generator<void, ResolvedSequenceNode[]> {
  const holes = sameRoadHoles(input.nodes);
  if (holes.length === 0) return [];
  const { routeMeters } = input;
  let byRoad: Map<string, BoxedPath[]> | null = null;
  const bridges: ResolvedSequenceNode[] = [];
  for (const hole of holes) {
    const step = stepHolding(routeMeters, hole.from, hole.to);
    if (step < 0 || (routeMeters[step + 1] as number) - (routeMeters[step] as number) < MIN_STEP_METERS) continue;
    yield;
    byRoad ??= pathsByRoad(input.segments);
    bridges.push(...bridgeHole(input, step, hole, byRoad.get(hole.roadNumber) ?? []));
  }
  return bridges;
}

/** One line of a feature with its box. */
interface BoxedPath {
  segment: RoadNetworkSegment;
  path: readonly LonLatPoint[];
  box: Bounds;
}

function pathsByRoad(segments: readonly RoadNetworkSegment[]): Map<string, BoxedPath[]> {
  const byRoad = new Map<string, BoxedPath[]>();
  for (const segment of segments) {
    const paths = segment.geometry.type === 'LineString' ? [segment.geometry.coordinates] : segment.geometry.coordinates;
    const list = byRoad.get(segment.nrvegur) ?? [];
    for (const path of paths) if (path.length >= 2) list.push({ segment, path, box: boundingBoxOf(path) });
    byRoad.set(segment.nrvegur, list);
  }
  return byRoad;
}

/** Stretches no node of the chain covers, between a node and the next of the same road. */
function sameRoadHoles(nodes: readonly ResolvedSequenceNode[]): Hole[] {
  const holes: Hole[] = [];
  let reach = Number.NEGATIVE_INFINITY;
  let before: ResolvedSequenceNode | null = null;
  for (const node of nodes) {
    const start = node.routeStartMeters;
    if (before && start - reach >= MIN_HOLE_METERS && before.roadNumber !== null && before.roadNumber === node.roadNumber) {
      holes.push({ from: reach, to: start, roadNumber: before.roadNumber });
    }
    if (node.routeEndMeters > reach) {
      reach = node.routeEndMeters;
      before = node;
    }
  }
  return holes;
}

/** The index of the point that starts the one step of the line holding [from, to], or -1. */
function stepHolding(routeMeters: readonly number[], from: number, to: number): number {
  let low = 0;
  let high = routeMeters.length - 1;
  if (high < 1 || !((routeMeters[0] as number) <= from)) return -1;
  while (high - low > 1) {
    const middle = (low + high) >> 1;
    if ((routeMeters[middle] as number) <= from) low = middle;
    else high = middle;
  }
  return (routeMeters[low + 1] as number) >= to ? low : -1;
}

function bridgeHole(line: StepBridgeInput, step: number, hole: Hole, roadPaths: readonly BoxedPath[]): ResolvedSequenceNode[] {
  const { from, to } = hole;
  const a = line.points[step] as GeoPoint;
  const b = line.points[step + 1] as GeoPoint;
  const startMeters = line.routeMeters[step] as number;
  const stepLength = (line.routeMeters[step + 1] as number) - startMeters;
  if (!(stepLength > 0)) return [];
  const originLatitude = (a.latitude + b.latitude) / 2;
  const originLongitude = (a.longitude + b.longitude) / 2;
  const xScale = Math.cos((originLatitude * Math.PI) / 180) * EARTH_RADIUS_METERS * (Math.PI / 180);
  const yScale = EARTH_RADIUS_METERS * (Math.PI / 180);
  const toPlane = (point: LonLatPoint | GeoPoint): Planar => ({ x: (point.longitude - originLongitude) * xScale, y: (point.latitude - originLatitude) * yScale });
  const pa = toPlane(a);
  const pb = toPlane(b);
  // A join no longer than the detour bound keeps within half its length of the step's
  // middle, so only lines meeting the step's box widened by that can be part of it.
  const room = (DETOUR_RATIO * stepLength) / 2 + STEP_POINT_REACH_METERS;
  const reach = expandBoundingBox(boundingBoxOf([a, b]), room);
  const pieces: Piece[] = [];
  for (const { segment, path, box } of roadPaths) {
    if (box.minLongitude > reach.maxLongitude || box.maxLongitude < reach.minLongitude || box.minLatitude > reach.maxLatitude || box.maxLatitude < reach.minLatitude) continue;
    const xs: number[] = [];
    const ys: number[] = [];
    const along: number[] = [0];
    for (const point of path) {
      const p = toPlane(point);
      if (xs.length > 0) along.push((along[along.length - 1] as number) + Math.hypot(p.x - (xs[xs.length - 1] as number), p.y - (ys[ys.length - 1] as number)));
      xs.push(p.x);
      ys.push(p.y);
    }
    pieces.push({ segment, xs, ys, along, length: along[along.length - 1] as number });
  }
  const first = nearestOnPieces(pieces, pa);
  const last = nearestOnPieces(pieces, pb);
  if (!first || !last) return [];
  const join = shortestJoin(pieces, first, last);
  if (!join) return [];
  const total = join.reduce((sum, leg) => sum + leg.meters, 0);
  if (!(total > 0) || total > DETOUR_RATIO * stepLength) return [];
  // A metre along the step stands for the same share of the join.
  const bridges: ResolvedSequenceNode[] = [];
  let joined = 0;
  for (const leg of join) {
    const legStart = startMeters + (joined / total) * stepLength;
    joined += leg.meters;
    const legEnd = startMeters + (joined / total) * stepLength;
    const low = Math.max(from, legStart);
    const high = Math.min(to, legEnd);
    if (!(high > low)) continue;
    const previous = bridges[bridges.length - 1];
    if (previous && previous.sourceId === leg.segment.sourceId && previous.routeEndMeters === low) {
      previous.routeEndMeters = high;
      previous.nodeId = bridgeId(previous.sourceId, previous.routeStartMeters, high);
      continue;
    }
    bridges.push({
      nodeId: bridgeId(leg.segment.sourceId, low, high),
      sourceId: leg.segment.sourceId,
      roadNumber: leg.segment.nrvegur,
      roadSection: leg.segment.nrkafli,
      routeStartMeters: low,
      routeEndMeters: high,
      // No window of its own scored it.
      localScore: 0,
    });
  }
  return bridges;
}

const bridgeId = (sourceId: string, start: number, end: number) => `${sourceId}::bridge::${start.toFixed(3)}::${end.toFixed(3)}`;

interface OnPiece {
  piece: number;
  along: number;
}

const projection: SegmentProjection = { fraction: 0, distance: 0 };

/** The nearest point of the pieces to `point`, when one lies within reach. */
function nearestOnPieces(pieces: readonly Piece[], point: Planar): OnPiece | null {
  let best: OnPiece | null = null;
  let bestDistance = STEP_POINT_REACH_METERS;
  pieces.forEach((piece, index) => {
    for (let k = 0; k + 1 < piece.xs.length; k += 1) {
      const ax = piece.xs[k] as number;
      const ay = piece.ys[k] as number;
      const { fraction: t, distance } = projectOntoSegment(point.x, point.y, ax, ay, (piece.xs[k + 1] as number) - ax, (piece.ys[k + 1] as number) - ay, projection);
      if (distance <= bestDistance) {
        bestDistance = distance;
        const span = (piece.along[k + 1] as number) - (piece.along[k] as number);
        best = { piece: index, along: (piece.along[k] as number) + span * t };
      }
    }
  });
  return best;
}

/**
 * The shortest way along the pieces from one point to the other, crossing from piece to
 * piece only where their ends join, as the features' parts in order; null when none joins.
 */
function shortestJoin(pieces: readonly Piece[], from: OnPiece, to: OnPiece): Leg[] | null {
  const direct = from.piece === to.piece ? Math.abs(to.along - from.along) : Number.POSITIVE_INFINITY;
  // Vertices: each piece's start (2·i) and end (2·i + 1).
  const count = pieces.length * 2;
  const endPoint = (vertex: number): Planar => {
    const piece = pieces[vertex >> 1] as Piece;
    const at = vertex & 1 ? piece.xs.length - 1 : 0;
    return { x: piece.xs[at] as number, y: piece.ys[at] as number };
  };
  const cost = new Array<number>(count).fill(Number.POSITIVE_INFINITY);
  const came = new Array<number>(count).fill(-1);
  const done = new Array<boolean>(count).fill(false);
  const start = pieces[from.piece] as Piece;
  cost[2 * from.piece] = from.along;
  cost[2 * from.piece + 1] = start.length - from.along;
  for (;;) {
    let vertex = -1;
    for (let v = 0; v < count; v += 1) if (!done[v] && (vertex < 0 || (cost[v] as number) < (cost[vertex] as number))) vertex = v;
    if (vertex < 0 || !Number.isFinite(cost[vertex]) || (cost[vertex] as number) >= direct) break;
    done[vertex] = true;
    const here = cost[vertex] as number;
    const relax = (next: number, added: number) => {
      if (!done[next] && here + added < (cost[next] as number)) {
        cost[next] = here + added;
        came[next] = vertex;
      }
    };
    // Along the piece to its other end, or across a join to another piece's end.
    relax(vertex ^ 1, (pieces[vertex >> 1] as Piece).length);
    const p = endPoint(vertex);
    for (let other = 0; other < count; other += 1) {
      if (other >> 1 === vertex >> 1) continue;
      const q = endPoint(other);
      const gap = Math.hypot(q.x - p.x, q.y - p.y);
      if (gap <= JOIN_METERS) relax(other, gap);
    }
  }
  const end = pieces[to.piece] as Piece;
  const viaStart = (cost[2 * to.piece] as number) + to.along;
  const viaEnd = (cost[2 * to.piece + 1] as number) + (end.length - to.along);
  const best = Math.min(direct, viaStart, viaEnd);
  if (!Number.isFinite(best)) return null;
  if (best === direct) return [{ segment: start.segment, meters: direct }];
  // Walk back from the vertex the last piece is entered by.
  const entered = best === viaStart ? 2 * to.piece : 2 * to.piece + 1;
  const legs: Leg[] = [{ segment: end.segment, meters: best === viaStart ? to.along : end.length - to.along }];
  let vertex = entered;
  while ((came[vertex] as number) >= 0) {
    const previous = came[vertex] as number;
    // A step between a piece's two ends runs the whole piece; a join runs none.
    if (previous >> 1 === vertex >> 1) legs.push({ segment: (pieces[vertex >> 1] as Piece).segment, meters: (pieces[vertex >> 1] as Piece).length });
    vertex = previous;
  }
  // The first piece, from the point to the end it was left by.
  legs.push({ segment: start.segment, meters: vertex === 2 * from.piece ? from.along : start.length - from.along });
  return legs.reverse();
}
