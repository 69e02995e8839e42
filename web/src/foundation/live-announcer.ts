// The page's one polite live region: a journey's verdict or failure and a card that
// failed to load are said once by a screen reader, without moving the focus.
export const liveAnnouncerId = 'live-announcer';

export class LiveAnnouncer {
  constructor(private readonly doc: () => Document | undefined = () => (typeof document === 'undefined' ? undefined : document)) {}

  /** Says `text` once; the same text again is said again. An empty text says nothing. */
  announce(text: string): void {
    const message = text.trim();
    if (message === '') return;
    const existing = this.doc()?.getElementById(liveAnnouncerId);
    if (existing) {
      say(existing, message);
      return;
    }
    // The page shell carries the region from the start. A region created now is not
    // yet known to a screen reader, so its first message waits for the next frame.
    const created = this.createRegion();
    const view = created?.ownerDocument.defaultView;
    if (created && view) view.requestAnimationFrame(() => say(created, message));
  }

  private createRegion(): HTMLElement | null {
    const doc = this.doc();
    if (!doc?.body) return null;
    const region = doc.createElement('div');
    region.id = liveAnnouncerId;
    region.className = 'visually-hidden';
    region.setAttribute('role', 'status');
    region.setAttribute('aria-live', 'polite');
    region.setAttribute('aria-atomic', 'true');
    doc.body.append(region);
    return region;
  }
}

function say(region: HTMLElement, message: string): void {
  // A region whose text does not change is not read again: a trailing no-break space makes it new.
  region.textContent = region.textContent === message ? `${message}\u00a0` : message;
}

export const liveAnnouncer = new LiveAnnouncer();
