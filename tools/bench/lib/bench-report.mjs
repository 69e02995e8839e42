// A bench's figures printed with its goal lines, kept under build/artifacts/bench, and
// the bench failed when a goal is not met.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** @typedef {{ met: boolean, line: string }} GoalLine */

/**
 * One printed goal line.
 * @param {boolean} met
 * @param {string} text
 * @returns {GoalLine}
 */
export function goal(met, text) {
  return { met, line: `  ${met ? 'met    ' : 'NOT MET'}  ${text}` };
}

/**
 * Prints the title, rows and goal lines, writes them to build/artifacts/bench/`name`.txt,
 * and throws when a goal is not met (so the bench fails), unless `failOnGoal` is false.
 * @param {string} name
 * @param {string} title
 * @param {string[]} rows
 * @param {GoalLine[]} [goals]
 * @param {{ failOnGoal?: boolean }} [options]
 */
export function report(name, title, rows, goals = [], { failOnGoal = true } = {}) {
  const text = [title, ...rows, ...goals.map((line) => line.line)].join('\n');
  console.log(text);
  const dir = resolve(repo, 'build/artifacts/bench');
  mkdirSync(dir, { recursive: true });
  writeFileSync(resolve(dir, `${name}.txt`), `${text}\n`);
  if (failOnGoal && goals.some((line) => !line.met)) throw new Error(`${name}: goal not met`);
}
