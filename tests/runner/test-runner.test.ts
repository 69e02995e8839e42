// The runner on real runs: a suite whose every test skipped, a suite that found no test
// and a missing build each fail the whole run; a skip beside passing tests is counted.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { ctestSuite, summarize, vitestSuite } from '../../tools/test-runner.mjs';

const reports = mkdtempSync(join(tmpdir(), 'frerin-runner-'));
afterAll(() => rmSync(reports, { recursive: true, force: true }));

const fixtureSuite = (name: string, files: string) =>
  vitestSuite(name, 'tests/runner/fixtures/vitest.config.ts', { env: { FRERIN_RUNNER_FIXTURE: files }, reports, buffered: true });

describe('the test runner', () => {
  it.each([
    ['every test skipped', () => fixtureSuite('skipped', 'tests/runner/fixtures/all-skipped.fixture.ts'), { passed: 0, failed: 1, skipped: 1 }, 'no test ran: all 1 skipped'],
    ['no test file found', () => fixtureSuite('empty', 'tests/runner/fixtures/no-such-*.ts'), { passed: 0, failed: 1, skipped: 0 }, 'no test ran'],
    ['a missing build', () => ctestSuite('native', join(reports, 'no-build'), { reports, buffered: true }), { passed: 0, failed: 1, skipped: 0 }, `no build in ${join(reports, 'no-build')} (make build)`],
  ])('fails the run for %s', async (_case, suite, counts, reason) => {
    const passing = await fixtureSuite('passing', 'tests/runner/fixtures/passes.fixture.ts');
    const result = await suite();
    expect(result).toMatchObject(counts);
    expect(result.failures).toContain(reason);
    const { lines, status } = summarize([passing, result]);
    expect(status).toBe(1);
    expect(lines.at(-1)).toBe(`1 passed, 1 failed, ${counts.skipped} skipped`);
  });

  it('counts a skip beside passing tests and keeps the run green', async () => {
    const result = await fixtureSuite('partly skipped', 'tests/runner/fixtures/one-skipped.fixture.ts');
    expect(result).toMatchObject({ passed: 1, failed: 0, skipped: 1 });
    expect(result.skips).toEqual(['tests/runner/fixtures/one-skipped.fixture.ts > is left out']);
    const { lines, status } = summarize([result]);
    expect(status).toBe(0);
    expect(lines).toContain('Skipped:');
    expect(lines.at(-1)).toBe('1 passed, 0 failed, 1 skipped');
  });
});
