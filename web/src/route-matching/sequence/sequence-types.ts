// The records of the sequence resolver: its configuration, the nodes made from
// scored windows, the search's states, the finished chains and the result.
import type { ScoreClassification, ScoreCurve, CandidateScoringResult } from '../scoring/candidate-scoring';
import type { RouteSampleFit } from '../measurement/measurement-types';
import type { StageIssue, StageStatus } from '../stage-types';

export interface SequenceTransitionConfig {
  gapCurve: ScoreCurve;
  overlapCurve: ScoreCurve;
  backtrackCurve: ScoreCurve;
}

export interface SequenceTransitionWeights {
  gap: number;
  overlap: number;
  backtrack: number;
}

export interface SequenceQualityWeights {
  candidateQuality: number;
  transitionQuality: number;
  routeCoverage: number;
}

export interface SequenceResolverConfig {
  transition: SequenceTransitionConfig;
  transitionWeights: SequenceTransitionWeights;
  quality: SequenceQualityWeights;
  search: { statesPerNode: number; alternativeSequenceCount: number; floatingPointTieTolerance: number };
}

export interface DomainIdentity {
  roadNumber: string | null;
  roadSection: string | null;
}

export type DomainIdentityLookup = (sourceId: string) => DomainIdentity;

export interface SequenceNode {
  nodeId: string;
  sourceId: string;
  routeWindowStartMeters: number;
  routeWindowEndMeters: number;
  totalScore: number;
  classification: ScoreClassification;
  roadNumber: string | null;
  roadSection: string | null;
  /** The window's route samples and their distances to its road, where the measurement gave them. */
  routeSampleFit?: RouteSampleFit;
}

export interface SequenceTransition {
  fromNodeId: string;
  toNodeId: string;
  gapMeters: number;
  overlapMeters: number;
  backtrackMeters: number;
  transitionScore: number;
}

export interface ResolvedSequenceNode {
  nodeId: string;
  sourceId: string;
  roadNumber: string | null;
  roadSection: string | null;
  routeStartMeters: number;
  routeEndMeters: number;
  localScore: number;
}

export interface ResolvedSequence {
  nodes: ResolvedSequenceNode[];
  totalScore: number;
  quality: { candidateQuality: number; transitionQuality: number; routeCoverage: number };
  routeCoverageRatio: number;
  totalGapMeters: number;
  totalOverlapMeters: number;
  totalBacktrackMeters: number;
  transitions: SequenceTransition[];
}

export interface ResolvedRoadSection {
  roadNumber: string;
  roadSection: string;
  routeStartMeters: number;
  routeEndMeters: number;
  sourceSegmentIds: string[];
}

export interface SequenceAlternative {
  rank: number;
  sequence: ResolvedSequence;
  scoreDeltaFromBest: number;
}

export interface SequenceResolverDiagnostics {
  upstreamScoringStatus: StageStatus;
  inputCandidateCount: number;
  inputScoredWindowCount: number;
  deduplicatedNodeCount: number;
  duplicateNodeCount: number;
  searchStateCount: number;
  prunedStateCount: number;
  bestPathNodeCount: number;
  sourceDistinctPathCount: number;
  alternativeCount: number;
  sourcePathCoverageMeters: number;
  sourcePathCoverageRatio: number;
  resolvedDomainCoverageMeters: number;
  resolvedDomainCoverageRatio: number;
  unresolvedDomainCoverageMeters: number;
  totalGapMeters: number;
  totalOverlapMeters: number;
  totalBacktrackMeters: number;
  /** Extensions formed by the search (for the benchmarks). */
  extensionCount?: number;
  /** Scored windows left out of every chain because their distance component is 0. */
  unchainedWindowCount?: number;
  issues: StageIssue[];
}

export interface SequenceResolverResult {
  status: StageStatus;
  bestSequence: ResolvedSequence | null;
  resolvedRoadSections: ResolvedRoadSection[];
  alternatives: SequenceAlternative[];
  scoreEvidence: { bestScore: number | null; secondBestScore: number | null; scoreMargin: number | null };
  diagnostics: SequenceResolverDiagnostics;
}

export interface SequenceResolverInput {
  routeDistanceMeters: number;
  scoring: CandidateScoringResult;
  domainIdentityLookup: DomainIdentityLookup;
}

export type Interval = readonly [number, number];

export interface TransitionMeasure {
  gapMeters: number;
  overlapMeters: number;
  backtrackMeters: number;
  transitionScore: number;
}
