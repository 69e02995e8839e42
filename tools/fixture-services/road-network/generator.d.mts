// Types of the seeded road-network generator, for the TypeScript tests.
export interface GeneratedPoint {
  latitude: number;
  longitude: number;
}

export interface EsriFeature {
  attributes: Record<string, string | number | null | undefined>;
  geometry: { paths: number[][][] };
}

export interface TrueStretch {
  routeStartMeters: number;
  routeEndMeters: number;
  /** Null where the route has no road. */
  roadNumber: string | null;
  roadSection: string | null;
}

export interface GeneratedNetwork {
  seed: number;
  lengthKm: number;
  route: { points: GeneratedPoint[]; routeDistanceMeters: number };
  features: EsriFeature[];
  truth: TrueStretch[];
  counts: Record<string, number>;
}

export interface EnvelopeBounds {
  minLongitude: number;
  minLatitude: number;
  maxLongitude: number;
  maxLatitude: number;
}

export interface NetworkIndex {
  network: GeneratedNetwork;
  query(bounds: EnvelopeBounds, offset: number, count: number): { features: EsriFeature[]; exceededTransferLimit: boolean };
}

export function seededRandom(seed: number): () => number;
export function generateRoadNetwork(options?: { seed?: number; lengthKm?: number }): GeneratedNetwork;
export function createNetworkIndex(network: GeneratedNetwork): NetworkIndex;
