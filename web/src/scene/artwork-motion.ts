// Gentle motion of the artwork: the pointer's place in the view and a slow drift.
export interface PointerOffset {
  readonly x: number;
  readonly y: number;
}

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/** -1..1 across the box, 0 at its centre; null when the box has no area. */
export function pointerOffset(clientX: number, clientY: number, box: Box): PointerOffset | null {
  if (!(box.width > 0) || !(box.height > 0)) return null;
  const clampUnit = (value: number) => Math.min(1, Math.max(-1, value));
  return {
    x: clampUnit(((clientX - box.left) / box.width - 0.5) * 2),
    y: clampUnit(((clientY - box.top) / box.height - 0.5) * 2),
  };
}

/** Drift in percent, elapsed time in seconds. */
export function artworkDrift(elapsedSeconds: number): PointerOffset {
  return { x: Math.sin(0.08 * elapsedSeconds) * 0.35, y: Math.cos(0.06 * elapsedSeconds) * 0.2 };
}

/** The artwork shift in percent. */
export function artworkShift(pointer: PointerOffset, drift: PointerOffset): PointerOffset {
  return { x: pointer.x * 0.7 + drift.x, y: pointer.y * 0.45 + drift.y };
}
