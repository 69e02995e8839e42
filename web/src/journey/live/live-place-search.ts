// Live place search: the application's own location catalogue, no service.
import { locationCatalogue, searchPlacesByName } from '../../foundation/location-catalogue';
import type { PlaceSearchProvider } from '../journey-start';
import type { PlaceSearchResult, PlaceSuggestion } from '../place-selection';

const livePlaceSearchProviderId = 'live-iceland-locations';

export class LiveLocationPlaceSearchProvider implements PlaceSearchProvider {
  search(query: string, signal?: AbortSignal): Promise<PlaceSearchResult> {
    if (signal?.aborted) return Promise.reject(new Error('Journey live place search was aborted.'));
    const trimmed = query.trim();
    const locations = searchPlacesByName(locationCatalogue, trimmed);
    const suggestions: PlaceSuggestion[] = locations.map((location) => ({
      place: { id: location.locationId, name: location.name, latitude: location.latitude, longitude: location.longitude },
      label: location.name,
      provenance: { providerId: livePlaceSearchProviderId, providerPlaceId: location.locationId },
    }));
    return Promise.resolve({ query, suggestions, providerId: livePlaceSearchProviderId });
  }
}
