// The two verdicts on a journey route built on its road-section attributions:
// whether the route looks unusual, and whether its roads suit a passenger car.
// The journey panel shows them beside the assessment, which they do not enter.
import type { JourneyRoute } from '../journey/journey-types';

export type RouteQualityStatus = 'ok' | 'suspicious' | 'unknown';

export interface RouteQualityReason {
  code: string;
  message: string;
  roadNumbers?: string[];
  detourMeters?: number;
}

export interface RouteQualityVerdict {
  status: RouteQualityStatus;
  reasons: RouteQualityReason[];
}

export type VegagerdinValidationStatus = 'pass' | 'fail' | 'unknown';

export interface VegagerdinValidationReason {
  code: string;
  message: string;
  vegflokkurValues?: Array<string | null>;
  distanceMeters?: number;
}

export interface VegagerdinRouteValidation {
  status: VegagerdinValidationStatus;
  attributedCoverageRatio: number;
  unsuitableDistanceMeters: number;
  unsuitableRatio: number;
  ferryUsed: boolean;
  ferryDistanceMeters: number;
  reasons: VegagerdinValidationReason[];
}

export interface RouteQualityProvider {
  getRouteQuality(route: JourneyRoute): Promise<RouteQualityVerdict>;
}

export interface VegagerdinRouteValidationProvider {
  getVegagerdinValidation(route: JourneyRoute): Promise<VegagerdinRouteValidation>;
}
