// Source line of a card header: which provider answered and how good that source
// is. The labels are fixed Icelandic texts, outside the dictionaries.
import { booleanFormat, defineAttribute, oneOf, textFormat } from './attribute-key';

export type ProviderQuality = 'primary' | 'mixed' | 'fallback';

// On each card's root: how its last load went and which source answered. The dashboard
// and the unit presenters read the status; each card has its own words for it.
export const cardStatusAttribute = defineAttribute('data-status', textFormat);
export const cardProviderAttribute = defineAttribute('data-provider', textFormat);
export const cardProviderQualityAttribute = defineAttribute('data-provider-quality', oneOf<ProviderQuality>(['primary', 'mixed', 'fallback']));
export const cardProviderHealthyAttribute = defineAttribute('data-provider-healthy', booleanFormat);
export const cardFallbackAttribute = defineAttribute('data-fallback', booleanFormat);

export interface ProviderStatusDescriptor {
  quality: ProviderQuality;
  primaryLabel: string;
  detail: string;
  /** The caller's value, unchanged. */
  updatedAt: Date;
  healthy: true;
}

export function isImoProvider(providerId: string): boolean {
  return providerId.startsWith('imo');
}

export function isOpenMeteoProvider(providerId: string): boolean {
  return providerId.startsWith('open-meteo');
}

function descriptor(quality: ProviderQuality, primaryLabel: string, detail: string, updatedAt: Date): ProviderStatusDescriptor {
  return { quality, primaryLabel, detail, updatedAt, healthy: true };
}

export function describeProviderStatus(domain: string, providerId: string, usedFallback: boolean, updatedAt: Date): ProviderStatusDescriptor {
  if (domain === 'air-quality' && providerId === 'ust-air-quality') {
    return descriptor('primary', 'Umhverfis- og orkustofnun', 'Næsta íslenska loftgæðastöð', updatedAt);
  }
  if (domain === 'air-quality' && isOpenMeteoProvider(providerId)) {
    return descriptor('fallback', 'Open-Meteo · varaleið', 'Íslenska loftgæðaveitan svaraði ekki', updatedAt);
  }
  if (usedFallback || providerId.includes('deterministic')) {
    return descriptor('fallback', 'Varagögn', 'Lifandi gagnaveita svaraði ekki', updatedAt);
  }
  if (domain === 'weather-alerts') return descriptor('primary', 'Veðurstofa Íslands', 'CAP veðurviðvaranir', updatedAt);
  if (domain === 'aurora') return descriptor('mixed', 'NOAA + Open-Meteo', 'KP-spá · skýjahula · myrkur', updatedAt);
  return descriptor('fallback', 'Varagögn', providerId, updatedAt);
}

export function describeForecastProviderStatus(hourlyProviderId: string, dailyProviderId: string, usedFallback: boolean, updatedAt: Date): ProviderStatusDescriptor {
  if (usedFallback || (isOpenMeteoProvider(hourlyProviderId) && isOpenMeteoProvider(dailyProviderId))) {
    return descriptor('fallback', 'Open-Meteo · varaleið', 'Veðurstofa Íslands svaraði ekki', updatedAt);
  }
  if (isImoProvider(hourlyProviderId) && isOpenMeteoProvider(dailyProviderId)) {
    return descriptor('mixed', 'Veðurstofa Íslands', 'Klukkustundaspá · 7 daga spá frá Open-Meteo', updatedAt);
  }
  if (isImoProvider(hourlyProviderId) && isImoProvider(dailyProviderId)) {
    return descriptor('primary', 'Veðurstofa Íslands', 'Klukkustunda- og langtímaspá', updatedAt);
  }
  return descriptor('mixed', 'Veðurgögn', `${hourlyProviderId} · ${dailyProviderId}`, updatedAt);
}

/** Marks a card's root ready, with the source that answered and how. */
export function writeCardReady(root: Element, providerId: string, descriptor: ProviderStatusDescriptor, usedFallback: boolean): void {
  cardStatusAttribute.write(root, 'ready');
  cardProviderAttribute.write(root, providerId);
  cardProviderQualityAttribute.write(root, descriptor.quality);
  cardProviderHealthyAttribute.write(root, descriptor.healthy);
  cardFallbackAttribute.write(root, usedFallback);
}
