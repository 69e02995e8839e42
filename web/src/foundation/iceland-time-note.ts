// The one line near the top bar that says the page's times are Iceland time, shown
// only while the device's own clock reads otherwise (a device set to another zone).
import { deviceDiffersFromIcelandTime } from './clock-format';
import { Disposables } from './disposables';
import { languageService, type LanguageService, translationAttributes } from './language-service';

/** A device may change its zone or summer time while the page is open. */
export const icelandTimeCheckIntervalMs = 60_000;

export interface IcelandTimeNoteOptions {
  document?: Document;
  language?: LanguageService;
  now?: () => Date;
}

export class IcelandTimeNote {
  readonly root: HTMLParagraphElement;
  private readonly doc: Document;
  private readonly now: () => Date;
  private readonly disposables = new Disposables();
  private started = false;

  constructor(options: IcelandTimeNoteOptions = {}) {
    this.doc = options.document ?? document;
    this.now = options.now ?? (() => new Date());
    this.root = this.doc.createElement('p');
    this.root.className = 'iceland-time-note';
    translationAttributes.text.write(this.root, 'appShell.icelandTime');
    this.root.textContent = (options.language ?? languageService).t('appShell.icelandTime');
    this.root.hidden = true;
  }

  /** Under the top bar's name and provider line. */
  start(): void {
    if (this.started) return;
    const topBar = this.doc.querySelector('.top-bar');
    if (!topBar) return;
    this.started = true;
    (topBar.firstElementChild ?? topBar).append(this.root);
    this.update();
    this.disposables.interval(() => this.update(), icelandTimeCheckIntervalMs);
  }

  stop(): void {
    this.disposables.dispose();
    this.root.remove();
    this.started = false;
  }

  private update(): void {
    this.root.hidden = !deviceDiffersFromIcelandTime(this.now());
  }
}
