// The watch on a page's long tasks and event-loop turns, installed as a script in any
// engine's page (the browser's long-task records exist in Chromium only; the turns are
// the measure every engine shares).

/**
 * Run in the page: `globalThis.__frerinTaskWatch` with `start()` and `stop()`. Between
 * them it keeps the browser's long tasks (over 50 ms, `null` where the engine has no such
 * record) and the longest stretch between two turns of the event loop (with its end, `longestGapAt`), watched by
 * `ticker`: "message" (a message passed back and forth: exact, but it keeps the page busy
 * itself), "timer" (a zero timeout set again from each turn: the page stays idle when
 * nothing else runs, and a stretch reads at most one timer clamp, 4 ms, over the block
 * that held it) or "none" (`true` and `false` stand for "message" and "none").
 * `stage()` names where the work is; each stretch over 30 ms is kept with its end
 * (`at`, on the page's `performance.now()` clock) and that stage.
 */
function installTaskWatch() {
  const globals = globalThis;
  let state = null;
  globals.__frerinTaskWatch = {
    start(stage = '', ticker = 'message') {
      const mode = ticker === true ? 'message' : ticker === false ? 'none' : ticker;
      const watch = { mode, longTasks: null, longest: 0, longestAt: performance.now(), gaps: [], last: performance.now(), watching: true, stage, started: performance.now() };
      if ((PerformanceObserver.supportedEntryTypes ?? []).includes('longtask')) {
        watch.longTasks = [];
        watch.observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) watch.longTasks.push(entry.duration);
        });
        watch.observer.observe({ type: 'longtask' });
      }
      const turn = () => {
        const now = performance.now();
        const gap = now - watch.last;
        if (gap > watch.longest) Object.assign(watch, { longest: gap, longestAt: now });
        if (gap > 30) watch.gaps.push({ ms: gap, at: now, stage: watch.stage });
        watch.last = now;
        return watch.watching;
      };
      watch.turn = turn;
      if (mode === 'message') {
        watch.channel = new MessageChannel();
        watch.channel.port1.onmessage = () => {
          if (turn()) watch.channel.port2.postMessage(null);
        };
        watch.channel.port2.postMessage(null);
      } else if (mode === 'timer') {
        const tick = () => {
          if (turn()) watch.timer = setTimeout(tick, 0);
        };
        watch.timer = setTimeout(tick, 0);
      }
      state = watch;
    },
    stage(name) {
      if (state) state.stage = name;
    },
    async stop() {
      const watch = state;
      state = null;
      const ms = performance.now() - watch.started;
      watch.watching = false;
      // The stretch from the last turn to the end counts as one too.
      if (watch.mode !== 'none') watch.turn();
      watch.channel?.port1.close();
      clearTimeout(watch.timer);
      // Long-task entries arrive after their task.
      await new Promise((done) => setTimeout(done, 100));
      watch.observer?.disconnect();
      const longTasks = watch.longTasks;
      return {
        ms,
        longTasks: longTasks ?? [],
        longTasksRecorded: longTasks !== null,
        longestTask: longTasks?.length ? Math.max(...longTasks) : 0,
        longestGap: watch.mode === 'none' ? null : watch.longest,
        longestGapAt: watch.mode === 'none' ? null : watch.longestAt,
        gaps: watch.gaps,
      };
    },
  };
}

/** @type {string} */
export const taskWatchScript = `(${installTaskWatch.toString()})();`;
