// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { LiveAnnouncer, liveAnnouncerId } from './live-announcer';

afterEach(() => document.body.replaceChildren());

const region = () => document.getElementById(liveAnnouncerId);

describe('LiveAnnouncer', () => {
  it('keeps one polite region, says each text, and makes a repeated text new so it is said again', () => {
    const announcer = new LiveAnnouncer();
    announcer.announce('Ferð reiknuð');
    expect([region()?.getAttribute('role'), region()?.getAttribute('aria-live'), region()?.textContent]).toEqual(['status', 'polite', 'Ferð reiknuð']);
    announcer.announce('Ferð reiknuð');
    expect(region()?.textContent).toBe('Ferð reiknuð\u00a0');
    announcer.announce('Ferð reiknuð');
    expect(region()?.textContent).toBe('Ferð reiknuð');
    new LiveAnnouncer().announce('Vegaveður: villa');
    expect([document.querySelectorAll(`#${liveAnnouncerId}`).length, region()?.textContent]).toEqual([1, 'Vegaveður: villa']);
    announcer.announce('   ');
    expect(region()?.textContent).toBe('Vegaveður: villa');
  });

  it('sets outside text as text', () => {
    new LiveAnnouncer().announce('<img src=x onerror=alert(1)>');
    expect([region()?.textContent, document.querySelector('img')]).toEqual(['<img src=x onerror=alert(1)>', null]);
  });
});
