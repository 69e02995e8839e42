// The road station chooser's elements in the developer panel's Weather tab: the
// mode radios, the station combobox with its suggestion list, the load button and
// the two notes. Station names come from outside and are set as text.
import { defineAttribute, textFormat } from '../foundation/attribute-key';
import '../../styles/road-station-chooser.css';
import type { RoadWeatherStation } from '../roads/road-weather/road-weather-station';
import { roadStationLabel } from './road-station-search';

/** Each station option's id. */
export const roadStationChooserAttributes = {
  stationId: defineAttribute('data-station-id', textFormat),
} as const;
const chooserKeys = roadStationChooserAttributes;

/** The chooser's fixed Icelandic texts; the section writes the status lines from them too. */
export const roadStationTexts = Object.freeze({
  title: 'Vegaveður · Vegagerðin',
  automatic: ' Sjálfvirkt',
  manual: ' Handvirkt',
  inputLabel: 'Leita að Vegagerðar veðurstöð',
  placeholderEmpty: 'Hlaða stöðvum fyrst',
  placeholderReady: 'Skrifaðu stöðvarheiti eða númer',
  button: 'Hlaða / uppfæra Vegagerðarstöðvar',
  notLoaded: 'Vegagerðar-gögn ekki hlaðin.',
  noStation: 'Valin Vegagerðarstöð: —',
  manualWithoutStations: 'Handvirkt val virkt. Hlaðið Vegagerðarstöðvum til að velja stöð.',
  manualWithStations: 'Handvirkt val virkt. Veldu Vegagerðarstöð.',
  noMatch: 'Engin stöð fannst.',
  notExact: 'Veldu stöð úr tillögulistanum eða skrifaðu nákvæmt stöðvarheiti/númer.',
  loading: 'Sæki Vegagerðarstöðvar…',
  stationsLoaded: 'Vegagerðarstöðvar sóttar. Sæki live mælingu…',
  withObservation: 'Vegagerðarstöð og live mæling sótt.',
  withoutObservation: 'Stöð valin, en live mæling vantar.',
  chooseStation: 'Stöðvar sóttar. Veldu Vegagerðarstöð.',
  unresolved: 'Engin Vegagerðarstöð leyst úr valinu.',
  errorPrefix: 'Vegagerðarvilla: ',
  listKept: ' Stöðvalistinn er áfram tiltækur.',
});

const texts = roadStationTexts;

export interface ChooserElements {
  section: HTMLElement;
  automatic: HTMLInputElement;
  manual: HTMLInputElement;
  input: HTMLInputElement;
  suggestions: HTMLElement;
  button: HTMLButtonElement;
  status: HTMLElement;
  stationNote: HTMLElement;
}

/** One option per station, or the no-match line; choosing keeps the focus in the input. */
export function suggestionItems(doc: Document, stations: readonly RoadWeatherStation[], choose: (station: RoadWeatherStation) => void): HTMLElement[] {
  const items = stations.map((station, index) => {
    const option = doc.createElement('button');
    option.type = 'button';
    option.id = `developer-vegagerdin-option-${index}`;
    // Reached by the arrow keys from the input: tabbing past the list chooses nothing.
    option.tabIndex = -1;
    option.className = 'developer-vegagerdin-suggestion';
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', 'false');
    chooserKeys.stationId.write(option, station.id);
    option.textContent = roadStationLabel(station);
    // The input keeps the focus, so its change event does not fire first.
    option.addEventListener('pointerdown', (event) => event.preventDefault());
    option.addEventListener('click', () => choose(station));
    return option;
  });
  if (items.length > 0) return items;
  const empty = doc.createElement('div');
  empty.className = 'developer-vegagerdin-suggestion-empty';
  empty.textContent = texts.noMatch;
  return [empty];
}

/** Builds the chooser after the place search of the tab (or first in it). */
export function buildRoadStationChooser(doc: Document, tab: HTMLElement): ChooserElements {
  const section = doc.createElement('section');
  section.className = 'developer-location-section developer-vegagerdin-section';
  section.setAttribute('aria-labelledby', 'developer-vegagerdin-title');

  const title = doc.createElement('label');
  title.id = 'developer-vegagerdin-title';
  title.textContent = texts.title;

  const modes = doc.createElement('div');
  modes.className = 'developer-vegagerdin-modes';
  const radio = (value: string, text: string): HTMLInputElement => {
    const label = doc.createElement('label');
    const input = doc.createElement('input');
    input.type = 'radio';
    input.name = 'developer-vegagerdin-mode';
    input.value = value;
    label.append(input, text);
    modes.append(label);
    return input;
  };
  const automatic = radio('automatic', texts.automatic);
  const manual = radio('manual', texts.manual);

  const picker = doc.createElement('div');
  picker.className = 'developer-vegagerdin-picker';
  const input = doc.createElement('input');
  input.type = 'text';
  input.id = 'developer-vegagerdin-station';
  input.autocomplete = 'off';
  input.setAttribute('aria-label', texts.inputLabel);
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-expanded', 'false');
  input.setAttribute('aria-autocomplete', 'list');
  input.setAttribute('aria-controls', 'developer-vegagerdin-suggestions');
  input.placeholder = texts.placeholderEmpty;
  input.disabled = true;
  const suggestions = doc.createElement('div');
  suggestions.id = 'developer-vegagerdin-suggestions';
  suggestions.className = 'developer-vegagerdin-suggestions';
  suggestions.setAttribute('role', 'listbox');
  suggestions.hidden = true;
  picker.append(input, suggestions);

  const button = doc.createElement('button');
  button.type = 'button';
  button.className = 'secondary-button';
  button.textContent = texts.button;

  const status = doc.createElement('p');
  status.className = 'developer-panel-note';
  status.textContent = texts.notLoaded;
  const stationNote = doc.createElement('p');
  stationNote.className = 'developer-panel-note';
  stationNote.textContent = texts.noStation;

  section.append(title, modes, picker, button, status, stationNote);
  const placeSearch = tab.querySelector('.developer-location-section');
  if (placeSearch) placeSearch.after(section);
  else tab.prepend(section);
  return { section, automatic, manual, input, suggestions, button, status, stationNote };
}
