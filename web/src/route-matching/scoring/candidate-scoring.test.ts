import { describe, expect, it } from 'vitest';
import {
  CandidateScorer,
  classifyScore,
  harmonicMean,
  scoreFromCurve,
  validateCandidateScoringConfig,
  weightedAverage,
  weightedAverage3,
  type CandidateScoringConfig,
} from './candidate-scoring';
import type { CandidateMeasurementResult, WindowMeasurement } from '../measurement/measurement-types';

const CONFIG: CandidateScoringConfig = {
  weights: { distance: 1, coverage: 1, continuity: 1, orientation: 1, heading: 1 },
  distanceCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 75 },
  distanceStatisticWeights: { mean: 0.6, p95: 0.4 },
  headingCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 90 },
  headingStatisticWeights: { mean: 0.6, p95: 0.4 },
  continuity: { fragmentationPenaltyPerExtraRun: 0.1 },
  classificationThresholds: { strongAtOrAbove: 0.8, possibleAtOrAbove: 0.6, weakAtOrAbove: 0.4 },
};

const distance = (meanMeters: number, p95Meters: number) => ({ sampleCount: 10, meanMeters, p50Meters: meanMeters, p95Meters, maxMeters: p95Meters });

/** The worked example's evidence. */
function measurement(change: Partial<WindowMeasurement> = {}): WindowMeasurement {
  return {
    sourceId: 'objectid:1',
    routeWindowStartMeters: 100,
    routeWindowEndMeters: 900,
    candidateLengthMeters: 800,
    routeWindowLengthMeters: 800,
    routeToCandidateDistance: distance(5, 20),
    candidateToRouteDistance: distance(30, 60),
    coverage: { routeCoveredMeters: 720, candidateCoveredMeters: 400, routeCoverageRatio: 0.9, candidateCoverageRatio: 0.5 },
    continuity: { coveredRunCount: 3, longestCoveredRunMeters: 640, longestCoveredRunRatio: 0.8 },
    orientation: { sameDirectionRatio: 0.95, reverseDirectionRatio: 0.05, orientation: 'same' },
    heading: { sampleCount: 30, meanDegrees: 12, p95Degrees: 40 },
    ...change,
  };
}

function measured(windows: WindowMeasurement[][], status: CandidateMeasurementResult['status'] = 'complete'): CandidateMeasurementResult {
  return {
    status,
    candidateOutcomes: windows.map((list, index) => ({ sourceId: `objectid:${index}`, status: 'complete', measurements: list, issues: [] })),
    diagnostics: {} as CandidateMeasurementResult['diagnostics'],
  };
}

describe('scoring arithmetic', () => {
  it.each([
    [0.8, 'strong'],
    [0.7999, 'possible'],
    [0.6, 'possible'],
    [0.4, 'weak'],
    [0.39, 'rejected'],
  ])('classifies %s as %s', (total, band) => {
    expect(classifyScore(total, CONFIG.classificationThresholds)).toBe(band);
  });

  it.each([
    [10, 1],
    [75, 0],
    [42.5, 0.5],
    [-3, 1],
  ])('scores a distance of %s m as %s', (value, score) => {
    expect(scoreFromCurve(value, CONFIG.distanceCurve)).toBeCloseTo(score, 12);
  });

  it('scores a heading of 90° as 0, a harmonic mean with a zero as 0, and weights summing to 0 as 0', () => {
    expect(scoreFromCurve(90, CONFIG.headingCurve)).toBe(0);
    expect(harmonicMean(0, 1)).toBe(0);
    expect(weightedAverage([1, 1], [0, 0])).toBe(0);
  });
});

describe('window scores', () => {
  const scorer = new CandidateScorer(CONFIG);
  it('gives the worked example 0.737, band "possible"', () => {
    const window = scorer.scoreWindow(measurement());
    if (window.status !== 'scored') throw new Error('expected a score');
    expect(window.score.components.distance).toBeCloseTo(0.659, 3);
    expect(window.score.components.coverage).toBeCloseTo(0.643, 3);
    expect(window.score.components.continuity).toBeCloseTo(0.6, 9);
    expect(window.score.components.orientation).toBe(0.95);
    expect(window.score.components.heading).toBeCloseTo(0.835, 3);
    expect(window.score.totalScore).toBeCloseTo(0.737, 3);
    expect(window.score.classification).toBe('possible');
  });

  it.each([
    ['one direction far away', { candidateToRouteDistance: distance(80, 90) }, 'distance', 0],
    ['three runs with a longest ratio of 0.15', { continuity: { coveredRunCount: 3, longestCoveredRunMeters: 120, longestCoveredRunRatio: 0.15 } }, 'continuity', 0],
    ['a reverse drawing', { orientation: { sameDirectionRatio: 0.02, reverseDirectionRatio: 0.97, orientation: 'reverse' as const } }, 'orientation', 0.97],
  ])('scores %s', (_name, change, component, value) => {
    const window = scorer.scoreWindow(measurement(change));
    expect(window.status === 'scored' && window.score.components[component as 'distance']).toBeCloseTo(value, 9);
  });

  it('leaves heading out with a zero weight', () => {
    const window = new CandidateScorer({ ...CONFIG, weights: { ...CONFIG.weights, heading: 0 } }).scoreWindow(measurement());
    expect(window.status === 'scored' && window.score.totalScore).toBeCloseTo((0.659 + 0.643 + 0.6 + 0.95) / 4, 3);
  });

  it('makes a window without heading samples unscorable with that one issue', () => {
    expect(scorer.scoreWindow(measurement({ heading: { sampleCount: 0, meanDegrees: Number.NaN, p95Degrees: 0 } }))).toEqual({
      sourceId: 'objectid:1',
      routeWindowStartMeters: 100,
      routeWindowEndMeters: 900,
      status: 'unscorable',
      issues: [
        {
          code: 'heading-zero-sample-count',
          severity: 'error',
          message: 'Heading evidence for candidate objectid:1 has zero samples.',
          sourceId: 'objectid:1',
          routeWindowStartMeters: 100,
          routeWindowEndMeters: 900,
        },
      ],
    });
  });

  it('collects every evidence fault of a window in order', () => {
    const window = scorer.scoreWindow(
      measurement({
        routeToCandidateDistance: { ...distance(-1, Number.NaN) },
        candidateToRouteDistance: { ...distance(1, 1), sampleCount: 0 },
        coverage: { routeCoveredMeters: -1, candidateCoveredMeters: 1, routeCoverageRatio: 1.2, candidateCoverageRatio: 0.5 },
        continuity: { coveredRunCount: 1.5, longestCoveredRunMeters: 1, longestCoveredRunRatio: 1 },
        orientation: { sameDirectionRatio: 0.5, reverseDirectionRatio: 2, orientation: 'sideways' as never },
        heading: { sampleCount: 4, meanDegrees: 181, p95Degrees: 10 },
      }),
    );
    expect(window.issues.map((issue) => [issue.code, issue.message])).toEqual([
      ['distance-route-to-candidate-invalid-mean', 'Distance evidence (route-to-candidate) for candidate objectid:1 has an invalid meanMeters (-1).'],
      ['distance-route-to-candidate-invalid-p95', 'Distance evidence (route-to-candidate) for candidate objectid:1 has an invalid p95Meters (NaN).'],
      ['distance-candidate-to-route-zero-sample-count', 'Distance evidence (candidate-to-route) for candidate objectid:1 has zero samples.'],
      ['coverage-invalid-route-ratio', 'Coverage evidence for candidate objectid:1 has an invalid routeCoverageRatio (1.2).'],
      ['coverage-invalid-route-covered-meters', 'Coverage evidence for candidate objectid:1 has an invalid routeCoveredMeters (-1).'],
      ['continuity-invalid-run-count', 'Continuity evidence for candidate objectid:1 has an invalid coveredRunCount (1.5).'],
      ['orientation-invalid-reverse-ratio', 'Orientation evidence for candidate objectid:1 has an invalid reverseDirectionRatio (2).'],
      ['orientation-invalid-enum', 'Orientation evidence for candidate objectid:1 has an invalid orientation enum value (sideways).'],
      ['heading-invalid-mean', 'Heading evidence for candidate objectid:1 has an invalid meanDegrees (181).'],
    ]);
  });
});

describe('stage', () => {
  const scorer = new CandidateScorer(CONFIG);
  const bad = measurement({ heading: { sampleCount: 0, meanDegrees: 0, p95Degrees: 0 } });

  it('counts bands and marks a candidate with one bad window partial', () => {
    const result = scorer.score(measured([[measurement(), bad], [measurement({ candidateToRouteDistance: distance(2, 3), coverage: { ...measurement().coverage, candidateCoverageRatio: 1 }, continuity: { coveredRunCount: 1, longestCoveredRunMeters: 1, longestCoveredRunRatio: 1 } })]]));
    expect(result.status).toBe('partial');
    expect(result.candidateOutcomes.map((outcome) => outcome.status)).toEqual(['partial', 'complete']);
    expect(result.diagnostics).toMatchObject({ windowCount: 3, scoredWindowCount: 2, unscorableWindowCount: 1, strongCount: 1, possibleCount: 1, partialCandidateCount: 1 });
  });

  it.each([
    ['every window unscorable', measured([[bad]]), 'failed', []],
    ['a failed measurement', { ...measured([]), status: 'failed' as const }, 'failed', ['upstream-measurement-failed']],
    ['no candidates of a partial measurement', measured([], 'partial'), 'partial', ['no-candidates']],
  ])('answers %s', (_name, input, status, codes) => {
    const result = scorer.score(input);
    expect(result.status).toBe(status);
    if (codes.length > 0) expect(result.diagnostics.issues.map((issue) => issue.code)).toEqual(codes);
  });

  it('turns a failed measurement outcome into an unscorable candidate carrying its issues', () => {
    const input = measured([[measurement()]]);
    input.candidateOutcomes.push({ sourceId: 'objectid:9', status: 'failed', measurements: [], issues: [{ code: 'route-window-insufficient-points', severity: 'error', message: 'x' }] });
    const outcome = scorer.score(input).candidateOutcomes[1];
    expect(outcome).toMatchObject({ status: 'unscorable', windows: [] });
    expect(outcome?.issues.map((issue) => [issue.code, issue.message])).toEqual([
      ['upstream-candidate-measurement-failed', 'WP4 measurement for candidate objectid:9 failed; no windows are available to score.'],
      ['route-window-insufficient-points', 'x'],
    ]);
  });

  it.each([
    [{ weights: { ...CONFIG.weights, coverage: -1 } }, 'invalid-score-weights'],
    [{ weights: { distance: 0, coverage: 0, continuity: 0, orientation: 0, heading: 0 } }, 'zero-total-score-weight'],
    [{ distanceStatisticWeights: { mean: 0, p95: 0 } }, 'invalid-distance-statistic-weights'],
    [{ headingStatisticWeights: { mean: Number.NaN, p95: 1 } }, 'invalid-heading-statistic-weights'],
    [{ distanceCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 10 } }, 'invalid-distance-curve'],
    [{ headingCurve: { fullScoreAtOrBelow: 90, zeroScoreAtOrAbove: 10 } }, 'invalid-heading-curve'],
    [{ continuity: { fragmentationPenaltyPerExtraRun: -0.1 } }, 'invalid-fragmentation-penalty'],
    [{ classificationThresholds: { strongAtOrAbove: 0.8, possibleAtOrAbove: 0.8, weakAtOrAbove: 0.4 } }, 'invalid-classification-thresholds'],
  ])('rejects the configuration %o', (change, code) => {
    const check = validateCandidateScoringConfig({ ...CONFIG, ...change });
    expect(check.valid ? null : check.error.code).toBe(code);
    expect(new CandidateScorer({ ...CONFIG, ...change }).score(measured([[measurement()]])).diagnostics.issues.map((issue) => issue.code)).toEqual([code]);
  });
});

describe('three-value weighted average', () => {
  it('gives exactly what the list form gives', () => {
    let state = 99;
    const random = () => ((state = (state * 48271) % 2147483647) / 2147483647);
    for (let trial = 0; trial < 5000; trial += 1) {
      const v = [random(), random(), random()] as const;
      const w = [random() * 3, Math.floor(random() * 3), random()] as const;
      expect(weightedAverage3(...v, ...w)).toBe(weightedAverage([...v], [...w]));
    }
    expect(weightedAverage3(1, 1, 1, 0, 0, 0)).toBe(0);
  });
});
