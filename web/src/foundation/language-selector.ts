// The "ÍS | EN" pill in the top bar.
import '../../styles/selectors.css';
import { defineAttribute, textFormat } from './attribute-key';
import { Disposables } from './disposables';
import { isSupportedLanguage, languageChangeEvent, languageService, type Language, type LanguageService } from './language-service';
import { mountInTopBar, separatorSpan, showChoice } from './top-bar-selector';

/** On each button: the language it chooses. */
const buttonLanguageAttribute = defineAttribute('data-language', textFormat);

export class LanguageSelector {
  readonly root: HTMLDivElement;
  private readonly buttons: HTMLButtonElement[];
  private readonly disposables = new Disposables();
  private started = false;

  constructor(private readonly service: LanguageService = languageService) {
    this.root = document.createElement('div');
    this.root.className = 'language-selector';
    this.root.setAttribute('role', 'group');
    this.buttons = [languageButton('is', 'ÍS'), languageButton('en', 'EN')];
    this.root.append(this.buttons[0]!, separatorSpan('language-selector__separator', '|'), this.buttons[1]!);
  }

  start(): void {
    if (this.started) return;
    mountInTopBar(this.root, this.disposables, (button) => this.onPress(button));
    this.started = true;
    this.disposables.listen(window, languageChangeEvent, (event) => this.render(event.detail));
    this.render(this.service.getLanguage());
  }

  stop(): void {
    this.disposables.dispose();
    this.started = false;
  }

  private onPress(button: HTMLButtonElement): void {
    const language = buttonLanguageAttribute.read(button);
    if (isSupportedLanguage(language)) this.service.setLanguage(language);
  }

  private render(language: Language): void {
    this.root.setAttribute('aria-label', this.service.t('common.language'));
    for (const button of this.buttons) {
      const chosen = buttonLanguageAttribute.read(button);
      showChoice(button, chosen === language, this.service.t(chosen === 'is' ? 'common.icelandic' : 'common.english'));
    }
  }
}

function languageButton(language: Language, text: string): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'language-selector__button';
  buttonLanguageAttribute.write(button, language);
  button.setAttribute('aria-pressed', 'false');
  button.textContent = text;
  return button;
}
