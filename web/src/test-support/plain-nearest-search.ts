// The plain nearest-point scan behind the search interface, for checking the index
// against: the same answers, found by visiting every segment.
import { nearestPointPlain, type NearestSearch, type PlanarPolyline } from '../route-matching/measurement/nearest-point';

export class PlainNearestSearch implements NearestSearch {
  distance = 0;
  component = 0;
  segment = 0;
  position = 0;

  constructor(readonly lines: readonly PlanarPolyline[]) {
    if (lines.length === 0) throw new Error('pointToMultiPolylineMeasurement: at least one polyline component is required.');
  }

  query(px: number, py: number): void {
    const nearest = nearestPointPlain(this.lines, px, py);
    this.distance = nearest.distance;
    this.component = nearest.component;
    this.segment = nearest.segment;
    this.position = nearest.position;
  }
}
