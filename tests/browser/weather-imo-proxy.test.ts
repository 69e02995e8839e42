// The IMO XML forecast through a browser page's proxy path: the page server
// forwards "/api/imo/?…" to the IMO XML service (the fixture), and the body the
// page receives parses into the station's forecast points.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ImoForecastXmlParser } from '../../web/src/weather/imo/imo-forecast-xml-parser';
import { fixture, openApp, type OpenedApp } from './harness';

const query = 'op_w=xml&type=forec&lang=is&view=xml&ids=1';

// One page for the file: each case only asks its proxy path from it.
let app: OpenedApp;
beforeAll(async () => {
  app = await openApp({ waitForBoot: 'none' });
});
beforeEach(async () => {
  await fixture.reset();
});
afterAll(async () => {
  await app.close();
});

async function fetchFromPage(opened: OpenedApp, path: string) {
  return opened.page.evaluate(async (address) => {
    const response = await fetch(address, { headers: { Accept: 'application/xml,text/xml' } });
    return { status: response.status, contentType: response.headers.get('content-type'), body: await response.text() };
  }, path);
}

describe('IMO XML forecast through the proxy path', () => {
  it('reaches the IMO XML service with the query unchanged and parses into the forecast points', async () => {
    const answer = await fetchFromPage(app, `/api/imo/?${query}`);
    expect(answer.status).toBe(200);
    expect(answer.contentType).toMatch(/^text\/xml/);

    const forwarded = (await fixture.requests()).filter((request) => request.path === '/' && request.query === query);
    expect(forwarded).toHaveLength(1);
    expect(forwarded[0]!.headers.accept).toBe('application/xml,text/xml');

    const requestedAt = new Date((forwarded[0] as unknown as { at: string }).at);
    const document = new ImoForecastXmlParser().parse(answer.body);
    // Whole hour of the answer (read as UTC), at most an hour before the request.
    const hour = document.points[0]!.time.getTime();
    expect(hour % 3_600_000).toBe(0);
    expect(requestedAt.getTime() - hour).toBeGreaterThan(-1000);
    expect(requestedAt.getTime() - hour).toBeLessThan(3_600_000);
    expect(document.stationName).toBe('Veðurstöð 1');
    expect(document.points).toHaveLength(73);
    // The first 24 points are hourly from the request's whole hour, then every three hours to day 7.
    expect(document.points[23]!.time.getTime()).toBe(hour + 23 * 3_600_000);
    expect(document.points[72]!.time.getTime()).toBe(hour + 168 * 3_600_000);
    for (const point of document.points) {
      expect(point.time.getTime()).toBeGreaterThanOrEqual(requestedAt.getTime() - 3_600_000);
      expect(point.time.getTime()).toBeLessThanOrEqual(requestedAt.getTime() + 8 * 86_400_000);
    }
    // The real element set: wind, direction, temperature and the weather text only; what is not sent is no value.
    expect(document.points[0]).toEqual({
      time: new Date(hour),
      temperatureCelsius: -1.5,
      windSpeedMetersPerSecond: 4,
      windDirectionDegrees: 112.5,
      condition: 'partly-cloudy',
      precipitationIntensity: null,
      visibilityMeters: null,
      dewPointCelsius: null,
      humidity: null,
      cloudCover: null,
    });
    expect(app.errors).toEqual([]);
  });

  it('passes a failing service answer through unjudged', async () => {
    await fixture.script({ path: '/', query, status: 503, headers: { 'content-type': 'text/html' }, body: '<h1>Þjónusta ekki tiltæk</h1>' });
    const answer = await fetchFromPage(app, `/api/imo/?${query}`);
    expect(answer).toEqual({ status: 503, contentType: 'text/html', body: '<h1>Þjónusta ekki tiltæk</h1>' });
    expect(() => new ImoForecastXmlParser().parse(answer.body)).toThrow('IMO XML response contains no forecast points.');
  });
});
