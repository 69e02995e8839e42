// The routing service's encoded route shapes, at six decimal places.
import { runToEnd } from '../../foundation/event-loop-slices';
import { POINTS_PER_STEP } from '../../foundation/geo';

export function decodePolyline6(encoded: string): Array<[number, number]> {
  return runToEnd(decodePolyline6Steps(encoded));
}

/** The decoder as steps for `runInSlices`: a long shape decodes without one long task. */
export function* decodePolyline6Steps(encoded: string): Generator<void, Array<[number, number]>> {
  const points: Array<[number, number]> = [];
  let index = 0;
  let latitude = 0;
  let longitude = 0;
  const readDelta = (): number | null => {
    let result = 0;
    let shift = 0;
    let group: number;
    do {
      if (index >= encoded.length) return null;
      group = encoded.charCodeAt(index++) - 63;
      result += (group & 0x1f) * 2 ** shift;
      shift += 5;
    } while (group >= 0x20);
    // Arithmetic instead of bit operators: long routes overflow 32-bit values.
    const half = Math.floor(result / 2);
    return result % 2 === 1 ? -half - 1 : half;
  };
  while (index < encoded.length) {
    const dLatitude = readDelta();
    if (dLatitude === null) break;
    const dLongitude = readDelta();
    if (dLongitude === null) break;
    latitude += dLatitude;
    longitude += dLongitude;
    points.push([latitude / 1e6, longitude / 1e6]);
    if (points.length % POINTS_PER_STEP === 0) yield;
  }
  return points;
}
