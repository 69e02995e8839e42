// Whether the sun is down at a place at an instant, from the same sunrise and sunset
// the hero card shows, so an hour's icon and the hero agree on night.
import { sunPlaceAt, sunTimes } from '../../foundation/sun-astronomy';

const dayMs = 86_400_000;

function between(time: number, sunrise: Date | null, sunset: Date | null): boolean | null {
  if (sunrise === null && sunset === null) return null;
  const after = sunrise === null || time >= sunrise.getTime();
  const before = sunset === null || time < sunset.getTime();
  return after && before;
}

/**
 * True between sunset and sunrise. A summer sunset after midnight belongs to the day
 * before, so that day is asked too; on a day without either (polar night or midnight
 * sun) the sun's declination against the latitude decides.
 */
export function isSunDown(latitude: number, longitude: number, at: Date): boolean {
  const time = at.getTime();
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude) || !Number.isFinite(time)) return false;
  const today = sunTimes(latitude, longitude, at);
  const yesterday = sunTimes(latitude, longitude, new Date(time - dayMs));
  const upToday = between(time, today.sunrise, today.sunset);
  if (upToday === true || between(time, yesterday.sunrise, yesterday.sunset) === true) return false;
  if (upToday === false) return true;
  // Neither sunrise nor sunset today (polar night or midnight sun): the sun's height now decides.
  return sunPlaceAt(latitude, longitude, at).elevation < 0;
}
