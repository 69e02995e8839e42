const is = {
  'nationalSummary.title': '🇮🇸 Ísland í dag',
  'nationalSummary.subtitle': 'Helstu veðuröfgarnar á landinu',
  'nationalSummary.loading': 'Sæki landsyfirlit…',
  'nationalSummary.provider.openMeteoFallback': '🟡 Open-Meteo · varaleið',
  'nationalSummary.provider.imo': '🟢 Veðurstofa Íslands',
  'nationalSummary.provider.imoDetail': 'Landsyfirlit reiknað úr IMO-stöðvum',
  'nationalSummary.provider.imoUnavailable': 'Veðurstofa Íslands svaraði ekki',
  'nationalSummary.metric.warmest': 'Hæsti hiti',
  'nationalSummary.metric.coldest': 'Lægsti hiti',
  'nationalSummary.metric.windiest': 'Mestur vindur',
  'nationalSummary.metric.wettest': 'Mest úrkoma',
  'nationalSummary.errorPrefix': 'Ekki tókst að sækja landsyfirlit',
  'nationalSummary.unknown.temperature': 'Engin nothæf hitamæling',
  'nationalSummary.unknown.wind': 'Engin nothæf vindmæling',
  'nationalSummary.unknown.precipitation': 'Engin nothæf 10 mínútna úrkomumæling',
  'nationalSummary.unknown.tenMinuteFailed': '10 mínútna mælingar bárust ekki',
} as const;

const en = {
  'nationalSummary.title': '🇮🇸 Iceland today',
  'nationalSummary.subtitle': 'Key weather extremes across Iceland',
  'nationalSummary.loading': 'Fetching national summary…',
  'nationalSummary.provider.openMeteoFallback': '🟡 Open-Meteo · fallback',
  'nationalSummary.provider.imo': '🟢 Veðurstofa Íslands',
  'nationalSummary.provider.imoDetail': 'National summary calculated from IMO stations',
  'nationalSummary.provider.imoUnavailable': 'Veðurstofa Íslands did not respond',
  'nationalSummary.metric.warmest': 'Highest temperature',
  'nationalSummary.metric.coldest': 'Lowest temperature',
  'nationalSummary.metric.windiest': 'Strongest wind',
  'nationalSummary.metric.wettest': 'Most precipitation',
  'nationalSummary.errorPrefix': 'Could not fetch national summary',
  'nationalSummary.unknown.temperature': 'No usable temperature reading',
  'nationalSummary.unknown.wind': 'No usable wind reading',
  'nationalSummary.unknown.precipitation': 'No usable 10-minute precipitation reading',
  'nationalSummary.unknown.tenMinuteFailed': '10-minute observations could not be fetched',
} as const satisfies Record<keyof typeof is, string>;

export const nationalSummary = { is, en };
