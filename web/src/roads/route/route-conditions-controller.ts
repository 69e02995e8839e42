// Loads the fixed route's conditions once and hands them to the route panel.
// There is no timer; `stop` aborts, and answers arriving later are dropped.
import { describeFailure } from '../../foundation/shell-bridge';
import { reykjavikAkureyriRoute, type RouteDefinition } from './route-definition';
import {
  RouteAssessmentEngine,
  type RouteAssessment,
  type RouteCheckpointWeather,
  type RouteRoadCondition,
  type RouteRoadConditionEngine,
  type RouteWarning,
  type RouteWarningEngine,
  type RouteWeatherEngine,
} from './route-conditions';

export interface RouteConditionsView {
  setLoading(): void;
  setData(weather: RouteCheckpointWeather[], roadConditions: RouteRoadCondition[], warnings: RouteWarning[], assessment: RouteAssessment): void;
  setError(message: string): void;
}

export class RouteConditionsController {
  private started = false;
  private controller: AbortController | null = null;

  constructor(
    private readonly weatherEngine: Pick<RouteWeatherEngine, 'getRouteWeather'>,
    private readonly roadEngine: Pick<RouteRoadConditionEngine, 'getRoadConditions'>,
    private readonly warningEngine: Pick<RouteWarningEngine, 'getWarnings'>,
    private readonly panel: RouteConditionsView,
    private readonly route: RouteDefinition = reykjavikAkureyriRoute,
    private readonly assessmentEngine: Pick<RouteAssessmentEngine, 'assess'> = new RouteAssessmentEngine(),
  ) {}

  start(): void {
    if (this.started) return;
    this.started = true;
    this.controller = new AbortController();
    void this.refresh();
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.controller?.abort();
    this.controller = null;
  }

  async refresh(): Promise<void> {
    const controller = this.controller;
    if (!this.started || !controller) return;
    const live = () => this.started && this.controller === controller && !controller.signal.aborted;
    this.panel.setLoading();
    try {
      const [weather, roadConditions] = await Promise.all([this.weatherEngine.getRouteWeather(this.route), this.roadEngine.getRoadConditions(this.route, controller.signal)]);
      if (!live()) return;
      const warnings = this.warningEngine.getWarnings(weather, roadConditions);
      this.panel.setData(weather, roadConditions, warnings, this.assessmentEngine.assess(this.route, weather, roadConditions, warnings));
    } catch (error) {
      if (!live()) return;
      this.panel.setError(describeFailure(error));
    }
  }
}
