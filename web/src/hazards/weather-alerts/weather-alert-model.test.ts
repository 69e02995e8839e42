import { describe, expect, it } from 'vitest';
import type { CapAlert } from './weather-alert-cap';
import {
  alertLevelForSeverity,
  alertLevelRank,
  condenseAlerts,
  describeAlerts,
  DeterministicWeatherAlertProvider,
  ImoCapWeatherAlertProvider,
  nationalAlertLocation,
} from './weather-alert-model';

const now = new Date('2026-02-15T12:00:00.000Z');

let serial = 0;
/** One alert in the feed's shape, each with an identifier of its own as the feed gives. */
function alert(fields: Partial<Record<keyof CapAlert, unknown>> = {}): CapAlert {
  serial += 1;
  return {
    identifier: `2.49.0.0.352.0.IS.${serial}`,
    category: ['Met'],
    severity: 'Moderate',
    urgency: 'Expected',
    certainty: 'Likely',
    msgtype: 'Alert',
    headline_is: 'Gul viðvörun: Hvassviðri',
    event_is: 'Hvassviðri',
    geocode_is: { region: ['Faxaflói'] },
    onset: '2026-02-15T12:00:00-00:00',
    expires: '2026-02-15T20:00:00-00:00',
    ...fields,
  };
}

describe('levels', () => {
  it.each([
    ['Extreme', 'red'],
    ['SEVERE', 'orange'],
    ['moderate', 'yellow'],
    [' Severe ', 'orange'],
    ['Minor', 'unknown'],
    ['Unknown', 'unknown'],
    [undefined, 'unknown'],
    [null, 'unknown'],
    [3, 'unknown'],
  ] as const)('severity %s → %s', (severity, level) => {
    expect(alertLevelForSeverity(severity)).toBe(level);
  });

  it('ranks green 0 to red 3', () => {
    expect((['green', 'yellow', 'orange', 'red'] as const).map(alertLevelRank)).toEqual([0, 1, 2, 3]);
  });
});

describe('condenseAlerts', () => {
  it.each([
    ['an empty list', []],
    ['only non-weather alerts', [alert({ category: ['Geo'], severity: 'Extreme' }), alert({ category: 'Safety' })]],
  ])('%s gives the green no-warnings snapshot', (_name, list) => {
    expect(condenseAlerts(list, now)).toEqual({
      providerId: 'imo-cap-weather-alerts',
      source: 'Veðurstofa Íslands',
      level: 'green',
      title: 'Engar veðurviðvaranir á Íslandi',
      description: 'Engar virkar veðurviðvaranir fundust á landinu.',
      locationName: 'Allt Ísland',
      validFrom: null,
      validTo: null,
      generatedAt: now,
    });
  });

  it('one severe and two moderate: orange, the count of all, the severe alone described, the period of all', () => {
    const snapshot = condenseAlerts(
      [
        alert({ event_is: 'Hríð', geocode_is: { region: ['Suðurland'] }, onset: '2026-02-15T09:00:00-00:00', expires: '2026-02-16T03:00:00-00:00' }),
        alert({ severity: 'Severe', event_is: 'Stormur', geocode_is: { region: ['Vestfirðir'] }, onset: '2026-02-15T15:00:00-00:00', expires: '2026-02-15T23:00:00-00:00' }),
        alert({ event_is: 'Hvassviðri', category: 'met' }),
      ],
      now,
    );
    expect(snapshot).toMatchObject({
      level: 'orange',
      title: '3 virkar veðurviðvaranir á Íslandi',
      description: 'Svæði: Vestfirðir. Tegundir: Stormur.',
      validFrom: new Date('2026-02-15T09:00:00Z'),
      validTo: new Date('2026-02-16T03:00:00Z'),
    });
  });

  it.each([
    ['alone', [alert({ severity: null })], 'unknown'],
    ['of every unreadable form', [alert({ severity: 3 }), alert({ severity: 'Minor' }), alert({ severity: 'Unknown' })], 'unknown'],
    ['beside a yellow one, which leads', [alert({ severity: 'Minor', event_is: 'Þoka' }), alert({ event_is: 'Hvassviðri' })], 'yellow'],
  ])('an alert in force of unreadable severity, %s, is never green', (_name, list, level) => {
    expect(condenseAlerts(list, now).level).toBe(level);
  });

  it('alerts of one level: the first in feed order leads, both feed the description', () => {
    const snapshot = condenseAlerts([alert({ event_is: 'Hvassviðri', geocode_is: { a: ['Faxaflói'] } }), alert({ event_is: 'Snjókoma', geocode_is: { a: ['Breiðafjörður'] } })], now);
    expect([snapshot.level, snapshot.description]).toEqual(['yellow', 'Svæði: Faxaflói, Breiðafjörður. Tegundir: Hvassviðri, Snjókoma.']);
  });

  it.each([
    ['its headline', alert(), 'Gul viðvörun: Hvassviðri'],
    ['its event without a headline', alert({ headline_is: '  ' }), 'Hvassviðri'],
    ['the default without either', alert({ headline_is: undefined, event_is: null }), 'Veðurviðvörun á Íslandi'],
  ])('a single alert is titled by %s', (_name, only, title) => {
    expect(condenseAlerts([only], now).title).toBe(title);
  });

  it.each([
    ['an unparseable onset is ignored', [alert({ onset: 'bráðum' })], null, '2026-02-15T20:00:00.000Z'],
    ['no dates at all', [alert({ onset: undefined, expires: '' })], null, null],
    ['"-00:00" times across alerts', [alert({ onset: '2026-02-15T06:00:00-00:00' }), alert({ expires: '2026-02-17T00:00:00-00:00' })], '2026-02-15T06:00:00.000Z', '2026-02-17T00:00:00.000Z'],
  ])('period: %s', (_name, list, from, to) => {
    const snapshot = condenseAlerts(list, now);
    expect([snapshot.validFrom?.toISOString() ?? null, snapshot.validTo?.toISOString() ?? null]).toEqual([from, to]);
  });
});

describe('what stands now', () => {
  // At 12:00 on 15 February, Iceland time.
  const yellow = (fields: Partial<Record<keyof CapAlert, unknown>> = {}) => alert({ severity: 'Moderate', ...fields });
  it.each([
    ['a cancelled alert is no warning', [yellow({ msgtype: 'Cancel' })], 'green', 'Engar veðurviðvaranir á Íslandi'],
    ['a "cancel" beside one in force leaves that one alone', [yellow({ msgtype: 'cancel', severity: 'Extreme' }), yellow({ headline_is: 'Gul viðvörun: Hríð' })], 'yellow', 'Gul viðvörun: Hríð'],
    ['the same alert twice counts once', (() => { const one = yellow(); return [one, { ...one }]; })(), 'yellow', 'Gul viðvörun: Hvassviðri'],
    ['an alert expired three hours ago does not keep the card yellow', [yellow({ onset: '2026-02-15T01:00:00-00:00', expires: '2026-02-15T09:00:00-00:00' })], 'green', 'Engar veðurviðvaranir á Íslandi'],
    ['an expired one beside one in force is not counted', [yellow({ expires: '2026-02-15T09:00:00-00:00' }), yellow({ severity: 'Severe', headline_is: 'Appelsínugul viðvörun: Stormur' })], 'orange', 'Appelsínugul viðvörun: Stormur'],
    ['an alert whose start cannot be read still counts', [yellow({ onset: 'bráðum' })], 'yellow', 'Gul viðvörun: Hvassviðri'],
    ['an upcoming alert is shown with its period', [yellow({ onset: '2026-02-15T18:00:00-00:00', expires: '2026-02-16T06:00:00-00:00' })], 'yellow', 'Gul viðvörun: Hvassviðri'],
  ])('%s', (_name, list, level, title) => {
    const snapshot = condenseAlerts(list, now);
    expect([snapshot.level, snapshot.title]).toEqual([level, title]);
  });

  it('of two listings of one alert the newer stays', () => {
    const older = yellow({ identifier: 'a', sent: '2026-02-15T06:00:00-00:00', expires: '2026-02-15T20:00:00-00:00' });
    const newer = { ...older, sent: '2026-02-15T08:00:00-00:00', expires: '2026-02-16T02:00:00-00:00' };
    const snapshot = condenseAlerts([older, newer], now);
    expect([snapshot.title, snapshot.validTo?.toISOString()]).toEqual(['Gul viðvörun: Hvassviðri', '2026-02-16T02:00:00.000Z']);
  });

  it('times without a zone are Iceland time, whatever the device zone', () => {
    const snapshot = condenseAlerts([yellow({ onset: '2026-02-15T10:00:00', expires: '2026-02-15T13:00:00' })], now);
    expect([snapshot.level, snapshot.validFrom?.toISOString(), snapshot.validTo?.toISOString()]).toEqual(['yellow', '2026-02-15T10:00:00.000Z', '2026-02-15T13:00:00.000Z']);
  });
});

describe('describeAlerts', () => {
  const areas = (names: string[]) => alert({ geocode_is: { region: names }, event_is: '' });

  it.each([
    ['nine areas: eight and one more', [areas(['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'])], 'Svæði: A, B, C, D, E, F, G, H og 1 til viðbótar.'],
    ['ten areas over two alerts, repeats dropped', [areas(['A', 'B', 'C', 'D', 'E']), areas(['E', 'F', 'G', 'H', 'I', 'J'])], 'Svæði: A, B, C, D, E, F, G, H og 2 til viðbótar.'],
    ['types only', [alert({ geocode_is: undefined, event_is: ' Hríð ' })], 'Tegundir: Hríð.'],
    [
      'seven types: the seventh dropped unmentioned',
      ['T1', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7'].map((type) => alert({ geocode_is: {}, event_is: type })),
      'Tegundir: T1, T2, T3, T4, T5, T6.',
    ],
    ['neither', [alert({ geocode_is: {}, event_is: undefined })], 'Veðurviðvaranir eru í gildi á Íslandi.'],
  ])('%s', (_name, list, text) => {
    expect(describeAlerts(list)).toBe(text);
  });
});

describe('providers', () => {
  it('the live provider condenses the fetched list, 204 giving green now', async () => {
    const empty = new Response(null, { status: 204 });
    const provider = new ImoCapWeatherAlertProvider(async () => empty, () => now);
    expect(provider.id).toBe('imo-cap-weather-alerts');
    await expect(provider.getAlerts()).resolves.toMatchObject({ level: 'green', generatedAt: now });
  });

  it('the fallback knows nothing and says so', async () => {
    const provider = new DeterministicWeatherAlertProvider();
    expect(await provider.getAlerts(nationalAlertLocation)).toEqual({
      providerId: 'weather-alerts-deterministic',
      source: 'Veðurstofa Íslands',
      level: 'unknown',
      title: 'Veðurviðvaranir ekki tiltækar',
      description: 'Ekki tókst að sækja viðvaranir Veðurstofunnar. Ekki er vitað hvort viðvaranir séu í gildi.',
      locationName: 'Allt Ísland',
      validFrom: null,
      validTo: null,
      generatedAt: new Date('2026-08-02T12:00:00Z'),
    });
  });
});
