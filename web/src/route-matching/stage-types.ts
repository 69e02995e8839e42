// Shared shapes of the route-matching stages: every stage answers a result
// tagged with a status and a list of issues, never an exception.

export type StageStatus = 'complete' | 'partial' | 'failed';
export type StageSeverity = 'error' | 'warning' | 'info';

export interface StageIssue {
  code: string;
  severity: StageSeverity;
  message: string;
  [context: string]: unknown;
}

export interface ValidationError {
  code: string;
  message: string;
  pointIndex?: number;
}

export type ValidationResult = { valid: true } | { valid: false; error: ValidationError };

export type { Bounds } from '../foundation/geo';

/** The one text order of route matching: the engine's default collation, never numeric. */
export function compareText(a: string, b: string): number {
  return a.localeCompare(b);
}
