// The page's one polite live region: a journey's verdict or failure and a card that
// failed to load are said once by a screen reader, without moving the focus.
export const liveAnnouncerId = 'live-announcer';

export class LiveAnnouncer {
  constructor(private readonly doc: () => Document | undefined = () => (typeof document === 'undefined' ? undefined : document)) {}

  /** Says `text` once; the same text again is said again. An empty text says nothing. */
  announce(text: string): void {
    const region = this.region();
    const message = text.trim();
    if (!region || message === '') return;
    // A region whose text does not change is not read again: a trailing no-break space makes it new.
    region.textContent = region.textContent === message ? `${message}\u00a0` : message;
  }

  private region(): HTMLElement | null {
    const doc = this.doc();
    if (!doc) return null;
    const existing = doc.getElementById(liveAnnouncerId);
    if (existing) return existing;
    if (!doc.body) return null;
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

export const liveAnnouncer = new LiveAnnouncer();
