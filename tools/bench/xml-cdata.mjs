#!/usr/bin/env node
// Cost of decoding a hostile IMO XML text (CDATA openings that never close, and closes
// missing their ">") against well-formed sections of the same size, in one run. A linear
// decoder keeps the ratio near 1; the old one took seconds on 512 KiB.
//
//   node tools/bench/xml-cdata.mjs [--kib 512] [--repeat 7]
import { medianMs, withSourceModules } from './lib/load-source.mjs';

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && process.argv[index + 1] ? Number(process.argv[index + 1]) : fallback;
}

const size = option('kib', 512) * 1024;
const repeat = option('repeat', 7);
const fill = (unit) => unit.repeat(Math.ceil(size / unit.length));

await withSourceModules(['/web/src/weather/imo/xml-reader.ts'], async (reader) => {
  const plain = fill('<![CDATA[Skýjað]]> og súld ');
  const plainMs = medianMs(() => reader.decodeXmlText(plain), repeat);
  console.log(`XML text decoding, ${size / 1024} KiB (median of ${repeat} runs):`);
  console.log(`  well-formed sections:       ${plainMs.toFixed(1)} ms`);
  for (const [label, unit] of [
    ['openings that never close', '<![CDATA['],
    ['closes without ">"', '<![CDATA[x]]'],
  ]) {
    const hostile = fill(unit);
    const hostileMs = medianMs(() => reader.decodeXmlText(hostile), repeat);
    console.log(`  ${label.padEnd(27)} ${hostileMs.toFixed(1)} ms (ratio ${(hostileMs / plainMs).toFixed(2)})`);
  }
});
