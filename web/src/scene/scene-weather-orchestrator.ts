// Turns the hero card's weather record into the scene plan and publishes it on
// #scene, synchronously inside the event, so that layers listening after it read
// this event's plan.
import { isRecord } from '../foundation/readings';
import { Disposables } from '../foundation/disposables';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { deriveScenePlan, normalizeSceneWeather, planSceneTransition, sceneAttributes, type ScenePlan, type SceneWeatherState } from './scene-weather-plan';

function isRecordWithFields(detail: unknown): detail is Record<string, unknown> {
  return isRecord(detail) && Object.keys(detail).length > 0;
}

export class SceneWeatherOrchestrator {
  private state: SceneWeatherState = normalizeSceneWeather();
  private scene: HTMLElement | null = null;
  private previousPlan: ScenePlan | null = null;
  private readonly disposables = new Disposables();

  start(scene: HTMLElement): void {
    if (this.scene) return;
    this.scene = scene;
    this.disposables.listen(scene, sceneWeatherChangeEvent, (event) => this.onWeatherChange(event));
    this.publishState();
  }

  stop(): void {
    this.disposables.dispose();
    this.scene = null;
    this.previousPlan = null;
  }

  getState(): SceneWeatherState {
    return { ...this.state };
  }

  publishState(): void {
    const scene = this.scene;
    if (!scene) return;
    const plan = deriveScenePlan(this.state);
    const transition = planSceneTransition(this.previousPlan ?? plan, plan);
    for (const [key, value] of sceneAttributes(this.state, plan, transition)) key.write(scene, value);
    this.previousPlan = plan;
  }

  private onWeatherChange(event: Event): void {
    const detail: unknown = (event as CustomEvent<unknown>).detail;
    // A detail-less event (a preview change) only re-publishes; fields, even unknown ones, replace the state.
    if (isRecordWithFields(detail)) this.state = normalizeSceneWeather(detail);
    this.publishState();
  }
}
