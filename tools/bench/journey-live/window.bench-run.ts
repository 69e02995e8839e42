// The live-journey data phase in the desktop window (the desktop suite's driver).
import { expect, it } from 'vitest';
import { ROAD_STATUS_PATH, scriptEvenRoad } from '../../../tests/support/hellisheidi-scenario';
import { fixture, openDesktopApp, type DesktopSession } from '../../../tests/desktop/webdriver';
import { arrivalSpread, median, repeats, report, sectionCounts, statusDelayMs, timedSubmissionScript, type Run } from './shared';

async function choose(session: DesktopSession, slot: string, typed: string, placeId: string): Promise<void> {
  await (await session.find(`#journey-${slot}-input`)).type(typed);
  await session.waitFor(`return !document.querySelector('[data-journey-suggestions="${slot}"]').hidden;`);
  await (await session.find(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`)).click();
}

it('times the data phase with 1 and 40 matched sections', async () => {
  const runs: Run[] = [];
  for (const count of sectionCounts) {
    await fixture.reset();
    await scriptEvenRoad(fixture, count, statusDelayMs);
    const app = await openDesktopApp();
    try {
      await choose(app, 'origin', 'reyk', 'reykjavik');
      await choose(app, 'destination', 'selfo', 'selfoss');
      expect((await app.executeAsync<{ state: string }>(timedSubmissionScript)).state).toBe('success');
      const times: number[] = [];
      let statusRequests = 0;
      let spread = 0;
      for (let n = 0; n < repeats; n += 1) {
        const before = (await fixture.requests()).length;
        const result = await app.executeAsync<{ state: string; ms: number }>(timedSubmissionScript);
        expect(result.state).toBe('success');
        times.push(result.ms);
        const status = (await fixture.requests()).slice(before).filter((request) => request.path === ROAD_STATUS_PATH);
        statusRequests = status.length;
        spread = Math.max(spread, arrivalSpread(status.map((request) => request.at)));
      }
      expect(statusRequests).toBe(2 * count);
      runs.push({ sections: count, medianMs: median(times), runsMs: times.map(Math.round), statusRequests, arrivalSpreadMs: spread });
    } finally {
      await app.close();
    }
  }
  report('the desktop window', runs);
});
