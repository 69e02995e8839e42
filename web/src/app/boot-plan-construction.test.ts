// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadPageShell } from '../test-support/test-page';

const constructed = vi.hoisted(() => [] as string[]);

vi.mock('../scene/master-scene', () => ({
  MasterScene: class {
    constructor() {
      constructed.push('MasterScene');
    }
    start(): void {}
    stop(): void {}
  },
}));

vi.mock('../foundation/unit-selector', () => ({
  UnitSelector: class {
    constructor() {
      constructed.push('UnitSelector');
    }
    start(): void {}
    stop(): void {}
  },
}));

vi.mock('../foundation/language-selector', () => ({
  LanguageSelector: class {
    constructor() {
      constructed.push('LanguageSelector');
    }
    start(): void {}
    stop(): void {}
  },
}));

import { pageBootPlan } from './boot-plan';
import { runtimeFlags } from '../foundation/runtime-flags';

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
