// Nearest point on planar polylines. `PolylineIndex` answers exactly what a
// plain scan over every segment answers (the first strictly nearer segment
// wins), but skips blocks of segments whose box is farther than the best found.
import { projectOntoSegment, type SegmentProjection } from '../../foundation/geo';
import { freshFloats, type FloatArrays } from './float-arena';

export interface PlanarPolyline {
  xs: Float64Array;
  ys: Float64Array;
  /** Planar length along the polyline at each vertex. */
  along: Float64Array;
}

export interface NearestPoint {
  distance: number;
  component: number;
  segment: number;
  /** Position along the component's polyline. */
  position: number;
}

const BLOCK_SIZE = 16;
/** Blocks per group: a group's box rules out all its blocks with one test. */
const GROUP_SIZE = 8;
// Boxes are compared with a margin far above rounding, so no tie is ever skipped.
const BOUND_MARGIN_METERS = 1e-6;

export function planarPolyline(xs: Float64Array, ys: Float64Array, floats: FloatArrays = freshFloats): PlanarPolyline {
  const along = floats(xs.length);
  if (xs.length > 0) along[0] = 0;
  for (let index = 1; index < xs.length; index += 1) {
    const dx = (xs[index] as number) - (xs[index - 1] as number);
    const dy = (ys[index] as number) - (ys[index - 1] as number);
    along[index] = (along[index - 1] as number) + Math.sqrt(dx * dx + dy * dy);
  }
  return { xs, ys, along };
}

interface SegmentHit {
  distance: number;
  fraction: number;
}

let segmentTests = 0;

/** Each segment test's projection, read at once (no object a test). */
const projection: SegmentProjection = { fraction: 0, distance: 0 };

/** Point–segment distance tests since the last reset (for the benchmarks). */
export function pointSegmentTestCount(reset = false): number {
  const count = segmentTests;
  if (reset) segmentTests = 0;
  return count;
}

function segmentDistance(line: PlanarPolyline, segment: number, px: number, py: number, hit: SegmentHit): void {
  segmentTests += 1;
  const ax = line.xs[segment] as number;
  const ay = line.ys[segment] as number;
  const dx = (line.xs[segment + 1] as number) - ax;
  const dy = (line.ys[segment + 1] as number) - ay;
  const lengthSquared = dx * dx + dy * dy;
  if (lengthSquared === 0) {
    const ex = px - ax;
    const ey = py - ay;
    hit.distance = Math.sqrt(ex * ex + ey * ey);
    hit.fraction = 0;
    return;
  }
  let t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
  if (t < 0) t = 0;
  else if (t > 1) t = 1;
  const ex = px - (ax + t * dx);
  const ey = py - (ay + t * dy);
  hit.distance = Math.sqrt(ex * ex + ey * ey);
  hit.fraction = t;
}

function onePoint(line: PlanarPolyline, component: number, px: number, py: number): NearestPoint {
  const ex = px - (line.xs[0] as number);
  const ey = py - (line.ys[0] as number);
  return { distance: Math.sqrt(ex * ex + ey * ey), component, segment: 0, position: 0 };
}

function positionOf(line: PlanarPolyline, segment: number, fraction: number): number {
  const start = line.along[segment] as number;
  return start + fraction * ((line.along[segment + 1] as number) - start);
}

/** The plain scan: every segment of every component, in order; a later one wins only when strictly nearer. */
export function nearestPointPlain(lines: readonly PlanarPolyline[], px: number, py: number): NearestPoint {
  if (lines.length === 0) throw new Error('pointToMultiPolylineMeasurement: at least one polyline component is required.');
  let best: NearestPoint | null = null;
  const hit: SegmentHit = { distance: 0, fraction: 0 };
  lines.forEach((line, component) => {
    if (line.xs.length < 2) {
      const single = onePoint(line, component, px, py);
      if (best === null || single.distance < best.distance) best = single;
      return;
    }
    for (let segment = 0; segment + 1 < line.xs.length; segment += 1) {
      segmentDistance(line, segment, px, py, hit);
      if (best === null || hit.distance < best.distance) {
        best = { distance: hit.distance, component, segment, position: positionOf(line, segment, hit.fraction) };
      }
    }
  });
  return best as unknown as NearestPoint;
}

export interface PlanarBox {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export const emptyPlanarBox = (): PlanarBox => ({ minX: Number.POSITIVE_INFINITY, minY: Number.POSITIVE_INFINITY, maxX: Number.NEGATIVE_INFINITY, maxY: Number.NEGATIVE_INFINITY });

/** Widens `box` over the vertices `first` to `last` (inclusive) of the line, and answers it. */
export function growPlanarBox(box: PlanarBox, line: { xs: Float64Array; ys: Float64Array }, first = 0, last = line.xs.length - 1): PlanarBox {
  for (let vertex = first; vertex <= last; vertex += 1) {
    const x = line.xs[vertex] as number;
    const y = line.ys[vertex] as number;
    if (x < box.minX) box.minX = x;
    if (x > box.maxX) box.maxX = x;
    if (y < box.minY) box.minY = y;
    if (y > box.maxY) box.maxY = y;
  }
  return box;
}

interface Block extends PlanarBox {
  component: number;
  first: number;
  last: number;
}

/** A nearest-point search over fixed polylines, answering into its fields. */
export interface NearestSearch {
  distance: number;
  component: number;
  segment: number;
  position: number;
  query(px: number, py: number): void;
}

/** Whether the box at `offset` (min x, min y, max x, max y) lies farther than `limit` from the point; squared, which the margin keeps safe. */
function farther(boxes: Float64Array, offset: number, px: number, py: number, limit: number): boolean {
  const minX = boxes[offset] as number;
  const minY = boxes[offset + 1] as number;
  const maxX = boxes[offset + 2] as number;
  const maxY = boxes[offset + 3] as number;
  const dx = minX > px ? minX - px : px > maxX ? px - maxX : 0;
  const dy = minY > py ? minY - py : py > maxY ? py - maxY : 0;
  return dx * dx + dy * dy > limit * limit;
}

export class PolylineIndex implements NearestSearch {
  private readonly blocks: Block[] = [];
  /** Each block's box: min x, min y, max x, max y. */
  private readonly boxes: Float64Array;
  /** The same for each group of `GROUP_SIZE` consecutive blocks. */
  private readonly groupBoxes: Float64Array;
  private lastBlock = 0;
  private bestBlock = 0;

  constructor(
    readonly lines: readonly PlanarPolyline[],
    floats: FloatArrays = freshFloats,
  ) {
    if (lines.length === 0) throw new Error('pointToMultiPolylineMeasurement: at least one polyline component is required.');
    lines.forEach((line, component) => {
      const segmentCount = Math.max(1, line.xs.length - 1);
      for (let first = 0; first < segmentCount; first += BLOCK_SIZE) {
        const last = Math.min(segmentCount - 1, first + BLOCK_SIZE - 1);
        this.blocks.push({ component, first, last, ...growPlanarBox(emptyPlanarBox(), line, first, Math.min(last + 1, line.xs.length - 1)) });
      }
    });
    const boxes = floats(this.blocks.length * 4);
    this.blocks.forEach((block, index) => {
      boxes[index * 4] = block.minX;
      boxes[index * 4 + 1] = block.minY;
      boxes[index * 4 + 2] = block.maxX;
      boxes[index * 4 + 3] = block.maxY;
    });
    this.boxes = boxes;
    const groupCount = Math.ceil(this.blocks.length / GROUP_SIZE);
    const groupBoxes = floats(groupCount * 4);
    for (let group = 0; group < groupCount; group += 1) {
      let minX = Number.POSITIVE_INFINITY;
      let minY = Number.POSITIVE_INFINITY;
      let maxX = Number.NEGATIVE_INFINITY;
      let maxY = Number.NEGATIVE_INFINITY;
      for (let block = group * GROUP_SIZE; block < Math.min(this.blocks.length, (group + 1) * GROUP_SIZE); block += 1) {
        minX = Math.min(minX, boxes[block * 4] as number);
        minY = Math.min(minY, boxes[block * 4 + 1] as number);
        maxX = Math.max(maxX, boxes[block * 4 + 2] as number);
        maxY = Math.max(maxY, boxes[block * 4 + 3] as number);
      }
      groupBoxes[group * 4] = minX;
      groupBoxes[group * 4 + 1] = minY;
      groupBoxes[group * 4 + 2] = maxX;
      groupBoxes[group * 4 + 3] = maxY;
    }
    this.groupBoxes = groupBoxes;
  }

  // The last answer, kept in fields so a query allocates nothing.
  distance = 0;
  component = 0;
  segment = 0;
  position = 0;
  private fraction = 0;

  nearest(px: number, py: number): NearestPoint {
    this.query(px, py);
    return { distance: this.distance, component: this.component, segment: this.segment, position: this.position };
  }

  /** Answers into `distance`, `component`, `segment` and `position`. */
  query(px: number, py: number): void {
    const blocks = this.blocks;
    this.distance = Number.POSITIVE_INFINITY;
    this.component = -1;
    this.segment = -1;
    this.fraction = 0;
    // The block that held the last answer first (neighbouring queries are near each other),
    // which gives a tight bound; then every block that could hold a point as near. The
    // answer is the nearest segment, earliest among equal distances, whatever the order.
    // Squared bounds are compared, which the margin keeps safe.
    // A group whose box is farther than the best so far holds no block worth a visit.
    const boxes = this.boxes;
    const groupBoxes = this.groupBoxes;
    const hint = this.lastBlock;
    this.visit(hint, px, py);
    // One block: nothing else to bound.
    for (let group = 0; blocks.length > 1 && group * GROUP_SIZE < blocks.length; group += 1) {
      if (farther(groupBoxes, group * 4, px, py, this.distance + BOUND_MARGIN_METERS)) continue;
      const last = Math.min(blocks.length, (group + 1) * GROUP_SIZE);
      for (let index = group * GROUP_SIZE; index < last; index += 1) {
        if (index === hint) continue;
        if (farther(boxes, index * 4, px, py, this.distance + BOUND_MARGIN_METERS)) continue;
        this.visit(index, px, py);
      }
    }
    this.lastBlock = this.bestBlock;
    // No segment nearer than infinity (a point off every scale) has no position.
    const line = this.lines[this.component];
    this.position = line === undefined ? Number.NaN : line.xs.length < 2 ? 0 : positionOf(line, this.segment, this.fraction);
  }

  private visit(index: number, px: number, py: number): void {
    const block = this.blocks[index] as Block;
    const component = block.component;
    const line = this.lines[component] as PlanarPolyline;
    if (line.xs.length < 2) {
      const single = onePoint(line, component, px, py);
      if (single.distance < this.distance || (single.distance === this.distance && this.isEarlier(component, 0))) {
        this.distance = single.distance;
        this.component = component;
        this.segment = 0;
        this.fraction = 0;
        this.bestBlock = index;
      }
      return;
    }
    // `segmentDistance`'s arithmetic, inline.
    const xs = line.xs;
    const ys = line.ys;
    segmentTests += block.last - block.first + 1;
    let ax = xs[block.first] as number;
    let ay = ys[block.first] as number;
    for (let segment = block.first; segment <= block.last; segment += 1) {
      const bx = xs[segment + 1] as number;
      const by = ys[segment + 1] as number;
      const { fraction: t, distance } = projectOntoSegment(px, py, ax, ay, bx - ax, by - ay, projection);
      if (distance < this.distance || (distance === this.distance && this.isEarlier(component, segment))) {
        this.distance = distance;
        this.component = component;
        this.segment = segment;
        this.fraction = t;
        this.bestBlock = index;
      }
      ax = bx;
      ay = by;
    }
  }

  private isEarlier(component: number, segment: number): boolean {
    return component < this.component || (component === this.component && segment < this.segment);
  }
}

