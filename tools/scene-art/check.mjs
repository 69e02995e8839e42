#!/usr/bin/env node
// Checks the committed scene pictures in web/assets/:
//   - size, lossy (VP8) or lossless (VP8L) and alpha, read from the RIFF chunks;
//   - every cloud fully transparent along its border, and not empty;
//   - the file is the one the generator last wrote (its hash in manifest.json).
// --assets DIR checks another folder. With --regenerate it also redraws every picture from the seeds and compares
// the bytes (meaningful with the cwebp version the manifest names).
//
// Prints "ok <stem>" or "FAIL <stem>: reason" per picture, then a summary.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pictures } from './pictures.mjs';
import { inspectWebp } from './lib/webp.mjs';
import { decodePam } from './lib/raster.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const argv = process.argv.slice(2);
const assetsAt = argv.indexOf('--assets');
const assets = assetsAt >= 0 && argv[assetsAt + 1] ? path.resolve(argv[assetsAt + 1]) : path.join(root, 'web', 'assets');
const regenerate = argv.includes('--regenerate');

function readManifest() {
  try {
    return JSON.parse(fs.readFileSync(path.join(here, 'manifest.json'), 'utf8'));
  } catch (err) {
    return { error: `manifest.json unreadable: ${err.message}` };
  }
}

// Alpha must be zero in a frame of this many pixels along each edge.
const borderFor = (w, h) => ({ bx: Math.max(2, Math.round(w * 0.01)), by: Math.max(2, Math.round(h * 0.01)) });

function checkAlpha(file, tmp, picture) {
  const pamPath = path.join(tmp, `${picture.stem}.pam`);
  try {
    execFileSync('dwebp', ['-quiet', '-pam', file, '-o', pamPath], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (err) {
    return `dwebp could not decode it (${String(err.stderr || err.message).trim()})`;
  }
  const { width, height, depth, pixels } = decodePam(fs.readFileSync(pamPath));
  if (depth !== 4) return `decoded with ${depth} channels, expected RGBA`;
  const { bx, by } = borderFor(width, height);
  let maxAlpha = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const a = pixels[(y * width + x) * 4 + 3];
      if (a > maxAlpha) maxAlpha = a;
      const onBorder = x < bx || y < by || x >= width - bx || y >= height - by;
      if (onBorder && a !== 0) return `alpha ${a} at (${x}, ${y}), inside the ${bx}x${by} px border that must be transparent`;
    }
  }
  if (maxAlpha < 128) return `nearly empty: highest alpha is ${maxAlpha}`;
  return null;
}

function main() {
  const manifest = readManifest();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'scene-art-check-'));
  let regenerated = null;
  let regenerateError = null;
  if (regenerate) {
    const out = path.join(tmp, 'regenerated');
    try {
      execFileSync(process.execPath, [path.join(here, 'generate.mjs'), '--out', out], { stdio: ['ignore', 'ignore', 'pipe'] });
      regenerated = out;
    } catch (err) {
      regenerateError = `generator failed: ${String(err.stderr || err.message).trim().split('\n').pop()}`;
    }
  }

  let passed = 0;
  let failed = 0;
  try {
    for (const picture of pictures) {
      const file = path.join(assets, `${picture.stem}.webp`);
      const problems = [];
      let bytes = null;
      try {
        bytes = fs.readFileSync(file);
      } catch {
        problems.push(`missing ${path.relative(root, file)}`);
      }
      if (bytes) {
        let info = null;
        try {
          info = inspectWebp(bytes);
        } catch (err) {
          problems.push(err.message);
        }
        if (info) {
          if (info.width !== picture.width || info.height !== picture.height) {
            problems.push(`size ${info.width}x${info.height}, expected ${picture.width}x${picture.height}`);
          }
          if (info.encoding !== picture.encoding) problems.push(`${info.encoding}, expected ${picture.encoding}`);
          if (info.alpha !== picture.alpha) problems.push(picture.alpha ? 'no alpha' : 'has alpha, expected none');
          if (picture.alpha && info.alpha) {
            const alphaProblem = checkAlpha(file, tmp, picture);
            if (alphaProblem) problems.push(alphaProblem);
          }
        }
        const sha = createHash('sha256').update(bytes).digest('hex');
        if (manifest.error) problems.push(manifest.error);
        else if (manifest.pictures?.[picture.stem]?.sha256 !== sha) {
          problems.push('differs from the generator output recorded in manifest.json (run generate.mjs and commit both)');
        }
        if (regenerate) {
          if (regenerateError) problems.push(regenerateError);
          else {
            const fresh = fs.readFileSync(path.join(regenerated, `${picture.stem}.webp`));
            if (!fresh.equals(bytes)) problems.push('the generator now draws a different picture from the same seed');
          }
        }
      }
      if (problems.length) {
        failed++;
        console.log(`FAIL ${picture.stem}: ${problems.join('; ')}`);
      } else {
        passed++;
        console.log(`ok ${picture.stem}`);
      }
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main();
