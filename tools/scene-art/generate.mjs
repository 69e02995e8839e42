#!/usr/bin/env node
// Draws the scene's pictures and encodes them with cwebp into web/assets/.
//
//   node tools/scene-art/generate.mjs [--out DIR] [--only stem,stem] [--png DIR]
//
// Pictures are drawn in parallel worker threads, one per core. The output
// depends only on the seeds in pictures.mjs (and the cwebp version, which the
// manifest records).

import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pictures, cwebpArgs } from './pictures.mjs';
import { encodePam } from './lib/raster.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

async function draw(picture) {
  const { width, height, seed, kind } = picture;
  if (kind === 'horizon') {
    const { renderHorizon } = await import('./lib/horizon.mjs');
    return renderHorizon({ width, height, seed });
  }
  const clouds = await import('./lib/clouds.mjs');
  const render = { cirrus: clouds.renderCirrus, stratocumulus: clouds.renderStratocumulus, stratus: clouds.renderStratus }[kind];
  return render({ width, height, seed });
}

if (!isMainThread) {
  const picture = workerData;
  const buffer = await draw(picture);
  const pam = encodePam(buffer);
  parentPort.postMessage(pam, [pam.buffer]);
} else {
  await main();
}

function parseArgs(argv) {
  const args = { out: path.join(root, 'web', 'assets'), only: null, png: null, manifest: true };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--out') {
      args.out = path.resolve(value());
      args.manifest = false;
    } else if (a === '--only') args.only = value().split(',').filter(Boolean);
    else if (a === '--png') args.png = path.resolve(value());
    else throw new Error(`unknown argument: ${a}`);
  }
  if (args.only) {
    const unknown = args.only.filter((s) => !pictures.some((p) => p.stem === s));
    if (unknown.length) throw new Error(`unknown picture: ${unknown.join(', ')}`);
  }
  return args;
}

function cwebpVersion() {
  try {
    return execFileSync('cwebp', ['-version'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('cwebp not found: install the webp package');
  }
}

function render(picture) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(fileURLToPath(import.meta.url), { workerData: picture });
    worker.once('message', (pam) => resolve(Buffer.from(pam)));
    worker.once('error', reject);
    worker.once('exit', (code) => {
      if (code !== 0) reject(new Error(`worker for ${picture.stem} exited with ${code}`));
    });
  });
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(err.message);
    process.exit(2);
  }
  const version = cwebpVersion();
  const todo = pictures.filter((p) => !args.only || args.only.includes(p.stem));
  fs.mkdirSync(args.out, { recursive: true });
  if (args.png) fs.mkdirSync(args.png, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'scene-art-'));
  const results = {};
  const started = Date.now();
  try {
    const queue = [...todo];
    const lanes = Math.max(1, Math.min(os.availableParallelism?.() ?? os.cpus().length, queue.length));
    await Promise.all(
      Array.from({ length: lanes }, async () => {
        while (queue.length) {
          const picture = queue.shift();
          const t0 = Date.now();
          const pam = await render(picture);
          const pamPath = path.join(tmp, `${picture.stem}.pam`);
          const outPath = path.join(args.out, `${picture.stem}.webp`);
          fs.writeFileSync(pamPath, pam);
          execFileSync('cwebp', ['-quiet', ...cwebpArgs(picture), pamPath, '-o', outPath]);
          if (args.png) execFileSync('dwebp', ['-quiet', outPath, '-o', path.join(args.png, `${picture.stem}.png`)]);
          const bytes = fs.readFileSync(outPath);
          results[picture.stem] = { bytes: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') };
          console.log(`${picture.stem}: ${(bytes.length / 1024).toFixed(0)} KiB in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
        }
      }),
    );
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const total = Object.values(results).reduce((s, r) => s + r.bytes, 0);
  console.log(`total ${(total / 1024).toFixed(0)} KiB in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (args.manifest && !args.only) {
    const manifest = {
      cwebp: version,
      pictures: Object.fromEntries(pictures.map((p) => [p.stem, results[p.stem]])),
    };
    fs.writeFileSync(path.join(here, 'manifest.json'), JSON.stringify(manifest, null, 2) + '\n');
  }
}
