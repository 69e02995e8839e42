// The live-journey data phase in the desktop window (the desktop suite's driver).
import { it } from 'vitest';
import { fixture, openDesktopApp, type DesktopSession } from '../../../tests/desktop/webdriver';
import { report, timedSubmissionScript, timeRuns } from './shared';

async function choose(session: DesktopSession, slot: string, typed: string, placeId: string): Promise<void> {
  await (await session.find(`#journey-${slot}-input`)).type(typed);
  await session.waitFor(`return !document.querySelector('[data-journey-suggestions="${slot}"]').hidden;`);
  await (await session.find(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`)).click();
}

it('times the data phase with 1 and 40 matched sections', async () => {
  const runs = await timeRuns(fixture, async () => {
    const app = await openDesktopApp();
    await choose(app, 'origin', 'reyk', 'reykjavik');
    await choose(app, 'destination', 'selfo', 'selfoss');
    return { submit: () => app.executeAsync<{ state: string; ms: number }>(timedSubmissionScript), close: () => app.close() };
  });
  report('the desktop window', runs);
});
