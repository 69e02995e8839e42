// The sun at a place: its elevation and direction of travel at an instant, and the
// day's sunrise and sunset. The sun's low-precision position (the Astronomical
// Almanac's formulas, good to about a minute at these latitudes); each event is
// solved at its own time so the quick change of declination around the equinoxes
// does not shift it. Pure: no clock, no zone but UTC (Iceland's time).

export interface SunTimes {
  /** Null on a day the sun does not rise (polar night) or does not set (midnight sun). */
  readonly sunrise: Date | null;
  readonly sunset: Date | null;
}

const degree = Math.PI / 180;
const dayMilliseconds = 86_400_000;
const julianDayOfEpoch = 2440587.5;
const j2000 = 2451545.0;
/** Refraction at the horizon and the sun's radius: the upper limb touches the horizon. */
const horizonAltitude = -0.833;

function normalizeDegrees(value: number): number {
  return ((value % 360) + 360) % 360;
}

interface SunPosition {
  readonly declination: number;
  /** Minutes the sundial runs ahead of mean solar time. */
  readonly equationOfTimeMinutes: number;
}

function sunPositionAt(milliseconds: number): SunPosition {
  const n = milliseconds / dayMilliseconds + julianDayOfEpoch - j2000;
  const meanLongitude = normalizeDegrees(280.46 + 0.9856474 * n);
  const meanAnomaly = normalizeDegrees(357.528 + 0.9856003 * n) * degree;
  const eclipticLongitude = (meanLongitude + 1.915 * Math.sin(meanAnomaly) + 0.02 * Math.sin(2 * meanAnomaly)) * degree;
  const obliquity = (23.439 - 0.0000004 * n) * degree;
  const rightAscension = normalizeDegrees(Math.atan2(Math.cos(obliquity) * Math.sin(eclipticLongitude), Math.cos(eclipticLongitude)) / degree);
  let difference = meanLongitude - rightAscension;
  if (difference > 180) difference -= 360;
  if (difference < -180) difference += 360;
  return {
    declination: Math.asin(Math.sin(obliquity) * Math.sin(eclipticLongitude)) / degree,
    equationOfTimeMinutes: 4 * difference,
  };
}

/** The event's time of the day in minutes after 00:00 UTC, or null when the sun does not reach the horizon. */
function solveEvent(latitude: number, longitude: number, midnight: number, direction: -1 | 1): number | null {
  let minutes = 720 - 4 * longitude;
  for (let step = 0; step < 4; step += 1) {
    const sun = sunPositionAt(midnight + minutes * 60_000);
    const declination = sun.declination * degree;
    const phi = latitude * degree;
    const cosHourAngle = (Math.sin(horizonAltitude * degree) - Math.sin(phi) * Math.sin(declination)) / (Math.cos(phi) * Math.cos(declination));
    if (!(cosHourAngle >= -1 && cosHourAngle <= 1)) return null;
    const hourAngle = Math.acos(cosHourAngle) / degree;
    minutes = 720 - 4 * longitude - sun.equationOfTimeMinutes + direction * 4 * hourAngle;
  }
  return minutes;
}

/**
 * Sunrise and sunset around the solar noon of the UTC calendar date of `day` (Iceland's
 * date). A summer sunset after midnight belongs to the day it ends, so it can fall on the
 * next date.
 */
export function sunTimes(latitude: number, longitude: number, day: Date): SunTimes {
  const time = day.getTime();
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude) || !Number.isFinite(time) || Math.abs(latitude) > 90) {
    return { sunrise: null, sunset: null };
  }
  const midnight = Math.floor(time / dayMilliseconds) * dayMilliseconds;
  const at = (minutes: number | null): Date | null => (minutes === null ? null : new Date(midnight + minutes * 60_000));
  return { sunrise: at(solveEvent(latitude, longitude, midnight, -1)), sunset: at(solveEvent(latitude, longitude, midnight, 1)) };
}

export interface SunPlace {
  /** Degrees of the sun's centre above the horizon, without refraction; NaN for unreadable input. */
  readonly elevation: number;
  /** True while the elevation grows (the morning half of the solar day). */
  readonly rising: boolean;
  /** Degrees clockwise from north (90 east, 180 south). */
  readonly azimuth: number;
  /** The solar time of day as a fraction: 0 and 1 solar midnight, 0.5 solar noon. */
  readonly solarDayFraction: number;
}

/** The sun's elevation and direction of travel at `instant` seen from the place. */
export function sunPlaceAt(latitude: number, longitude: number, instant: Date): SunPlace {
  const time = instant.getTime();
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude) || !Number.isFinite(time) || Math.abs(latitude) > 90) {
    return { elevation: Number.NaN, rising: false, azimuth: Number.NaN, solarDayFraction: Number.NaN };
  }
  const sun = sunPositionAt(time);
  const utcMinutes = (((time % dayMilliseconds) + dayMilliseconds) % dayMilliseconds) / 60_000;
  const solarMinutes = utcMinutes + 4 * longitude + sun.equationOfTimeMinutes;
  // Hour angle: 0 at solar noon, negative in the morning.
  const hourAngle = normalizeDegrees(solarMinutes / 4) - 180;
  const phi = latitude * degree;
  const declination = sun.declination * degree;
  const sinElevation = Math.sin(phi) * Math.sin(declination) + Math.cos(phi) * Math.cos(declination) * Math.cos(hourAngle * degree);
  const elevation = Math.asin(Math.max(-1, Math.min(1, sinElevation))) / degree;
  const h = hourAngle * degree;
  const fromSouth = Math.atan2(Math.sin(h), Math.cos(h) * Math.sin(phi) - Math.tan(declination) * Math.cos(phi)) / degree;
  return {
    elevation,
    rising: hourAngle < 0 && Math.abs(latitude) < 90,
    azimuth: normalizeDegrees(fromSouth + 180),
    solarDayFraction: (hourAngle + 180) / 360,
  };
}
