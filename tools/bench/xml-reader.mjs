#!/usr/bin/env node
// The XML reader on hostile bodies: each shape read at a size and at twice that size, as
// the ratio of the two times in one run. A linear read doubles (ratio near 2); a read that
// goes back over what it has seen grows with the square (ratio near 4) and took minutes
// at 1 MB once. The size starts at 1 MB and doubles (up to 16 MB) until one read takes
// 50 ms, so the ratio is not timer noise. Beside it, the 1 MB time against the same
// reader on a plain station forecast of the same size, so a machine's speed falls out.
//
//   node tools/bench/xml-reader.mjs [--repeat 5]
//   (prints the figures; exits 1 when a shape grows faster than linearly, ratio above 3)
import { withSourceModules } from './lib/load-source.mjs';

/** The fastest of `repeat` runs (after a warm-up): other work on the machine only ever adds time. */
function fastestMs(work, count) {
  work();
  let fastest = Infinity;
  for (let index = 0; index < count; index += 1) {
    const started = performance.now();
    work();
    fastest = Math.min(fastest, performance.now() - started);
  }
  return fastest;
}

const repeatIndex = process.argv.indexOf('--repeat');
const repeat = repeatIndex >= 0 ? Number(process.argv[repeatIndex + 1]) : 5;
const megabyte = 1024 * 1024;
const sized = (unit, bytes) => unit.repeat(Math.ceil(bytes / unit.length));

const shapes = [
  { label: 'nested openings, each closed once', build: (bytes) => sized('<forecast><forecast></forecast>', bytes) },
  { label: 'unterminated opening tags', build: (bytes) => sized('<forecast x ', bytes) },
  { label: 'unterminated closing tags', build: (bytes) => `<forecast>${sized('</forecast x ', bytes)}` },
  { label: 'openings without any closing tag', build: (bytes) => sized('<forecast>', bytes) },
  { label: 'bare "<" everywhere', build: (bytes) => sized('<', bytes) },
  { label: 'CDATA sections, each holding an entity', build: (bytes) => `<forecast><W>${sized('<![CDATA[a &amp; b]]>', bytes)}</W></forecast>` },
];
const plain = (bytes) => `<forecasts>${sized('<forecast><ftime>2026-12-16 12:00:00</ftime><F>5</F><D>SA</D><T>2</T><W>Skýjað</W></forecast>', bytes)}</forecasts>`;

await withSourceModules(['/web/src/weather/imo/xml-reader.ts'], ({ elementContents, readElementText }) => {
  const read = (xml) => () => {
    elementContents(xml, 'forecast');
    readElementText(xml, 'T');
  };
  const baseline = fastestMs(read(plain(megabyte)), repeat);
  console.log(`xml reader: plain station forecast, 1 MB: ${baseline.toFixed(1)} ms`);
  let nonlinear = 0;
  for (const { label, build } of shapes) {
    const atOneMegabyte = fastestMs(read(build(megabyte)), repeat);
    let size = megabyte;
    let one = atOneMegabyte;
    while (one < 50 && size < 16 * megabyte) {
      size *= 2;
      one = fastestMs(read(build(size)), repeat);
    }
    const two = fastestMs(read(build(2 * size)), repeat);
    const ratio = two / Math.max(one, 0.001);
    if (ratio > 3) nonlinear += 1;
    console.log(
      `xml reader: ${label}: 1 MB ${atOneMegabyte.toFixed(1)} ms (${(atOneMegabyte / baseline).toFixed(2)}× plain), ${2 * (size / megabyte)} MB / ${size / megabyte} MB ${ratio.toFixed(2)}${ratio > 3 ? '  grows faster than linearly' : ''}`,
    );
  }
  if (nonlinear > 0) process.exitCode = 1;
});
