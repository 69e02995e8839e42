// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RuntimeFlags } from '../foundation/runtime-flags';
import { loadPageShell } from '../test-support/test-page';
import type { pageBootPlan as PageBootPlan } from './boot-plan';

const constructed: string[] = [];
const standIns = { '../scene/master-scene': 'MasterScene', '../foundation/unit-selector': 'UnitSelector', '../foundation/language-selector': 'LanguageSelector' };

function recordingModule(name: string): Record<string, unknown> {
  return {
    [name]: class {
      constructor() {
        constructed.push(name);
      }
      start(): void {}
      stop(): void {}
    },
  };
}

let pageBootPlan: typeof PageBootPlan;
let runtimeFlags: RuntimeFlags;

// The files of a worker share their modules, so another file may have loaded the boot
// plan with the real classes already: this one loads it afresh over the stand-ins.
beforeAll(async () => {
  vi.resetModules();
  for (const [path, name] of Object.entries(standIns)) vi.doMock(path, () => recordingModule(name));
  ({ pageBootPlan } = await import('./boot-plan'));
  ({ runtimeFlags } = await import('../foundation/runtime-flags'));
});

afterAll(() => {
  for (const path of Object.keys(standIns)) vi.doUnmock(path);
  vi.resetModules();
});

beforeEach(() => {
  loadPageShell();
  constructed.length = 0;
});

afterEach(() => {
  document.body.replaceChildren();
});

describe('page boot plan', () => {
  it('constructs the selectors before the master scene', () => {
    pageBootPlan.construct(document.querySelector<HTMLElement>('#scene')!, { ...runtimeFlags, developerTools: false });
    expect(constructed).toEqual(['LanguageSelector', 'UnitSelector', 'MasterScene']);
  });
});
