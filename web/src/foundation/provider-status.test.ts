import { describe, expect, it } from 'vitest';
import { describeForecastProviderStatus, describeProviderStatus, isImoProvider, isOpenMeteoProvider } from './provider-status';

const updatedAt = new Date('2026-02-15T08:30:00.000Z');

describe('describeProviderStatus', () => {
  it.each([
    ['air-quality', 'ust-air-quality', true, 'primary', 'Umhverfis- og orkustofnun', 'Næsta íslenska loftgæðastöð'],
    ['air-quality', 'open-meteo-air-quality', false, 'fallback', 'Open-Meteo · varaleið', 'Íslenska loftgæðaveitan svaraði ekki'],
    ['air-quality', 'air-quality-deterministic', false, 'fallback', 'Varagögn', 'Lifandi gagnaveita svaraði ekki'],
    ['aurora', 'aurora-deterministic', false, 'fallback', 'Varagögn', 'Lifandi gagnaveita svaraði ekki'],
    ['aurora', 'aurora-live', false, 'mixed', 'NOAA + Open-Meteo', 'KP-spá · skýjahula · myrkur'],
    ['aurora', 'aurora-live', true, 'fallback', 'Varagögn', 'Lifandi gagnaveita svaraði ekki'],
    ['weather-alerts', 'imo-cap', false, 'primary', 'Veðurstofa Íslands', 'CAP veðurviðvaranir'],
    ['roads', 'some-provider', false, 'fallback', 'Varagögn', 'some-provider'],
  ])('%s / %s / fallback %s → %s', (domain, providerId, usedFallback, quality, primaryLabel, detail) => {
    const result = describeProviderStatus(domain, providerId, usedFallback, updatedAt);
    expect(result).toEqual({ quality, primaryLabel, detail, updatedAt, healthy: true });
    expect(result.updatedAt).toBe(updatedAt);
  });
});

describe('describeForecastProviderStatus', () => {
  it.each([
    ['imo-auto-forecast', 'open-meteo-forecast', false, 'mixed', 'Veðurstofa Íslands', 'Klukkustundaspá · 7 daga spá frá Open-Meteo'],
    ['open-meteo-forecast', 'open-meteo-forecast', false, 'fallback', 'Open-Meteo · varaleið', 'Veðurstofa Íslands svaraði ekki'],
    ['imo-auto-forecast', 'imo-auto-forecast', false, 'primary', 'Veðurstofa Íslands', 'Klukkustunda- og langtímaspá'],
    ['imo-auto-forecast', 'imo-auto-forecast', true, 'fallback', 'Open-Meteo · varaleið', 'Veðurstofa Íslands svaraði ekki'],
    ['hourly-x', 'daily-y', false, 'mixed', 'Veðurgögn', 'hourly-x · daily-y'],
  ])('%s + %s / fallback %s → %s', (hourly, daily, usedFallback, quality, primaryLabel, detail) => {
    const result = describeForecastProviderStatus(hourly, daily, usedFallback, updatedAt);
    expect(result).toEqual({ quality, primaryLabel, detail, updatedAt, healthy: true });
    expect(result.updatedAt).toBe(updatedAt);
  });

  it('gives a fresh record on every call', () => {
    expect(describeForecastProviderStatus('a', 'b', false, updatedAt)).not.toBe(describeForecastProviderStatus('a', 'b', false, updatedAt));
  });
});

describe('provider id kinds', () => {
  it('tells IMO and Open-Meteo ids by their beginning', () => {
    expect([isImoProvider('imo-auto'), isImoProvider('imo'), isImoProvider('open-meteo'), isImoProvider('my-imo')]).toEqual([true, true, false, false]);
    expect([isOpenMeteoProvider('open-meteo-forecast'), isOpenMeteoProvider('openmeteo'), isOpenMeteoProvider('imo')]).toEqual([true, false, false]);
  });
});
