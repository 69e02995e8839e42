// What the forecast card shows, read off the page: the files that test the card
// and the one that hangs its services read it alike.
import type { OpenedApp } from './harness';

/** The forecast card's status, provider line, its dot's colour and every hour and day as shown. */
export function forecastCard(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const card = document.getElementById('forecast-panel')!;
    const text = (root: Element, selector: string) => root.querySelector(selector)?.textContent ?? null;
    return {
      status: card.getAttribute('data-status'),
      primary: text(card, '.forecast-provider-primary'),
      detail: text(card, '.forecast-provider-detail'),
      dot: getComputedStyle(card.querySelector('.forecast-provider-primary')!, '::before').backgroundColor,
      hours: [...card.querySelectorAll('.forecast-hour-card')].map((hour) => ({
        hour: hour.querySelector('time')?.getAttribute('datetime')?.slice(11, 16) ?? null,
        icon: text(hour, '.forecast-icon'),
        temperature: text(hour, '.forecast-temperature'),
        detail: text(hour, '.forecast-detail'),
      })),
      days: [...card.querySelectorAll('.forecast-day-card')].map((day) => ({
        icon: text(day, '.forecast-icon'),
        maximum: text(day, '.forecast-maximum'),
        minimum: text(day, '.forecast-minimum'),
        precipitation: text(day, '.forecast-precipitation'),
      })),
    };
  });
}
