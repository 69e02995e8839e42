const is = {
  'units.temperature': 'Hitastigseining',
  'units.celsius': 'Celsíus',
  'units.fahrenheit': 'Fahrenheit',
} as const;

const en = {
  'units.temperature': 'Temperature unit',
  'units.celsius': 'Celsius',
  'units.fahrenheit': 'Fahrenheit',
} as const satisfies Record<keyof typeof is, string>;

export const units = { is, en };
