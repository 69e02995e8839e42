// The cards load only while #scene shows live data, most of them for the place the
// user chose: the two tests every data controller makes before it asks a service.
import type { AnyAttributeKey } from './attribute-key';
import { observeAttributes } from './attribute-observer';
import type { Disposables } from './disposables';
import { findLocationById, type CatalogueLocation } from './location-catalogue';
import type { RequestTracker } from './request-tracker';
import { developerModeAttribute, requestedLocationIdAttribute } from './scene-attributes';

/** True while the page shows live data rather than a fixed or simulated scene. */
export function isLiveMode(scene: Element | null | undefined): boolean {
  return scene ? developerModeAttribute.read(scene) === 'live' : false;
}

/** Follows the place chosen on #scene, handing out each new choice once while live. */
export class ChosenPlace {
  private last: string | null = null;

  /** The id of the place handed out last; it stays across `stop`, so a restart does not reload it. */
  get lastLocationId(): string | null {
    return this.last;
  }

  /**
   * The chosen place when the page is live and the place is known and new (or `again`
   * asks for it anyway). It counts as handed out from here on, so a place whose load
   * fails is not asked again until another was chosen.
   */
  next(scene: Element, again = false): CatalogueLocation | null {
    if (!isLiveMode(scene)) return null;
    const locationId = requestedLocationIdAttribute.text(scene);
    if (!locationId || (!again && locationId === this.last)) return null;
    const location = findLocationById(locationId);
    if (!location) return null;
    this.last = locationId;
    return location;
  }
}

/**
 * The start every data controller makes once it holds #scene: `refresh` runs at
 * once and whenever a watched key changes, and `stop` aborts the request in flight.
 */
export function watchScene(scene: Element, lifetime: Disposables, requests: RequestTracker, keys: readonly AnyAttributeKey[], refresh: () => void): void {
  lifetime.observe(observeAttributes(scene, keys, refresh));
  // A request still on its way is aborted and touches nothing.
  lifetime.add(() => requests.cancel());
  refresh();
}
