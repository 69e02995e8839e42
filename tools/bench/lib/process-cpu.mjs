// CPU time of processes and threads from /proc: a machine busy with other work stretches
// the wall clock of a frame, but hardly the CPU time the frame itself costs.
import { readdirSync, readFileSync } from 'node:fs';

const ticksPerSecond = 100;

/** [pid, parent pid, user + system ticks] of every readable process. */
function processTable() {
  const rows = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: the fields start after its last ")".
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      rows.push([Number(name), Number(fields[1]), Number(fields[11]) + Number(fields[12])]);
    } catch {
      // Gone between the listing and the read.
    }
  }
  return rows;
}

/** The command name of `pid` (at most 15 characters, as the kernel keeps it), or "?" once it has gone. */
export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

/** The pids of `root` and everything below it. */
export function processTree(root) {
  const rows = processTable();
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of rows) {
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return tree;
}

/** CPU milliseconds used so far by each of `pids` that still runs, by pid. */
export function cpuMsByPid(pids) {
  const wanted = new Set(pids);
  const byPid = new Map();
  for (const [pid, , ticks] of processTable()) if (wanted.has(pid)) byPid.set(pid, (ticks * 1000) / ticksPerSecond);
  return byPid;
}

/**
 * CPU milliseconds per second of wall time used by `pids` between two readings
 * (a process that ended in between counts nothing).
 */
export function cpuMsPerSecond(before, after, seconds) {
  let used = 0;
  for (const [pid, ms] of after) used += ms - (before.get(pid) ?? 0);
  return used / seconds;
}

/** Processor nanoseconds so far of thread `tid` of `pid` (the kernel's scheduler count, not the 10 ms ticks), or null once it has gone. */
function threadRunNs(pid, tid) {
  try {
    return Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
  } catch {
    return null;
  }
}

/**
 * Samples the processor time of the main thread of each of `pids` every `everyMs` (on
 * this process's epoch clock, `performance.timeOrigin + performance.now()`), from now
 * until `stop()`; `threadMs(pid, from, to)` is that thread's time between two instants,
 * read off the samples around them.
 */
export function mainThreadSampler(pids, everyMs = 1) {
  const clock = () => performance.timeOrigin + performance.now();
  /** @type {Map<number, Array<[number, number]>>} */
  const samples = new Map(pids.map((pid) => [pid, []]));
  const sample = () => {
    for (const [pid, list] of samples) {
      const ns = threadRunNs(pid, pid);
      if (ns !== null) list.push([clock(), ns / 1e6]);
    }
  };
  sample();
  const timer = setInterval(sample, everyMs);
  const at = (list, time) => {
    if (list.length === 0) return 0;
    if (time <= list[0][0]) return list[0][1];
    for (let index = 1; index < list.length; index += 1) {
      const [t1, ms1] = list[index];
      if (time > t1) continue;
      const [t0, ms0] = list[index - 1];
      return t1 === t0 ? ms1 : ms0 + ((ms1 - ms0) * (time - t0)) / (t1 - t0);
    }
    return list[list.length - 1][1];
  };
  return {
    stop() {
      clearInterval(timer);
      sample();
    },
    threadMs(pid, from, to) {
      const list = samples.get(pid) ?? [];
      return Math.max(0, at(list, to) - at(list, from));
    },
    /** The sampled pid whose main thread ran most between `from` and `to`. */
    busiest(from, to) {
      let best = pids[0];
      for (const pid of pids) if (this.threadMs(pid, from, to) > this.threadMs(best, from, to)) best = pid;
      return best;
    },
  };
}
