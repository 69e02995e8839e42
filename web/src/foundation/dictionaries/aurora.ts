const is = {
  'aurora.title': '🌌 Norðurljós',
  'aurora.subtitle': 'Aurora Score fyrir kvöldið',
  'aurora.timeline.title': 'Bestu stundir kvöldsins',
  'aurora.timeline.hint': 'KP · ský · score',
  'aurora.timeline.aria': 'Norðurljósaspá eftir klukkustundum',
  'aurora.loading': 'Sæki norðurljósaspá…',
  'aurora.outlook.weak': 'Litlar líkur',
  'aurora.outlook.fair': 'Sæmilegar líkur',
  'aurora.outlook.good': 'Góðar líkur',
  'aurora.outlook.excellent': 'Mjög góðar líkur',
  'aurora.metric.bestTime': 'Besti tími',
  'aurora.metric.cloudCover': 'Skýjahula',
  'aurora.metric.darkness': 'Myrkur',
  'aurora.timeline.clouds': 'ský',
  'aurora.provider.detail': 'KP-spá · skýjahula · myrkur',
  'aurora.errorPrefix': 'Ekki tókst að sækja norðurljósaspá',
} as const;

const en = {
  'aurora.title': '🌌 Northern lights',
  'aurora.subtitle': 'Aurora Score for tonight',
  'aurora.timeline.title': 'Best times tonight',
  'aurora.timeline.hint': 'KP · clouds · score',
  'aurora.timeline.aria': 'Hourly northern-lights forecast',
  'aurora.loading': 'Fetching northern-lights forecast…',
  'aurora.outlook.weak': 'Low chance',
  'aurora.outlook.fair': 'Fair chance',
  'aurora.outlook.good': 'Good chance',
  'aurora.outlook.excellent': 'Excellent chance',
  'aurora.metric.bestTime': 'Best time',
  'aurora.metric.cloudCover': 'Cloud cover',
  'aurora.metric.darkness': 'Darkness',
  'aurora.timeline.clouds': 'clouds',
  'aurora.provider.detail': 'KP forecast · cloud cover · darkness',
  'aurora.errorPrefix': 'Could not fetch northern-lights forecast',
} as const satisfies Record<keyof typeof is, string>;

export const aurora = { is, en };
