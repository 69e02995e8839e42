import { describe, it } from 'vitest';
import { fixture, openApp, screenshot } from './harness';

const sizes = [
  { width: 1920, height: 1080 },
  { width: 1280, height: 800 },
  { width: 800, height: 600 },
  { width: 360, height: 740 },
];
const prefs = (lang: string, imperial: boolean) =>
  `localStorage.setItem('frerin.language', '${lang}');` +
  (imperial ? `localStorage.setItem('frerin.temperatureUnit', 'fahrenheit');localStorage.setItem('frerin.windSpeedUnit','miles-per-hour');localStorage.setItem('frerin.distanceUnit','miles');` : `localStorage.setItem('frerin.windSpeedUnit','kilometers-per-hour');`);

describe('explore', () => {
  it('shots', async () => {
    await fixture.reset();
    for (const [lang, imperial] of [['is', false], ['en', true]] as const) {
      for (const size of sizes) {
        const app = await openApp({ viewport: size, query: 'developer=1&route=1&journey=1', initScripts: [prefs(lang, imperial)] });
        await app.page.waitForSelector('#forecast-panel[data-status]', { timeout: 20000 }).catch(() => undefined);
        await app.page.waitForLoadState('networkidle').catch(() => undefined);
        await app.page.screenshot({ path: `build/artifacts/explore/${lang}-${size.width}-top.png` });
        await app.page.screenshot({ path: `build/artifacts/explore/${lang}-${size.width}-full.png`, fullPage: true });
        await app.close();
      }
    }
  }, 300000);
});
