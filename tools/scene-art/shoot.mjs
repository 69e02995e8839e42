#!/usr/bin/env node
// Screenshots of preview.html in headless Chromium, by day and by night, at three window shapes.
//   node tools/scene-art/shoot.mjs [--out DIR] [--assets FOLDER] [--png]
// Kept as lossy WebP so they stay small enough to commit; --png keeps the PNGs instead.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 && argv[i + 1] ? argv[i + 1] : fallback;
};
const out = path.resolve(opt('--out', path.join(here, 'screenshots')));
const assets = opt('--assets', null);
const keepPng = argv.includes('--png');
const browser = process.env.CHROMIUM || '/usr/bin/chromium';
fs.mkdirSync(out, { recursive: true });

const sizes = [
  [1920, 1080],
  [800, 600],
  [430, 900],
];
const scenes = [
  { name: 'day', query: { phase: 'day', cover: '0.92' } },
  { name: 'night', query: { phase: 'night', cover: '0.7' } },
];
for (const [w, h] of sizes) {
  for (const scene of scenes) {
    const url = pathToFileURL(path.join(here, 'preview.html'));
    for (const [k, v] of Object.entries(scene.query)) url.searchParams.set(k, v);
    if (assets) url.searchParams.set('assets', pathToFileURL(path.resolve(assets)).href + '/');
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'scene-art-chromium-'));
    const png = path.join(profile, 'shot.png');
    const file = path.join(out, `${scene.name}-${w}x${h}.${keepPng ? 'png' : 'webp'}`);
    try {
      execFileSync(
        browser,
        [
          '--headless',
          '--no-sandbox',
          '--disable-gpu',
          '--disable-background-networking',
          '--disable-component-update',
          '--no-first-run',
          '--disable-sync',
          '--hide-scrollbars',
          '--allow-file-access-from-files',
          '--virtual-time-budget=3000',
          `--user-data-dir=${profile}`,
          `--screenshot=${png}`,
          `--window-size=${w},${h}`,
          url.href,
        ],
        { stdio: ['ignore', 'ignore', 'pipe'] },
      );
      if (keepPng) fs.copyFileSync(png, file);
      else execFileSync('cwebp', ['-quiet', '-q', '80', '-m', '6', png, '-o', file]);
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
    console.log(path.relative(process.cwd(), file));
  }
}
