// Sunrise and sunset as the published almanac equations give them (the low-precision
// solar position of the NOAA solar calculator, refraction and the sun's half disc as
// 0.833° below the horizon), written apart from the page's own astronomy so that a
// check against it can catch a wrong sun time. For Reykjavík it gives the almanacs'
// 11:22 and 15:29 on 21 December 2026 and 02:55 and 00:04 on 21 June.
const degree = Math.PI / 180;
const dayMilliseconds = 86_400_000;

function sunOn(instantMs: number): { declination: number; equationOfTimeMinutes: number } {
  const centuries = (instantMs / dayMilliseconds + 2_440_587.5 - 2_451_545) / 36_525;
  const meanLongitude = (280.46646 + centuries * (36_000.76983 + centuries * 0.0003032)) % 360;
  const meanAnomaly = 357.52911 + centuries * (35_999.05029 - 0.0001537 * centuries);
  const eccentricity = 0.016708634 - centuries * (0.000042037 + 0.0000001267 * centuries);
  const centre =
    Math.sin(meanAnomaly * degree) * (1.914602 - centuries * (0.004817 + 0.000014 * centuries)) +
    Math.sin(2 * meanAnomaly * degree) * (0.019993 - 0.000101 * centuries) +
    Math.sin(3 * meanAnomaly * degree) * 0.000289;
  const node = 125.04 - 1934.136 * centuries;
  const apparentLongitude = meanLongitude + centre - 0.00569 - 0.00478 * Math.sin(node * degree);
  const meanObliquity = 23 + (26 + (21.448 - centuries * (46.815 + centuries * (0.00059 - centuries * 0.001813))) / 60) / 60;
  const obliquity = meanObliquity + 0.00256 * Math.cos(node * degree);
  const y = Math.tan((obliquity / 2) * degree) ** 2;
  const l2 = 2 * meanLongitude * degree;
  const m = meanAnomaly * degree;
  const equationOfTime =
    y * Math.sin(l2) - 2 * eccentricity * Math.sin(m) + 4 * eccentricity * y * Math.sin(m) * Math.cos(l2) - 0.5 * y * y * Math.sin(2 * l2) - 1.25 * eccentricity * eccentricity * Math.sin(2 * m);
  return { declination: Math.asin(Math.sin(obliquity * degree) * Math.sin(apparentLongitude * degree)), equationOfTimeMinutes: (4 * equationOfTime) / degree };
}

/** Minutes after the UTC midnight of `midnightMs` (above 1440 for a sunset after midnight), or null without one. */
function sunEvent(latitude: number, longitude: number, midnightMs: number, side: -1 | 1): number | null {
  let minutes = 720 - 4 * longitude;
  // The sun's place at the event itself: three rounds settle it well under a minute.
  for (let round = 0; round < 3; round += 1) {
    const sun = sunOn(midnightMs + minutes * 60_000);
    const cosHourAngle = Math.cos(90.833 * degree) / (Math.cos(latitude * degree) * Math.cos(sun.declination)) - Math.tan(latitude * degree) * Math.tan(sun.declination);
    if (Math.abs(cosHourAngle) > 1) return null;
    minutes = 720 - 4 * longitude - sun.equationOfTimeMinutes + (side * 4 * Math.acos(cosHourAngle)) / degree;
  }
  return minutes;
}

/** Sunrise and sunset of the UTC date of `day` at the place, in minutes after that midnight. */
export function almanacSunMinutes(latitude: number, longitude: number, day: Date): { sunrise: number | null; sunset: number | null } {
  const midnight = Math.floor(day.getTime() / dayMilliseconds) * dayMilliseconds;
  return { sunrise: sunEvent(latitude, longitude, midnight, -1), sunset: sunEvent(latitude, longitude, midnight, 1) };
}
