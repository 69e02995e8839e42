// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { BootSequence, graphicsWaitLimitMs } from './boot-sequence';
import type { FrameSource } from './animation-frame';
import { bootApplication, type BootPlan } from './bootstrap';
import type { RuntimeFlags } from './runtime-flags';

/** Frames advance only when the test says so; each frame moves the clock by `frameMs`. */
class FakeFrames implements FrameSource {
  time = 0;
  frame = 0;
  private waiting: ((time: number) => void)[] = [];
  constructor(private readonly frameMs = 16) {}
  requestFrame(callback: (time: number) => void): void {
    this.waiting.push(callback);
  }
  now(): number {
    return this.time;
  }
  async tick(count = 1): Promise<void> {
    for (let index = 0; index < count; index += 1) {
      this.time += this.frameMs;
      this.frame += 1;
      const callbacks = this.waiting;
      this.waiting = [];
      for (const callback of callbacks) callback(this.time);
      await flush();
    }
  }
}

async function flush(): Promise<void> {
  for (let index = 0; index < 5; index += 1) await Promise.resolve();
}

let scene: HTMLElement;
beforeEach(() => {
  document.body.innerHTML = '<section id="scene"><div class="master-scene"></div></section>';
  scene = document.querySelector('#scene')!;
});

function sequence(frames: FakeFrames, deferred: (() => void)[] = [], core: () => void = () => undefined): BootSequence {
  return new BootSequence(scene, core, deferred, frames);
}

describe('graphics wait', () => {
  it.each([
    ['the legacy profile', () => scene.setAttribute('data-graphics-profile', 'legacy')],
    ['a measured motion rate', () => scene.querySelector('.master-scene')!.setAttribute('data-measured-motion-fps', '58.2')],
  ])('ends on %s in the first check', async (_name, signal) => {
    const frames = new FakeFrames();
    signal();
    const boot = sequence(frames);
    void boot.start();
    await flush();
    expect(scene.getAttribute('data-boot-state')).toBe('starting-ui');
  });

  it('ends on a signal that comes later, at the next frame', async () => {
    const frames = new FakeFrames();
    void sequence(frames).start();
    await frames.tick(10);
    expect(scene.getAttribute('data-boot-state')).toBe('detecting-graphics');
    scene.querySelector('.master-scene')!.setAttribute('data-measured-motion-fps', '');
    await frames.tick(1);
    expect(scene.getAttribute('data-boot-state')).toBe('detecting-graphics');
    scene.setAttribute('data-graphics-profile', 'legacy');
    await frames.tick(1);
    expect(scene.getAttribute('data-boot-state')).toBe('starting-ui');
  });

  it('gives up after 3200 ms on the frame clock', async () => {
    const frames = new FakeFrames(100);
    void sequence(frames).start();
    await frames.tick(graphicsWaitLimitMs / 100 - 1);
    expect(scene.getAttribute('data-boot-state')).toBe('detecting-graphics');
    await frames.tick(1);
    expect(scene.getAttribute('data-boot-state')).toBe('starting-ui');
  });

  it('ends on the stop mark without starting anything deferred', async () => {
    const frames = new FakeFrames();
    const started: string[] = [];
    const boot = sequence(frames, [() => started.push('dashboard')]);
    void boot.start();
    await frames.tick(3);
    boot.stop();
    await frames.tick(5);
    expect(started).toEqual([]);
    expect(scene.getAttribute('data-boot-state')).toBe('detecting-graphics');
    expect(scene.getAttribute('aria-busy')).toBe('true');
  });
});

describe('deferred starts', () => {
  it('starts one component per frame and becomes ready one frame after the last', async () => {
    const frames = new FakeFrames();
    scene.setAttribute('data-graphics-profile', 'legacy');
    const log: string[] = [];
    const boot = sequence(frames, ['a', 'b', 'c'].map((name) => () => log.push(`${name}@${frames.frame}`)), () => log.push(`core@${frames.frame}`));
    const done = boot.start();
    await flush();
    expect(log).toEqual(['core@0']);
    expect(scene.getAttribute('aria-busy')).toBe('true');
    await frames.tick(3);
    expect(log).toEqual(['core@0', 'a@1', 'b@2', 'c@3']);
    expect(scene.getAttribute('data-boot-state')).toBe('starting-ui');
    await frames.tick(1);
    await done;
    expect(scene.getAttribute('data-boot-state')).toBe('ready');
    expect(scene.getAttribute('aria-busy')).toBe('false');
  });

  it('presets live mode and Reykjavík in a tester build before the core starts', async () => {
    scene.setAttribute('data-tester-build', 'true');
    let seen: Record<string, string | null> = {};
    const names = ['data-developer-mode', 'data-provider-mode', 'data-requested-location-id', 'data-requested-location-name', 'data-requested-latitude', 'data-requested-longitude'];
    void sequence(new FakeFrames(), [], () => {
      seen = Object.fromEntries(names.map((name) => [name, scene.getAttribute(name)]));
    }).start();
    await flush();
    expect(Object.values(seen)).toEqual(['live', 'live', 'reykjavik', 'Reykjavík', '64.1466', '-21.9426']);
  });

  it('does not preset anything outside a tester build', async () => {
    void sequence(new FakeFrames()).start();
    await flush();
    expect(scene.hasAttribute('data-requested-location-id')).toBe(false);
  });
});

describe('bootApplication', () => {
  const flags: RuntimeFlags = { profile: 'tester', developerTools: false, testerBuild: true };

  interface Spy {
    name: string;
    start(): void;
    stop(): void;
  }

  function plan(log: string[], overrides: Partial<BootPlan<Record<string, Spy>>> = {}): BootPlan<Record<string, Spy>> {
    const spy = (name: string): Spy => ({ name, start: () => log.push(`start ${name}`), stop: () => log.push(`stop ${name}`) });
    return {
      startServices: () => log.push('services'),
      construct: () => ({ core: spy('core'), later: spy('later') }),
      core: [(context) => context.components.core!.start()],
      deferred: (context) => [() => context.components.later!.start()],
      stopOrder: (components) => [components.later, components.core],
      ...overrides,
    };
  }

  it('writes the profile on #scene and stops everything once on unload, in order', async () => {
    const log: string[] = [];
    const frames = new FakeFrames();
    scene.setAttribute('data-graphics-profile', 'legacy');
    bootApplication(plan(log), { flags, frames });
    expect(scene.getAttribute('data-runtime-profile')).toBe('tester');
    expect(scene.getAttribute('data-tester-build')).toBe('true');
    window.dispatchEvent(new Event('beforeunload'));
    window.dispatchEvent(new Event('beforeunload'));
    await frames.tick(3);
    expect(log).toEqual(['services', 'start core', 'stop later', 'stop core']);
  });

  it('fails without #scene after the services started', () => {
    document.body.innerHTML = '';
    const log: string[] = [];
    expect(() => bootApplication(plan(log), { flags, frames: new FakeFrames() })).toThrow('Required scene element not found: #scene');
    expect(log).toEqual(['services']);
  });

  it('keeps the unload handling when a core start fails', async () => {
    const log: string[] = [];
    const failing = plan(log, {
      core: [
        () => {
          throw new Error('core broke');
        },
      ],
    });
    const original = console.error;
    console.error = () => undefined;
    try {
      const booted = bootApplication(failing, { flags, frames: new FakeFrames() });
      await booted.started;
      expect(scene.getAttribute('data-boot-state')).toBe('booting');
      window.dispatchEvent(new Event('beforeunload'));
      expect(log).toEqual(['services', 'stop later', 'stop core']);
    } finally {
      console.error = original;
    }
  });
});
