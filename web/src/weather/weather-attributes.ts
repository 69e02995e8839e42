// The hero card's normalised weather record as published on #scene, which the scene's
// layers read as their fallback inputs.
import { defineAttribute, fixedNumberFormat, oneOf } from '../foundation/attribute-key';
import { weatherConditions } from './weather-types';

export const weatherPublication = {
  condition: defineAttribute('data-weather-condition', oneOf(weatherConditions)),
  cloudCover: defineAttribute('data-weather-cloud-cover', fixedNumberFormat(3)),
  precipitation: defineAttribute('data-weather-precipitation', fixedNumberFormat(3)),
  humidity: defineAttribute('data-weather-humidity', fixedNumberFormat(3)),
  visibility: defineAttribute('data-weather-visibility', fixedNumberFormat(0)),
  dewPoint: defineAttribute('data-weather-dew-point', fixedNumberFormat(2)),
  windSpeed: defineAttribute('data-weather-wind-speed', fixedNumberFormat(2)),
  temperature: defineAttribute('data-weather-temperature', fixedNumberFormat(2)),
  windDirection: defineAttribute('data-weather-wind-direction', fixedNumberFormat(1)),
} as const;
