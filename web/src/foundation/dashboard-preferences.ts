// The dashboard's modules and the user's arrangement of them: which cards exist,
// their default order, and the stored order, hidden and collapsed lists. No DOM here.
import { readStoredValue, writeStoredValue } from './storage-guard';

export const dashboardModuleIds = Object.freeze([
  'forecast',
  'national-summary',
  'road-weather',
  'aurora',
  'journey',
  'warnings',
  'earth',
  'air-quality',
  'volcano',
] as const);

export type DashboardModuleId = (typeof dashboardModuleIds)[number];

/** Default orders of earlier versions; a stored order equal to one of them is moved to today's. */
export const legacyDashboardOrders: readonly (readonly DashboardModuleId[])[] = Object.freeze([
  Object.freeze(['forecast', 'national-summary', 'road-weather', 'aurora', 'air-quality', 'warnings', 'earth', 'volcano', 'journey'] as const),
  Object.freeze(['forecast', 'national-summary', 'road-weather', 'aurora', 'journey', 'earth', 'warnings', 'volcano', 'air-quality'] as const),
]);

export interface DashboardModule {
  readonly id: DashboardModuleId;
  readonly elementId: string;
  readonly order: number;
  readonly labelKey: string;
}

export const dashboardModules: readonly DashboardModule[] = Object.freeze([
  { id: 'forecast', elementId: 'forecast-panel', order: 10, labelKey: 'dashboard.module.forecast' },
  { id: 'national-summary', elementId: 'national-summary-panel', order: 20, labelKey: 'dashboard.module.nationalSummary' },
  { id: 'road-weather', elementId: 'vegagerdin-panel', order: 30, labelKey: 'dashboard.module.roadWeather' },
  { id: 'aurora', elementId: 'aurora-panel', order: 40, labelKey: 'dashboard.module.aurora' },
  { id: 'air-quality', elementId: 'air-quality-panel', order: 50, labelKey: 'dashboard.module.airQuality' },
  { id: 'warnings', elementId: 'warnings-panel', order: 60, labelKey: 'dashboard.module.warnings' },
  { id: 'earth', elementId: 'earth-panel', order: 70, labelKey: 'dashboard.module.earth' },
  { id: 'volcano', elementId: 'volcano-panel', order: 80, labelKey: 'dashboard.module.volcano' },
  { id: 'journey', elementId: 'journey-panel', order: 90, labelKey: 'dashboard.module.journey' },
] as const);

export interface DashboardPreferences {
  version: 1;
  order: DashboardModuleId[];
  hidden: DashboardModuleId[];
  collapsed: DashboardModuleId[];
}

export const dashboardPreferencesKey = 'frerin.dashboard.preferences.v1';
export const dashboardPreferencesEvent = 'frerin:dashboard-preferences';

declare global {
  interface WindowEventMap {
    'frerin:dashboard-preferences': CustomEvent<unknown>;
  }
}

export function defaultDashboardPreferences(): DashboardPreferences {
  return { version: 1, order: [...dashboardModuleIds], hidden: [], collapsed: [] };
}

export function isDashboardModuleId(value: unknown): value is DashboardModuleId {
  return typeof value === 'string' && (dashboardModuleIds as readonly string[]).includes(value);
}

function cleanList(value: unknown): DashboardModuleId[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<DashboardModuleId>();
  for (const item of value) {
    if (isDashboardModuleId(item)) seen.add(item);
  }
  return [...seen];
}

function sameOrder(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, index) => id === b[index]);
}

/** Any value to valid preferences: known ids only, each once, every module in the order. */
export function normalizeDashboardPreferences(value: unknown): DashboardPreferences {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return defaultDashboardPreferences();
  const record = value as Record<string, unknown>;
  let order = cleanList(record.order);
  if (legacyDashboardOrders.some((legacy) => sameOrder(order, legacy))) order = [...dashboardModuleIds];
  for (const id of dashboardModuleIds) {
    if (!order.includes(id)) order.push(id);
  }
  return { version: 1, order, hidden: cleanList(record.hidden), collapsed: cleanList(record.collapsed) };
}

export class DashboardPreferencesStore {
  constructor(private readonly storage?: () => Storage | undefined) {}

  load(): DashboardPreferences {
    const text = readStoredValue(dashboardPreferencesKey, this.storage);
    if (text === null) return defaultDashboardPreferences();
    try {
      return normalizeDashboardPreferences(JSON.parse(text));
    } catch {
      return defaultDashboardPreferences();
    }
  }

  /** Writes the normalised preferences; a failing write is ignored. */
  save(preferences: unknown): DashboardPreferences {
    const normalized = normalizeDashboardPreferences(preferences);
    const { version, order, hidden, collapsed } = normalized;
    writeStoredValue(dashboardPreferencesKey, JSON.stringify({ version, order, hidden, collapsed }), this.storage);
    return normalized;
  }
}

export type DropPosition = 'before' | 'after';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where a dragged card goes relative to the card under the pointer: in the middle
 * two thirds of its height by the horizontal half, in the top and bottom sixth by
 * the vertical half.
 */
export function dropPositionFor(box: Box, x: number, y: number): DropPosition {
  const fromCentre = y - (box.top + box.height / 2);
  if (Math.abs(fromCentre) < box.height / 3) return x > box.left + box.width / 2 ? 'after' : 'before';
  return fromCentre > 0 ? 'after' : 'before';
}
