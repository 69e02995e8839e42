// The "ÍS | EN" pill in the top bar.
import '../../styles/selectors.css';
import { Disposables } from './disposables';
import { isSupportedLanguage, languageChangeEvent, languageService, type Language, type LanguageService } from './language-service';

/** Finds the top bar and places a selector root just before the live badge (or last). */
export function insertIntoTopBar(root: HTMLElement, doc: Document = document): void {
  const topBar = doc.querySelector<HTMLElement>('.top-bar');
  if (!topBar) throw new Error('Required top bar not found: .top-bar');
  const badge = topBar.querySelector('.live-badge');
  if (badge) badge.before(root);
  else topBar.append(root);
}

export class LanguageSelector {
  readonly root: HTMLDivElement;
  private readonly buttons: HTMLButtonElement[];
  private readonly disposables = new Disposables();
  private started = false;

  constructor(private readonly service: LanguageService = languageService) {
    this.root = document.createElement('div');
    this.root.className = 'language-selector';
    this.root.setAttribute('role', 'group');
    const separator = document.createElement('span');
    separator.className = 'language-selector__separator';
    separator.setAttribute('aria-hidden', 'true');
    separator.textContent = '|';
    this.buttons = [languageButton('is', 'ÍS'), languageButton('en', 'EN')];
    this.root.append(this.buttons[0]!, separator, this.buttons[1]!);
  }

  start(): void {
    if (this.started) return;
    insertIntoTopBar(this.root);
    this.started = true;
    this.disposables.listen(this.root, 'click', (event) => this.onClick(event));
    this.disposables.listen(window, languageChangeEvent, (event) => this.render(event.detail));
    this.render(this.service.getLanguage());
  }

  stop(): void {
    this.disposables.dispose();
    this.root.remove();
    this.started = false;
  }

  private onClick(event: MouseEvent): void {
    const target = event.target;
    if (!(target instanceof HTMLButtonElement) || !this.buttons.includes(target)) return;
    const language = target.dataset.language;
    if (isSupportedLanguage(language)) this.service.setLanguage(language);
  }

  private render(language: Language): void {
    this.root.setAttribute('aria-label', this.service.t('common.language'));
    for (const button of this.buttons) {
      const active = button.dataset.language === language;
      button.classList.toggle('is-active', active);
      button.setAttribute('aria-pressed', active ? 'true' : 'false');
      // The name starts with what the button shows ("EN, English"), so a voice command by its text finds it.
      button.setAttribute('aria-label', `${button.textContent ?? ''}, ${this.service.t(button.dataset.language === 'is' ? 'common.icelandic' : 'common.english')}`);
    }
  }
}

function languageButton(language: Language, text: string): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'language-selector__button';
  button.dataset.language = language;
  button.setAttribute('aria-pressed', 'false');
  button.textContent = text;
  return button;
}
