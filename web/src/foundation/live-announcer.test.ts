// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LiveAnnouncer, liveAnnouncerId } from './live-announcer';

// The page shell's empty region, there before any message.
beforeEach(() => {
  const shell = document.createElement('div');
  shell.id = liveAnnouncerId;
  shell.setAttribute('role', 'status');
  shell.setAttribute('aria-live', 'polite');
  document.body.append(shell);
});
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

  it('creates a missing region empty and fills it a frame later, when a screen reader knows it', async () => {
    document.body.replaceChildren();
    new LiveAnnouncer().announce('Ferð reiknuð');
    expect([region()?.getAttribute('aria-live'), region()?.textContent]).toEqual(['polite', '']);
    await vi.waitFor(() => expect(region()?.textContent).toBe('Ferð reiknuð'));
  });

  it('sets outside text as text', () => {
    new LiveAnnouncer().announce('<img src=x onerror=alert(1)>');
    expect([region()?.textContent, document.querySelector('img')]).toEqual(['<img src=x onerror=alert(1)>', null]);
  });
});
