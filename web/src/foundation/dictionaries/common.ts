const is = {
  'common.language': 'Tungumál',
  'common.icelandic': 'Íslenska',
  'common.english': 'English',
  'common.updated': 'Uppfært',
  'common.fallbackData': 'Varagögn',
  'common.liveProviderUnavailable': 'Lifandi gagnaveita svaraði ekki',
} as const;

const en = {
  'common.language': 'Language',
  'common.icelandic': 'Icelandic',
  'common.english': 'English',
  'common.updated': 'Updated',
  'common.fallbackData': 'Fallback data',
  'common.liveProviderUnavailable': 'Live data provider did not respond',
} as const satisfies Record<keyof typeof is, string>;

export const common = { is, en };
