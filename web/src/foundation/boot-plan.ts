// What the page builds, starts and stops, in order. Each component joins these
// lists where the start-up order gives it a place; the mechanism is bootstrap.ts.
import type { BootContext, BootPlan, Stoppable } from './bootstrap';
import type { RuntimeFlags } from './runtime-flags';

export interface PageComponents {
  scene: HTMLElement;
}

type Context = BootContext<PageComponents>;

function construct(scene: HTMLElement, _flags: RuntimeFlags): PageComponents {
  return { scene };
}

const core: ReadonlyArray<(context: Context) => void> = [];

function deferred(_context: Context): ReadonlyArray<() => void> {
  return [];
}

function stopOrder(_components: PageComponents): ReadonlyArray<Stoppable | undefined> {
  return [];
}

export const pageBootPlan: BootPlan<PageComponents> = {
  startServices: () => undefined,
  construct,
  core,
  deferred,
  stopOrder,
};
