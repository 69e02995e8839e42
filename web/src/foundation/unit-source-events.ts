// The events by which the cards hand their SI values to the unit presenters, one
// spelling each. The details are described here by what the presenters read, so
// this ground floor needs no card's types.
import { defineAttribute, oneOf, textFormat } from './attribute-key';

/** Sent by the forecast controller after each render, with the whole forecast. */
export const forecastUnitSourceEvent = 'frerin:forecast-unit-source';
/** Sent by the national summary controller after each render, with the summary. */
export const nationalSummaryUnitSourceEvent = 'frerin:national-summary-unit-source';
/** Sent by the road weather controller with the station observation, or no detail. */
export const roadWeatherUnitSourceEvent = 'frerin:vegagerdin-unit-source';
/** Sent by the road weather controller with how the station was chosen and how far it is. */
export const roadWeatherDistanceSourceEvent = 'frerin:vegagerdin-distance-source';

/**
 * On a forecast card: its label without the wind or precipitation part, which the
 * presenters append in the chosen unit (the condition and temperatures stay as written).
 */
export const cardLabelLeadAttribute = defineAttribute('data-label-lead', textFormat);

/**
 * On a national summary card: which metric it holds ("windiest", "wettest", …), by
 * which the presenters find the values they rewrite.
 */
export const summaryMetricAttribute = defineAttribute('data-metric', textFormat);

/** On a hero reading: present while the source sent no value, so the presenters leave its "—" alone. */
export const missingReadingAttribute = defineAttribute('data-missing', oneOf(['']));

/** Null stands for a value the source did not send; it stays "—" in every unit. */
export interface ForecastUnitSource {
  hourly: readonly { windSpeedMetersPerSecond: number | null; precipitationProbability: number | null }[];
  daily: readonly {
    precipitationMillimeters: number | null;
    precipitationProbability: number | null;
    maximumTemperatureCelsius: number | null;
    minimumTemperatureCelsius: number | null;
  }[];
}

export interface NationalSummaryUnitSource {
  /** m/s */
  windiest?: { value: number } | null;
  /** mm */
  wettest?: { value: number } | null;
}

export interface RoadWeatherUnitSource {
  windSpeedMs: number | null;
  windGustMs: number | null;
}

export interface RoadWeatherDistanceSource {
  /** "automatic" or "manual". */
  source: string;
  distanceKm: number | null;
}

declare global {
  interface WindowEventMap {
    'frerin:forecast-unit-source': CustomEvent<ForecastUnitSource | null>;
    'frerin:national-summary-unit-source': CustomEvent<NationalSummaryUnitSource | null>;
    'frerin:vegagerdin-unit-source': CustomEvent<RoadWeatherUnitSource | null>;
    'frerin:vegagerdin-distance-source': CustomEvent<RoadWeatherDistanceSource | null>;
  }
}
