// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BuildIdentity } from '../foundation/build-identity';
import { qualityProfileChangeEvent } from '../scene/quality-profiles';
import { DeveloperHud, hudTabIds } from './developer-hud';
import { loadPageShell } from '../test-support/test-page';

const identity: BuildIdentity = Object.freeze({
  version: '0.1.0',
  commit: 'abc1234',
  branch: 'main',
  buildNumber: '42',
  profile: 'tester',
  runtime: 'web',
  platform: 'linux',
});

let hud: DeveloperHud;
const $ = (selector: string) => document.querySelector<HTMLElement>(selector)!;
const text = (selector: string) => $(selector).textContent;
const scene = () => $('#scene');
const tab = (id: string) => $(`#developer-tab-${id}`);
const section = (id: string) => $(`#developer-panel-${id}`);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function key(target: HTMLElement, name: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  loadPageShell();
  hud = new DeveloperHud({ buildIdentity: identity });
});

afterEach(() => {
  hud.stop();
  document.body.replaceChildren();
});

describe('DeveloperHud tabs', () => {
  it('marks the tabs and keeps Weather active at start', () => {
    hud.start();
    expect(hudTabIds.map((id) => tab(id).getAttribute('data-hud-tab'))).toEqual([...hudTabIds]);
    expect($('#developer-panel').getAttribute('data-active-hud-tab')).toBe('weather');
    expect(hudTabIds.map((id) => [tab(id).getAttribute('aria-selected'), tab(id).tabIndex, section(id).hidden])).toEqual([
      ['false', -1, true],
      ['true', 0, false],
      ['false', -1, true],
      ['false', -1, true],
      ['false', -1, true],
    ]);
  });

  it('switches on click without moving the focus', () => {
    hud.start();
    tab('performance').click();
    expect(section('performance').hidden).toBe(false);
    expect(section('weather').hidden).toBe(true);
    expect(document.activeElement).not.toBe(tab('performance'));
  });

  it.each([
    ['weather', 'End', 'debug'],
    ['weather', 'Home', 'scene'],
    ['weather', 'ArrowRight', 'rendering'],
    ['debug', 'ArrowRight', 'scene'],
    ['scene', 'ArrowLeft', 'debug'],
  ])('from %s, %s activates %s and focuses it', (from, keyName, to) => {
    hud.start();
    hud.activate(from as (typeof hudTabIds)[number], false);
    const event = key(tab(from), keyName);
    expect(event.defaultPrevented).toBe(true);
    expect(hud.active).toBe(to);
    expect(document.activeElement).toBe(tab(to));
    expect(section(to).hidden).toBe(false);
  });

  it('leaves other keys alone', () => {
    hud.start();
    const event = key(tab('weather'), 'ArrowDown');
    expect(event.defaultPrevented).toBe(false);
    expect(hud.active).toBe('weather');
  });

  it('skips a tab whose section is missing', () => {
    section('rendering').remove();
    hud = new DeveloperHud({ buildIdentity: identity });
    hud.start();
    hud.activate('weather', false);
    key(tab('weather'), 'ArrowRight');
    expect(hud.active).toBe('performance');
    expect(tab('rendering').hasAttribute('data-hud-tab')).toBe(false);
  });

  it('does nothing without the panel', () => {
    $('#developer-panel').remove();
    hud = new DeveloperHud({ buildIdentity: identity });
    hud.start();
    expect(document.querySelector('[data-hud-tab]')).toBeNull();
  });
});

describe('DeveloperHud fields', () => {
  it('shows an unset graphics profile as adaptive and accelerated, legacy as legacy safe', () => {
    hud.start();
    expect(text('#hud-v2-render-profile')).toBe('adaptive');
    expect(text('#hud-v2-compositor')).toBe('Accelerated');
    scene().setAttribute('data-graphics-profile', 'legacy');
    window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent, { detail: { selection: 'auto', profileId: 'low' } }));
    expect(text('#hud-v2-render-profile')).toBe('legacy');
    expect(text('#hud-v2-compositor')).toBe('Legacy safe');
  });

  it('shows the provider, its status and the build identity', () => {
    scene().setAttribute('data-provider-mode', 'live');
    hud.start();
    expect(text('#hud-v2-provider')).toBe('live');
    expect(text('#hud-v2-provider-status')).toBe('—');
    scene().setAttribute('data-provider-id', 'imo-auto');
    scene().setAttribute('data-provider-status', 'ready');
    tab('debug').click();
    expect(text('#hud-v2-provider')).toBe('imo-auto');
    expect(text('#hud-v2-provider-status')).toBe('ready');
    expect(['version', 'commit', 'branch', 'number', 'profile', 'runtime'].map((cell) => text(`#hud-v2-build-${cell}`))).toEqual([
      '0.1.0',
      'abc1234',
      'main',
      '42',
      'tester',
      'web · linux',
    ]);
    const panel = $('#developer-panel');
    expect(['commit', 'branch', 'number', 'profile'].map((name) => panel.getAttribute(`data-build-${name}`))).toEqual(['abc1234', 'main', '42', 'tester']);
  });

  it('adds the aurora rows once and follows the aurora attributes', async () => {
    hud.start();
    hud.stop();
    hud.start();
    expect(document.querySelectorAll('#hud-v2-aurora-transport')).toHaveLength(1);
    const grid = $('#developer-panel-debug .developer-debug-grid');
    expect([...grid.children].slice(-4).map((row) => row.querySelector('span')?.textContent)).toEqual([
      'Aurora transport',
      'Aurora provider',
      'Aurora fallback',
      'Aurora error',
    ]);
    expect(text('#hud-v2-aurora-error')).toBe('—');
    scene().setAttribute('data-aurora-transport', 'proxy');
    scene().setAttribute('data-aurora-last-error', 'NOAA request failed with HTTP 503.');
    await flush();
    expect(text('#hud-v2-aurora-transport')).toBe('proxy');
    expect(text('#hud-v2-aurora-error')).toBe('NOAA request failed with HTTP 503.');
  });

  it('stops following the scene after stop, keeping its rows and marks', async () => {
    hud.start();
    hud.stop();
    scene().setAttribute('data-aurora-provider', 'noaa');
    await flush();
    expect(text('#hud-v2-aurora-provider')).toBe('—');
    tab('debug').click();
    expect(hud.active).toBe('weather');
    expect(tab('debug').getAttribute('data-hud-tab')).toBe('debug');
  });
});
