// IMO API list of active CAP alerts ("/cap/capbroker/active/detailed/all"). The
// real service answers 204 without a body when nothing is active (200 "[]" has
// also been seen), which is what this answers unless a test scripts a list. Each
// element of a list is one flat alert: `category` ["Met"], `severity` "Moderate",
// "Severe" or "Extreme", Icelandic and English texts side by side, `geocode_is`
// {region kind: [names]}, and times with a "-00:00" offset. `capAlert` and
// `sampleAlerts` build such lists for tests.

export const capPath = '/cap/capbroker/active/detailed/all';

const pad = (value) => String(value).padStart(2, '0');
/** "2026-02-15T12:00:00-00:00", the feed's own way of writing UTC. */
export function capTime(date) {
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}-00:00`;
}

const events = {
  wind: { is: 'Hvassviðri', en: 'Gale' },
  storm: { is: 'Stormur', en: 'Storm' },
  snow: { is: 'Hríð', en: 'Snowstorm' },
  rain: { is: 'Rigning', en: 'Rain' },
};

const levels = { Moderate: ['Gul', 'Yellow'], Severe: ['Appelsínugul', 'Orange'], Extreme: ['Rauð', 'Red'] };

/**
 * @param {{ id?: string, severity?: string, event?: string, regions?: string[], onset?: string, expires?: string, sent?: string }} [options]
 */
export function capAlert({ id, severity = 'Moderate', event = 'wind', regions = ['Faxaflói'], onset, expires, sent } = {}) {
  const kind = events[event] ?? events.wind;
  const [levelIs, levelEn] = levels[severity] ?? levels.Moderate;
  return {
    identifier: id ?? `2.49.0.0.352.0.IS.${Math.abs(hash(`${event}${regions.join()}`))}`,
    category: ['Met'],
    severity,
    urgency: 'Expected',
    certainty: 'Likely',
    msgtype: 'Alert',
    headline_is: `${levelIs} viðvörun: ${kind.is} - ${regions[0]}`,
    headline_en: `${levelEn} warning: ${kind.en} - ${regions[0]}`,
    event_is: kind.is,
    event_en: kind.en,
    description_is: `${kind.is} á svæðinu. Líkur á samgöngutruflunum.`,
    description_en: `${kind.en} in the area. Travel disruption likely.`,
    geocode_is: { region: regions },
    sent: sent ?? onset,
    onset,
    expires,
  };
}

function hash(text) {
  let value = 7;
  for (const char of text) value = (value * 31 + char.charCodeAt(0)) | 0;
  return value;
}

/** One orange and two yellow alerts around `now`, with an area name holding " og ". */
export function sampleAlerts(now = new Date()) {
  const at = (hours) => capTime(new Date(Math.floor(now.getTime() / 3_600_000) * 3_600_000 + hours * 3_600_000));
  return [
    capAlert({ severity: 'Moderate', event: 'wind', regions: ['Faxaflói', 'Breiðafjörður'], onset: at(-2), expires: at(10), sent: at(-6) }),
    capAlert({ severity: 'Severe', event: 'storm', regions: ['Strandir og Norðurland vestra', 'Vestfirðir'], onset: at(3), expires: at(20), sent: at(-6) }),
    capAlert({ severity: 'Moderate', event: 'snow', regions: ['Miðhálendið'], onset: at(6), expires: at(30), sent: at(-6) }),
  ];
}

export const routes = [{ path: capPath, handler: () => ({ status: 204, headers: {} }) }];
