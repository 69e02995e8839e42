// The three place slots of a journey (origin, an optional via place, destination)
// while the user types and picks suggestions, and when a journey can be asked for.
import type { JourneyPlace } from './journey-types';

export interface PlaceSuggestion {
  place: JourneyPlace;
  label: string;
  provenance: { providerId: string; providerPlaceId: string };
}

export interface PlaceSearchResult {
  /** The text as it was searched, untrimmed. */
  query: string;
  suggestions: PlaceSuggestion[];
  providerId: string;
}

export type PlaceSlotState =
  | { status: 'idle' }
  | { status: 'searching'; query: string }
  | { status: 'suggestions'; query: string; suggestions: PlaceSuggestion[] }
  | { status: 'error'; query: string; errorMessage: string }
  | { status: 'selected'; query: string; suggestions: PlaceSuggestion[]; selectedPlace: JourneyPlace };

export type PlaceSlot = 'origin' | 'via' | 'destination';
export const placeSlots: readonly PlaceSlot[] = Object.freeze(['origin', 'via', 'destination']);

export interface PlaceSelection {
  origin: PlaceSlotState;
  via: PlaceSlotState;
  destination: PlaceSlotState;
}

export interface JourneyStartRequest {
  origin: JourneyPlace | null;
  destination: JourneyPlace | null;
  via?: JourneyPlace[];
  departureTime: Date | null;
}

export type SelectionResolution =
  | { status: 'ready'; input: JourneyStartRequest }
  | { status: 'place-resolution-pending' }
  | { status: 'place-resolution-failed'; messages: string[] };

export type SuggestionChoice = { ok: true; state: PlaceSlotState } | { ok: false; code: 'no-current-suggestions' | 'suggestion-not-found'; message: string };

export function createInitialSelection(): PlaceSelection {
  return { origin: { status: 'idle' }, via: { status: 'idle' }, destination: { status: 'idle' } };
}

export function selectSuggestion(state: PlaceSlotState, placeId: string): SuggestionChoice {
  if (state.status !== 'suggestions' && state.status !== 'selected') {
    return {
      ok: false,
      code: 'no-current-suggestions',
      message: `Cannot select a place while selection status is '${state.status}' — a search must produce suggestions first.`,
    };
  }
  const suggestion = state.suggestions.find((candidate) => candidate.place.id === placeId);
  if (!suggestion) {
    return { ok: false, code: 'suggestion-not-found', message: `No suggestion with place id '${placeId}' exists in the current suggestion list.` };
  }
  return { ok: true, state: { status: 'selected', query: state.query, suggestions: state.suggestions, selectedPlace: suggestion.place } };
}

export function swapSelection(selection: PlaceSelection): PlaceSelection {
  return { origin: selection.destination, via: selection.via, destination: selection.origin };
}

export function resolveSelection(selection: PlaceSelection, departureTime: Date | null): SelectionResolution {
  const messages: string[] = [];
  for (const slot of placeSlots) {
    const state = selection[slot];
    if (state.status === 'error') messages.push(state.errorMessage);
  }
  if (messages.length > 0) return { status: 'place-resolution-failed', messages };
  const { origin, via, destination } = selection;
  if (origin.status !== 'selected' || destination.status !== 'selected') return { status: 'place-resolution-pending' };
  if (via.status !== 'idle' && via.status !== 'selected') return { status: 'place-resolution-pending' };
  const input: JourneyStartRequest = { origin: origin.selectedPlace, destination: destination.selectedPlace, departureTime };
  if (via.status === 'selected') input.via = [via.selectedPlace];
  return { status: 'ready', input };
}
