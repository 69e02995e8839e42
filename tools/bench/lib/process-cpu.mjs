// CPU time of processes from /proc: a machine busy with other work stretches the
// wall clock of a frame, but hardly the CPU time the frame itself costs.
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
