// The one place that builds, starts and stops the page's components. What is
// built, started and stopped, and in which order, is data (boot-plan.ts); this
// module is only the mechanism.
import { defineAttribute, textFormat } from './attribute-key';
import { BootSequence } from './boot-sequence';
import { browserFrameSource, type FrameSource } from './animation-frame';
import { runtimeFlags as defaultFlags, type RuntimeFlags } from './runtime-flags';
import { testerBuildAttribute } from './scene-attributes';

/** On #scene: the runtime profile the page booted with. */
export const runtimeAttributes = {
  profile: defineAttribute('data-runtime-profile', textFormat),
} as const;
const runtimeKeys = runtimeAttributes;

export interface Stoppable {
  stop(): void;
}

export interface BootContext<C> {
  scene: HTMLElement;
  flags: RuntimeFlags;
  components: C;
}

export interface BootPlan<C> {
  /** Starts the shared services (language, then units) before anything is looked up. */
  startServices(): void;
  /** Constructs every component, in order. */
  construct(scene: HTMLElement, flags: RuntimeFlags): C;
  /** The core starts, in order. */
  core: ReadonlyArray<(context: BootContext<C>) => void>;
  /** The deferred starts, one per animation frame, in order. */
  deferred(context: BootContext<C>): ReadonlyArray<() => void>;
  /** Every component the boot could have started, in the order it is stopped. */
  stopOrder(components: C): ReadonlyArray<Stoppable | undefined>;
}

export interface BootedApplication<C> {
  components: C;
  sequence: BootSequence;
  started: Promise<void>;
  /** What "beforeunload" runs, once. */
  shutdown(): void;
}

export function bootApplication<C>(
  plan: BootPlan<C>,
  options: { document?: Document; window?: Window; flags?: RuntimeFlags; frames?: FrameSource } = {},
): BootedApplication<C> {
  const doc = options.document ?? document;
  const win = options.window ?? window;
  const flags = options.flags ?? defaultFlags;

  plan.startServices();
  const scene = doc.querySelector<HTMLElement>('#scene');
  if (!scene) throw new Error('Required scene element not found: #scene');
  runtimeKeys.profile.write(scene, flags.profile);
  testerBuildAttribute.write(scene, flags.testerBuild);

  const components = plan.construct(scene, flags);
  const context: BootContext<C> = { scene, flags, components };
  const sequence = new BootSequence(
    scene,
    () => {
      for (const start of plan.core) start(context);
    },
    plan.deferred(context),
    options.frames ?? browserFrameSource,
  );
  const started = sequence.start().catch((error: unknown) => {
    console.error('[Frerin] start-up stopped', error);
  });

  let shutDown = false;
  const shutdown = (): void => {
    if (shutDown) return;
    shutDown = true;
    sequence.stop();
    for (const component of plan.stopOrder(components)) {
      try {
        component?.stop();
      } catch (error) {
        console.error('[Frerin] stop failed', error);
      }
    }
  };
  win.addEventListener('beforeunload', shutdown, { once: true });
  return { components, sequence, started, shutdown };
}
