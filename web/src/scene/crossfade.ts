// The one crossfade of the rain and snow layers: fade in from 0 through a forced
// style flush, or fade out and report the end after the fade's duration. Every
// update cancels a pending end first, so a newer plan always wins.
import { TimerSlot } from '../foundation/disposables';
import type { PrecipitationTransition } from './precipitation-inputs';

export type CrossfadePhase = 'idle' | 'start' | 'running';

export interface CrossfadeTarget {
  setPhase(phase: CrossfadePhase): void;
  setOpacity(opacity: '0' | '1'): void;
  /** Forces the style engine to see the current opacity before it changes again. */
  flush(): void;
}

export class Crossfade {
  private readonly fadeEnd = new TimerSlot();

  constructor(
    private readonly durationMs: number,
    private readonly target: CrossfadeTarget,
  ) {}

  get pending(): boolean {
    return this.fadeEnd.pending;
  }

  cancel(): void {
    this.fadeEnd.clear();
  }

  /** Runs the transition for what is shown; `onFadedOut` runs when a fade-out ends uncancelled. */
  run(transition: PrecipitationTransition, shown: boolean, onFadedOut: () => void): void {
    const target = this.target;
    if (transition === 'crossfade-in' && shown) {
      target.setPhase('start');
      target.setOpacity('0');
      target.flush();
      target.setPhase('running');
      target.setOpacity('1');
    } else if (transition === 'crossfade-out' && shown) {
      target.setPhase('running');
      target.setOpacity('0');
      this.fadeEnd.set(onFadedOut, this.durationMs);
    } else {
      target.setPhase('idle');
      target.setOpacity('1');
    }
  }
}
