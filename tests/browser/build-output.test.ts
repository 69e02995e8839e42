// The built page is exactly one document, one script module, one style sheet and
// the pictures, each asset under a content-hashed name; the lock file names no
// download addresses.
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const dist = resolve(process.env.FRERIN_TEST_DIST ?? 'build/dist-test');
const pictures = ['cirrus-01', 'frerin-horizon-v1', 'stratocumulus-01', 'stratocumulus-02', 'stratocumulus-03', 'stratus-01', 'stratus-02', 'stratus-03'];

describe('front-end build', () => {
  it('holds index.html and only hashed assets: one .js, one .css and all eight pictures', () => {
    expect(readdirSync(dist).sort()).toEqual(['assets', 'index.html']);
    const assets = readdirSync(resolve(dist, 'assets'));
    expect(assets.filter((name) => name.endsWith('.js'))).toHaveLength(1);
    expect(assets.filter((name) => name.endsWith('.css'))).toHaveLength(1);
    const webp = assets.filter((name) => name.endsWith('.webp'));
    const stems = webp.map((name) => /^(.*)-[\w-]{8}\.webp$/.exec(name)?.[1]);
    expect(stems.sort()).toEqual(pictures);
    expect(assets.length).toBe(2 + webp.length);
    for (const name of assets) expect(name).toMatch(/-[\w-]{8}\.(js|css|webp)$/);
  });

  it('loads the module with type "module" and anonymous cross-origin mode', () => {
    const html = readFileSync(resolve(dist, 'index.html'), 'utf8');
    expect(html).toMatch(/<script type="module" crossorigin src="\/assets\/index-[\w-]{8}\.js"><\/script>/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]{8}\.css">/);
  });

  it('keeps download addresses out of package-lock.json', () => {
    const lock = JSON.parse(readFileSync('package-lock.json', 'utf8')) as { packages: Record<string, { resolved?: string }> };
    expect(Object.values(lock.packages).filter((entry) => entry.resolved !== undefined)).toEqual([]);
    expect(readFileSync('.npmrc', 'utf8')).toContain('omit-lockfile-registry-resolved=true');
  });
});
