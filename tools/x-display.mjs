// The virtual display and process groups that the desktop tests and the window benches
// share: a program started in a group of its own leaves nothing behind when the group ends.
import { spawn } from 'node:child_process';
import { openSync, readFileSync } from 'node:fs';

/**
 * Ends `child`'s process group: politely, then by force after 3 s.
 * @param {import('node:child_process').ChildProcess | null | undefined} child
 * @returns {Promise<void>}
 */
export function stopGroup(child) {
  if (!child || child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const pid = child.pid;
  return new Promise((done) => {
    /** @param {NodeJS.Signals} signal */
    const kill = (signal) => {
      try {
        process.kill(-pid, signal);
      } catch {
        // already gone
      }
    };
    const force = setTimeout(() => kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(force);
      // Whatever the group still holds (the program and its web processes) goes too.
      kill('SIGKILL');
      done();
    });
    kill('SIGTERM');
  });
}

/**
 * Xvfb picks a free display itself and writes its number on fd 3 once it takes connections.
 * @param {string} log
 * @param {number} limitMs
 * @returns {Promise<{ child: import('node:child_process').ChildProcess; display: string }>}
 */
export function startXvfb(log, limitMs) {
  const logFd = openSync(log, 'a');
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', logFd, logFd, 'pipe'],
    detached: true,
  });
  return new Promise((done, fail) => {
    let text = '';
    const timer = setTimeout(() => fail(new Error(`Xvfb did not start within ${limitMs / 1000} s: ${readFileSync(log, 'utf8')}`)), limitMs);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`Xvfb ended at start (${code}): ${readFileSync(log, 'utf8')}`));
    });
    child.stdio[3]?.on('data', (chunk) => {
      text += chunk.toString('utf8');
      const match = /^(\d+)\n/.exec(text);
      if (!match) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      done({ child, display: `:${match[1]}` });
    });
  });
}
