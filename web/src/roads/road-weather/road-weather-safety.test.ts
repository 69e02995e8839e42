import { describe, expect, it } from 'vitest';
import type { RoadStatusRecord } from '../road-status/road-status-record';
import { matchStationRoadSegment, normalizeRoadIdentifier } from './road-weather-status-match';
import { assessTravelSafety, type TravelSafetyInput } from './road-weather-safety';

const nothing: TravelSafetyInput = { windGustMs: null, windSpeedMs: null, roadTemperatureC: null, airTemperatureC: null, humidityPercent: null };
const calmRoad = { windSpeedMs: 5, roadTemperatureC: 6 };

describe('travel rating', () => {
  it.each([
    ['gust 25.0 alone', { windGustMs: 25 }, 'difficult', ['very-strong-gusts']],
    ['gust 24.9 alone', { windGustMs: 24.9 }, 'caution', ['strong-gusts']],
    ['gust 15 with calm wind and a warm road', { ...calmRoad, windGustMs: 15 }, 'caution', ['strong-gusts']],
    ['wind 20', { ...calmRoad, windSpeedMs: 20 }, 'difficult', ['very-strong-wind']],
    ['wind 12', { ...calmRoad, windSpeedMs: 12 }, 'caution', ['strong-wind']],
    ['wind 11.9', { ...calmRoad, windSpeedMs: 11.9 }, 'good', []],
    ['road 0', { windSpeedMs: 5, roadTemperatureC: 0 }, 'difficult', ['road-freezing']],
    ['road 2', { windSpeedMs: 5, roadTemperatureC: 2 }, 'caution', ['road-near-freezing']],
    ['road 2.1', { windSpeedMs: 5, roadTemperatureC: 2.1 }, 'good', []],
    ['air 2 with humidity 85', { ...calmRoad, airTemperatureC: 2, humidityPercent: 85 }, 'caution', ['cold-humid']],
    ['air 2.1 with humidity 85', { ...calmRoad, airTemperatureC: 2.1, humidityPercent: 85 }, 'good', []],
    ['air 2 with humidity 84.9', { ...calmRoad, airTemperatureC: 2, humidityPercent: 84.9 }, 'good', []],
    ['air 2 and humidity 85 alone still find cold, humid air', { airTemperatureC: 2, humidityPercent: 85 }, 'caution', ['cold-humid']],
    ['every finding, in the order found', { windGustMs: 26, windSpeedMs: 21, roadTemperatureC: -1, airTemperatureC: 0, humidityPercent: 90 }, 'difficult', ['very-strong-gusts', 'very-strong-wind', 'road-freezing', 'cold-humid']],
    // Nothing that says how the road is: no "good" without wind and road temperature.
    ['humidity alone', { humidityPercent: 60 }, 'unknown', ['insufficient-data']],
    ['air temperature alone', { airTemperatureC: 8 }, 'unknown', ['insufficient-data']],
    ['calm wind without a road temperature', { windSpeedMs: 4, windGustMs: 7, airTemperatureC: 5 }, 'unknown', ['insufficient-data']],
    ['a road temperature without wind', { roadTemperatureC: 5, airTemperatureC: 5 }, 'unknown', ['insufficient-data']],
    ['a gust and a road temperature are enough', { windGustMs: 8, roadTemperatureC: 5 }, 'good', []],
    ['values that are not finite do not count', { windSpeedMs: Number.NaN, roadTemperatureC: Number.POSITIVE_INFINITY }, 'unknown', ['insufficient-data']],
    ['nothing measured', {}, 'unknown', ['insufficient-data']],
  ])('%s', (_label, values, level, reasons) => {
    expect(assessTravelSafety({ ...nothing, ...values })).toEqual({ level, reasons });
  });

  it('rates no observation as unknown', () => {
    expect(assessTravelSafety(null)).toEqual({ level: 'unknown', reasons: ['insufficient-data'] });
  });
});

function row(segmentId: string, roadNumber: string | null, roadSection: string | null): RoadStatusRecord {
  return {
    segmentId,
    roadNumber,
    roadSection,
    shortName: segmentId,
    fullName: segmentId,
    recordedAt: null,
    exportedAt: null,
    surfaceCode: 'GREIDFAERT',
    conditionText: 'Greiðfært',
    conditionTextEn: null,
    additionalConditionCode: null,
    roadworkCode: null,
    roadworkText: null,
    axleRestrictionCode: null,
    axleRestrictionText: null,
    winterServiceRule: null,
    level: 'open',
  };
}

describe('station and road-status rows', () => {
  it.each([
    ['after trim and upper case', { roadNumber: '1', roadSection: 'f2' }, [row('a', ' 1 ', ' F2 '), row('b', '1', 'f3')], 'a', 'exact-road-and-section'],
    ['Icelandic letters in upper case', { roadNumber: '1', roadSection: 'ö1' }, [row('a', '1', 'Ö1')], 'a', 'exact-road-and-section'],
    ['a section split in two rows', { roadNumber: '40', roadSection: '02' }, [row('a', '40', '02'), row('b', '40', '02')], null, 'ambiguous-road-and-section-match'],
    ['no row of the section', { roadNumber: '1', roadSection: 'f2' }, [row('a', '1', 'f3'), row('b', null, 'f2')], null, 'no-exact-road-and-section-match'],
    ['a station without a section', { roadNumber: '1', roadSection: '  ' }, [row('a', '1', '')], null, 'station-road-identity-missing'],
    ['a station without a road number', { roadNumber: null, roadSection: 'f2' }, [row('a', '1', 'f2')], null, 'station-road-identity-missing'],
  ])('%s', (_label, station, records, segmentId, reason) => {
    const match = matchStationRoadSegment(station, records);
    expect([match.segment?.segmentId ?? null, match.reason]).toEqual([segmentId, reason]);
  });

  it('normalises identifiers', () => {
    expect(normalizeRoadIdentifier(' f2 ')).toBe('F2');
    expect(normalizeRoadIdentifier('  ')).toBeNull();
    expect(normalizeRoadIdentifier(null)).toBeNull();
  });
});
