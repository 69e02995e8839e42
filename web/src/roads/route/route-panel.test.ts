// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadPageShell } from '../../test-support/test-page';
import type { RouteCheckpointWeather, RouteRoadCondition, RouteWarning } from './route-conditions';
import { reykjavikAkureyriRoute as route } from './route-definition';
import { RoutePanel, formatDrivingTime, isRouteDeveloperUrl } from './route-panel';

function weather(checkpointId: string, values: Partial<RouteCheckpointWeather> = {}): RouteCheckpointWeather {
  return { checkpointId, status: 'ready', providerId: 'imo-auto', usedFallback: false, observedAt: null, condition: 'cloudy', temperatureCelsius: 3.2, precipitationMm: 0, windSpeedMs: 6.04, windDirectionDegrees: 0, humidity: 0.8, visibilityMeters: 20000, error: null, ...values };
}

function road(routeSegmentId: string, values: Partial<RouteRoadCondition> = {}): RouteRoadCondition {
  return { routeSegmentId, status: 'ready', roadNumber: '1', roadSection: null, roadSections: [], level: 'open', conditionText: 'Greiðfært', recordedAt: null, sourceSegmentIds: [], readSections: [], error: null, ...values };
}

function warning(id: string, severity: RouteWarning['severity'], title: string, at: { checkpointId?: string; routeSegmentId?: string }): RouteWarning {
  return { id, code: id, severity, source: at.checkpointId ? 'weather' : 'road', checkpointId: at.checkpointId ?? null, routeSegmentId: at.routeSegmentId ?? null, title, detail: '' };
}

let panel: RoutePanel;

const segment = (id: string) => document.querySelector(`[data-route-segment="${id}"]`)!;
const span = (id: string, kind: 'road' | 'warning' | 'weather') => segment(id).querySelector<HTMLElement>(`[data-route-${kind}-status]`)!;

beforeEach(() => {
  loadPageShell();
  window.history.replaceState(null, '', '/?developer=1&route=1');
  panel = new RoutePanel();
  panel.start();
});

afterEach(() => {
  panel.stop();
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('route panel', () => {
  it('folds to its header and opens again by its button, which says which it does', () => {
    const root = document.querySelector<HTMLElement>('#route-panel')!;
    const button = root.querySelector<HTMLButtonElement>('.route-panel__collapse')!;
    const body = root.querySelector<HTMLElement>('#route-panel-body')!;
    expect([button.getAttribute('aria-controls'), button.getAttribute('aria-expanded'), body.hidden]).toEqual(['route-panel-body', 'true', false]);
    button.click();
    expect([root.getAttribute('data-route-collapsed'), button.getAttribute('aria-expanded'), button.getAttribute('aria-label'), body.hidden]).toEqual(['true', 'false', 'Opna leiðarspjald', true]);
    button.click();
    expect([button.getAttribute('aria-expanded'), body.hidden]).toEqual(['true', false]);
  });

  it('builds the route once: header, pending verdict, one row per leg and the checkpoint strip', () => {
    const root = document.querySelector<HTMLElement>('#route-panel')!;
    expect(root.hidden).toBe(false);
    expect(root.parentElement?.classList.contains('scene-content')).toBe(true);
    expect(root.getAttribute('aria-label')).toBe('Leið: Reykjavík → Akureyri');
    expect(root.querySelector('.route-panel__title')?.textContent).toBe('Færð á leiðReykjavík → Akureyri388\u00a0km · áætlaður aksturstími 4\u00a0klst. 45\u00a0mín.');
    expect(root.tabIndex).toBe(0);
    expect(root.getAttribute('data-route-state')).toBe('idle');
    expect(root.querySelectorAll('.route-panel__segment')).toHaveLength(8);
    expect(segment('reykjavik-kjalarnes').querySelector('h3')?.textContent).toBe('Reykjavík → ⚠️ Kjalarnes');
    expect(segment('hafnarfjall-borgarnes').getAttribute('data-route-segment-risk')).toBe('false');
    expect(segment('hafnarfjall-borgarnes').querySelector('p')?.textContent).toBe('5\u00a0km · Hringvegur 1');
    expect([...root.querySelectorAll('.route-panel__checkpoint')].map((node) => node.getAttribute('data-route-checkpoint-type'))).toEqual(['normal', 'risk', 'risk', 'normal', 'normal', 'risk', 'normal', 'risk', 'normal']);
    expect(span('borgarnes-bifrost', 'road').textContent).toBe('Færð: bíður gagna');
    expect(formatDrivingTime(59)).toBe('0\u00a0klst. 59\u00a0mín.');
  });

  it.each([
    ['?developer=1&route=1', true],
    ['?developer=1', false],
    ['?route=1', false],
    ['?developer=true&route=1', false],
  ])('the address %s opens the panel: %s', (search, open) => {
    window.history.replaceState(null, '', `/${search}`);
    expect(isRouteDeveloperUrl()).toBe(open);
    const other = new RoutePanel();
    expect(other.shouldLoadData()).toBe(open);
  });

  it('shows each leg its own warnings, its destination weather and road status', () => {
    panel.setLoading();
    expect(span('reykjavik-kjalarnes', 'warning').textContent).toBe('Viðvaranir: reiknar…');
    const warnings = [
      warning('road:borgarnes-bifrost:closed', 'critical', 'Vegur lokaður', { routeSegmentId: 'borgarnes-bifrost' }),
      warning('weather:borgarnes:severe-wind', 'critical', 'Mjög hvass vindur', { checkpointId: 'borgarnes' }),
      warning('weather:reykjavik:strong-wind', 'warning', 'Hvass vindur', { checkpointId: 'reykjavik' }),
      warning('weather:bifrost:low-visibility', 'warning', 'Lítið skyggni', { checkpointId: 'bifrost' }),
    ];
    panel.setData(
      route.checkpoints.map((checkpoint) =>
        checkpoint.id === 'kjalarnes'
          ? weather('kjalarnes', { status: 'error', providerId: null, temperatureCelsius: null, windSpeedMs: null, error: 'No observed weather: only the fixed fallback snapshot answered.' })
          : weather(checkpoint.id, { temperatureCelsius: checkpoint.id === 'borgarnes' ? -0.4 : 3.2, usedFallback: checkpoint.id === 'borgarnes', providerId: checkpoint.id === 'borgarnes' ? 'open-meteo' : 'imo-auto' }),
      ),
      route.segments.map((leg) => (leg.id === 'borgarnes-bifrost' ? road(leg.id, { level: 'closed', conditionText: 'Lokað' }) : leg.id === 'bifrost-holtavorduheidi' ? road(leg.id, { status: 'error', level: null }) : road(leg.id))),
      warnings,
      { level: 'difficult', title: '🔴 Erfið skilyrði', summary: 'Vegur lokaður á Bifröst.', primaryWarningId: 'road:borgarnes-bifrost:closed' },
    );
    const root = document.querySelector('#route-panel')!;
    expect(root.getAttribute('data-route-state')).toBe('ready');
    const assessment = root.querySelector('.route-panel__assessment')!;
    expect([assessment.getAttribute('data-route-assessment-level'), assessment.getAttribute('data-route-assessment-warning'), assessment.textContent]).toEqual(['difficult', 'road:borgarnes-bifrost:closed', '🔴 Erfið skilyrðiVegur lokaður á Bifröst.']);

    // Reykjavík's warning counts on the first leg only; Borgarnes's on the leg ending there only.
    expect([span('reykjavik-kjalarnes', 'warning').textContent, span('reykjavik-kjalarnes', 'warning').getAttribute('data-route-warning-status')]).toEqual(['Viðvörun: Hvass vindur', 'warning']);
    expect([span('hafnarfjall-borgarnes', 'warning').textContent, span('hafnarfjall-borgarnes', 'warning').getAttribute('data-route-warning-status')]).toEqual(['Viðvörun: Mjög hvass vindur', 'critical']);
    expect([span('borgarnes-bifrost', 'warning').textContent, span('borgarnes-bifrost', 'warning').getAttribute('data-route-warning-status')]).toEqual(['Viðvaranir: 2 · Vegur lokaður', 'critical']);
    expect([span('kjalarnes-hafnarfjall', 'warning').textContent, span('kjalarnes-hafnarfjall', 'warning').getAttribute('data-route-warning-status')]).toEqual(['Viðvaranir: engar', 'clear']);

    expect([span('borgarnes-bifrost', 'road').textContent, span('borgarnes-bifrost', 'road').getAttribute('data-route-road-level')]).toEqual(['Færð: Lokað', 'closed']);
    expect([span('bifrost-holtavorduheidi', 'road').textContent, span('bifrost-holtavorduheidi', 'road').getAttribute('data-route-road-status')]).toEqual(['Færð: villa', 'error']);

    const borgarnes = span('hafnarfjall-borgarnes', 'weather');
    expect(borgarnes.textContent).toBe('Veður · Borgarnes: 0\u00a0°C · 6,0\u00a0m/s');
    expect(borgarnes.getAttribute('data-route-weather-fallback')).toBe('true');
    const kjalarnes = span('reykjavik-kjalarnes', 'weather');
    expect([kjalarnes.textContent, kjalarnes.getAttribute('data-route-weather-status'), kjalarnes.getAttribute('data-route-weather-checkpoint-type'), kjalarnes.hasAttribute('data-route-weather-fallback')]).toEqual([
      'Veður · Kjalarnes: ekki tiltækt',
      'error',
      'risk',
      false,
    ]);
  });

  it('reads "Gögn ekki tiltæk" everywhere after an error, the status attributes left as they were', () => {
    panel.setLoading();
    panel.setError('<b>Villa</b>');
    const root = document.querySelector('#route-panel')!;
    expect([root.getAttribute('data-route-state'), root.getAttribute('data-route-error')]).toEqual(['error', '<b>Villa</b>']);
    expect(root.querySelector('.route-panel__assessment-summary')?.textContent).toBe('Mat ekki tiltækt');
    for (const kind of ['road', 'warning', 'weather'] as const) {
      expect(span('oxnadalsheidi-akureyri', kind).textContent).toBe('Gögn ekki tiltæk');
      expect(span('oxnadalsheidi-akureyri', kind).getAttribute(`data-route-${kind}-status`)).toBe('loading');
    }
    expect(root.querySelector('b')).toBeNull();
  });

  it('stays hidden and idle without the address gate, and leaves the page on stop', () => {
    panel.stop();
    window.history.replaceState(null, '', '/?developer=1');
    panel = new RoutePanel();
    panel.start();
    const root = document.querySelector<HTMLElement>('#route-panel')!;
    expect([root.hidden, root.getAttribute('data-route-state')]).toEqual([true, 'idle']);
    panel.stop();
    expect(document.querySelector('#route-panel')).toBeNull();
  });
});
