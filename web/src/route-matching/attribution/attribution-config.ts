// Every default of live road-section attribution, in one place.
import type { CorridorConfig } from '../corridor/candidate-corridor';
import type { CandidateScoringConfig } from '../scoring/candidate-scoring';
import type { MeasurementConfig } from '../measurement/measurement-types';
import type { NormalizationConfig } from '../partition/partition-normalizer';
import type { SequenceResolverConfig } from '../sequence/sequence-types';

export interface AttributionPipelineConfig {
  corridor: CorridorConfig;
  measurement: MeasurementConfig;
  scoring: CandidateScoringConfig;
  sequenceResolver: SequenceResolverConfig;
  normalization: NormalizationConfig;
}

export const defaultLiveAttributionConfig: AttributionPipelineConfig = {
  corridor: { chunkLengthMeters: 20000, chunkOverlapMeters: 4000, corridorMarginMeters: 300 },
  measurement: {
    sampleIntervalMeters: 25,
    coverageDistanceMeters: 20,
    continuityGapToleranceMeters: 40,
    measurementWindowPaddingMeters: 300,
    orientationTolerance: 0.1,
  },
  scoring: {
    weights: { distance: 1, coverage: 1, continuity: 1, orientation: 1, heading: 1 },
    distanceCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 75 },
    distanceStatisticWeights: { mean: 0.6, p95: 0.4 },
    headingCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 90 },
    headingStatisticWeights: { mean: 0.6, p95: 0.4 },
    continuity: { fragmentationPenaltyPerExtraRun: 0.1 },
    classificationThresholds: { strongAtOrAbove: 0.8, possibleAtOrAbove: 0.6, weakAtOrAbove: 0.4 },
  },
  sequenceResolver: {
    transition: {
      gapCurve: { fullScoreAtOrBelow: 0, zeroScoreAtOrAbove: 1000 },
      overlapCurve: { fullScoreAtOrBelow: 0, zeroScoreAtOrAbove: 500 },
      backtrackCurve: { fullScoreAtOrBelow: 0, zeroScoreAtOrAbove: 500 },
    },
    transitionWeights: { gap: 1, overlap: 1, backtrack: 2 },
    quality: { candidateQuality: 1, transitionQuality: 1, routeCoverage: 1 },
    search: { statesPerNode: 16, alternativeSequenceCount: 3, floatingPointTieTolerance: 1e-9 },
  },
  normalization: { boundaryToleranceMeters: 50 },
};
