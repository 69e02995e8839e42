// The fixed route as a floating developer panel: distance and driving time, the
// verdict, one row per leg (road, warnings, weather) and the checkpoint strip.
// Shown and loaded only with developer=1&route=1; the texts are fixed Icelandic.
// Condition texts and messages come from outside and are only set as text.
import '../../../styles/route-panel.css';
import { booleanFormat, defineAttribute, oneOf, textFormat, type AttributeKey } from '../../foundation/attribute-key';
import { Disposables } from '../../foundation/disposables';
import { formatDisplayNumber } from '../../foundation/number-format';
import { unitSpace } from '../../foundation/units-service';
import { isFiniteNumber } from '../../foundation/readings';
import { reykjavikAkureyriRoute, type RouteCheckpoint, type RouteDefinition } from './route-definition';
import type { RouteAssessment, RouteCheckpointWeather, RouteRoadCondition, RouteWarning } from './route-conditions';
import { roadStatusLevels, type RoadStatusLevel } from '../road-status/road-status-record';

/** The route card's attributes: its root, the verdict, each leg's three status lines and the checkpoint strip. */
export const routePanelAttributes = {
  panel: defineAttribute('data-route-panel', oneOf(['shell'])),
  id: defineAttribute('data-route-id', textFormat),
  state: defineAttribute('data-route-state', oneOf(['idle', 'loading', 'ready', 'error'])),
  error: defineAttribute('data-route-error', textFormat),
  collapsed: defineAttribute('data-route-collapsed', booleanFormat),
  assessment: defineAttribute('data-route-assessment', booleanFormat),
  assessmentLevel: defineAttribute('data-route-assessment-level', textFormat),
  assessmentWarning: defineAttribute('data-route-assessment-warning', textFormat),
  assessmentTitle: defineAttribute('data-route-assessment-title', booleanFormat),
  assessmentSummary: defineAttribute('data-route-assessment-summary', booleanFormat),
  segment: defineAttribute('data-route-segment', textFormat),
  segmentRisk: defineAttribute('data-route-segment-risk', booleanFormat),
  riskMarker: defineAttribute('data-route-risk-marker', booleanFormat),
  roadStatus: defineAttribute('data-route-road-status', textFormat),
  roadLevel: defineAttribute('data-route-road-level', oneOf(roadStatusLevels)),
  warningStatus: defineAttribute('data-route-warning-status', textFormat),
  weatherStatus: defineAttribute('data-route-weather-status', textFormat),
  weatherCheckpoint: defineAttribute('data-route-weather-checkpoint', textFormat),
  weatherCheckpointType: defineAttribute('data-route-weather-checkpoint-type', textFormat),
  weatherFallback: defineAttribute('data-route-weather-fallback', booleanFormat),
  checkpoint: defineAttribute('data-route-checkpoint', textFormat),
  checkpointType: defineAttribute('data-route-checkpoint-type', textFormat),
} as const;
const keys = routePanelAttributes;

const roadLevelLabels: Readonly<Record<RoadStatusLevel, string>> = Object.freeze({
  open: 'Greiðfært',
  restricted: 'Takmörkuð færð',
  difficult: 'Erfið færð',
  impassable: 'Ófært',
  closed: 'Lokað',
  unknown: 'Óþekkt færð',
});

export function isRouteDeveloperUrl(): boolean {
  if (typeof window === 'undefined') return false;
  const query = new URLSearchParams(window.location.search);
  return query.get('developer') === '1' && query.get('route') === '1';
}

/** "4 klst. 45 mín." */
export function formatDrivingTime(minutes: number): string {
  const whole = Math.max(0, Math.round(minutes));
  return `${Math.floor(whole / 60)}${unitSpace}klst. ${whole % 60}${unitSpace}mín.`;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, attributes: Record<string, string> = {}, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className !== '') node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

interface SegmentSpans {
  road: HTMLElement;
  warnings: HTMLElement;
  weather: HTMLElement;
}

export class RoutePanel {
  readonly root: HTMLElement;
  private readonly assessment: HTMLElement;
  private readonly assessmentTitle: HTMLElement;
  private readonly assessmentSummary: HTMLElement;
  private readonly segmentSpans = new Map<string, SegmentSpans>();
  private readonly collapseButton: HTMLButtonElement;
  private readonly body: HTMLElement;
  private readonly lifetime = new Disposables();

  constructor(private readonly route: RouteDefinition = reykjavikAkureyriRoute) {
    this.root = element('section', 'route-panel', {
      id: 'route-panel',
      [keys.panel.name]: 'shell',
      [keys.id.name]: route.id,
      [keys.state.name]: 'idle',
      'aria-label': `Leið: ${route.name}`,
      lang: 'is',
      // A scroll box: WebKitGTK leaves it out of the Tab order unless it is focusable.
      tabindex: '0',
    });
    this.root.hidden = true;

    const header = element('header', 'route-panel__header');
    const titleBlock = element('div', 'route-panel__title');
    titleBlock.append(
      element('p', 'route-panel__eyebrow', {}, 'Færð á leið'),
      element('h2', '', {}, route.name),
      element('p', '', {}, `${route.totalDistanceKm}${unitSpace}km · áætlaður aksturstími ${formatDrivingTime(route.estimatedDurationMinutes)}`),
    );
    this.collapseButton = element('button', 'route-panel__collapse', { type: 'button', 'aria-controls': 'route-panel-body' });
    header.append(titleBlock, this.collapseButton);
    this.body = element('div', 'route-panel__body', { id: 'route-panel-body' });
    this.setCollapsed(false);
    this.collapseButton.addEventListener('click', () => this.setCollapsed(this.collapseButton.getAttribute('aria-expanded') === 'true'));

    this.assessment = element('div', 'route-panel__assessment', { [keys.assessment.name]: 'true', [keys.assessmentLevel.name]: 'pending', 'aria-label': 'Heildarmat leiðar' });
    this.assessmentTitle = element('p', 'route-panel__assessment-title', { [keys.assessmentTitle.name]: 'true' }, 'Mat á leið');
    this.assessmentSummary = element('p', 'route-panel__assessment-summary', { [keys.assessmentSummary.name]: 'true' }, 'Bíður gagna');
    this.assessment.append(this.assessmentTitle, this.assessmentSummary);

    const segments = element('div', 'route-panel__segments', { 'aria-label': 'Leiðarkaflar' });
    route.segments.forEach((segment, index) => {
      const from = this.checkpoint(segment.fromCheckpointId);
      const to = this.checkpoint(segment.toCheckpointId);
      const risk = to?.checkpointType === 'risk';
      const article = element('article', 'route-panel__segment', { [keys.segment.name]: segment.id, [keys.segmentRisk.name]: keys.segmentRisk.format(risk) });
      const heading = element('div', 'route-panel__segment-heading');
      const title = element('h3', '');
      title.append(`${from?.name ?? segment.fromCheckpointId} → `);
      if (risk) {
        title.append(element('span', 'route-panel__risk-marker', { [keys.riskMarker.name]: 'true', role: 'img', 'aria-label': 'Áhættustaður' }, '⚠️'), ' ');
      }
      title.append(to?.name ?? segment.toCheckpointId);
      const segmentTitle = element('div', '');
      segmentTitle.append(title, element('p', '', {}, `${segment.distanceKm}${unitSpace}km · Hringvegur 1`));
      heading.append(element('span', 'route-panel__segment-index', {}, String(index + 1)), segmentTitle);

      const row = element('div', 'route-panel__status-row');
      const spans: SegmentSpans = {
        road: element('span', '', { [keys.roadStatus.name]: 'pending' }, 'Færð: bíður gagna'),
        warnings: element('span', '', { [keys.warningStatus.name]: 'pending' }, 'Viðvaranir: bíða gagna'),
        weather: element('span', '', { [keys.weatherStatus.name]: 'pending' }, 'Veður: bíður gagna'),
      };
      row.append(spans.road, spans.warnings, spans.weather);
      article.append(heading, row);
      segments.append(article);
      this.segmentSpans.set(segment.id, spans);
    });

    const strip = element('footer', 'route-panel__checkpoints', { 'aria-label': 'Framvinda leiðar' });
    for (const checkpoint of route.checkpoints) {
      const item = element('span', 'route-panel__checkpoint', { [keys.checkpoint.name]: checkpoint.id, [keys.checkpointType.name]: checkpoint.checkpointType });
      item.append(element('span', 'route-panel__checkpoint-name', {}, checkpoint.name), element('small', '', {}, `${checkpoint.distanceFromStartKm}${unitSpace}km`));
      strip.append(item);
    }

    this.body.append(this.assessment, segments, strip);
    this.root.append(header, this.body);
  }

  start(): void {
    const content = document.querySelector('.scene-content');
    if (content && !this.root.isConnected) {
      this.root.hidden = true;
      content.append(this.root);
    }
    if (isRouteDeveloperUrl()) this.show();
    this.followTopBar();
  }

  stop(): void {
    this.lifetime.dispose();
    this.root.remove();
  }

  /**
   * The panel starts below the hero card, which moves and grows as the top bar's
   * controls wrap and the place name breaks; measured within the content column
   * the panel is placed in.
   */
  private followTopBar(): void {
    const topBar = document.querySelector<HTMLElement>('.top-bar');
    const hero = document.querySelector<HTMLElement>('.hero-card');
    if (!topBar || this.lifetime.size > 0 || typeof ResizeObserver === 'undefined') return;
    const place = () => {
      const column = this.root.parentElement;
      if (!column) return;
      const below = (hero ?? topBar).getBoundingClientRect().bottom - column.getBoundingClientRect().top;
      if (below > 0) this.root.style.setProperty('--route-panel-top', `${Math.round(below + 12)}px`);
    };
    const observer = new ResizeObserver(place);
    observer.observe(topBar);
    if (hero) observer.observe(hero);
    this.lifetime.observe(observer);
    place();
  }

  private setCollapsed(collapsed: boolean): void {
    keys.collapsed.write(this.root, collapsed);
    this.body.hidden = collapsed;
    this.collapseButton.setAttribute('aria-expanded', String(!collapsed));
    this.collapseButton.setAttribute('aria-label', collapsed ? 'Opna leiðarspjald' : 'Fella leiðarspjald saman');
    this.collapseButton.title = collapsed ? 'Opna' : 'Fella saman';
    this.collapseButton.textContent = collapsed ? '▶' : '▼';
  }

  show(): void {
    this.root.hidden = false;
  }

  hide(): void {
    this.root.hidden = true;
  }

  shouldLoadData(): boolean {
    return isRouteDeveloperUrl();
  }

  setLoading(): void {
    keys.state.write(this.root, 'loading');
    this.setAssessment('loading', 'Mat á leið', 'Reiknar heildarmat…');
    for (const spans of this.segmentSpans.values()) {
      this.setSpan(spans.road, keys.roadStatus, 'loading', 'Færð: sækir gögn…');
      this.setSpan(spans.warnings, keys.warningStatus, 'loading', 'Viðvaranir: reiknar…');
      this.setSpan(spans.weather, keys.weatherStatus, 'loading', 'Veður: sækir gögn…');
    }
  }

  setData(weather: readonly RouteCheckpointWeather[], roadConditions: readonly RouteRoadCondition[], warnings: readonly RouteWarning[], assessment: RouteAssessment): void {
    keys.state.write(this.root, 'ready');
    keys.error.write(this.root, null);
    this.setAssessment(assessment.level, assessment.title, assessment.summary);
    keys.assessmentWarning.write(this.assessment, assessment.primaryWarningId || null);

    this.route.segments.forEach((segment, index) => {
      const spans = this.segmentSpans.get(segment.id);
      if (!spans) return;
      const own = warnings.filter(
        (warning) =>
          warning.routeSegmentId === segment.id ||
          (warning.checkpointId !== null && (warning.checkpointId === segment.toCheckpointId || (index === 0 && warning.checkpointId === segment.fromCheckpointId))),
      );
      this.renderRoad(spans.road, roadConditions.find((condition) => condition.routeSegmentId === segment.id));
      this.renderWeather(spans.weather, segment.toCheckpointId, weather.find((record) => record.checkpointId === segment.toCheckpointId));
      this.renderWarnings(spans.warnings, own);
    });
  }

  setError(message: string): void {
    keys.state.write(this.root, 'error');
    keys.error.write(this.root, message);
    this.setAssessment('error', 'Mat á leið', 'Mat ekki tiltækt');
    keys.assessmentWarning.write(this.assessment, null);
    for (const spans of this.segmentSpans.values()) {
      for (const span of [spans.road, spans.warnings, spans.weather]) span.textContent = 'Gögn ekki tiltæk';
    }
  }

  private checkpoint(id: string): RouteCheckpoint | undefined {
    return this.route.checkpoints.find((checkpoint) => checkpoint.id === id);
  }

  private setAssessment(level: string, title: string, summary: string): void {
    keys.assessmentLevel.write(this.assessment, level);
    this.assessmentTitle.textContent = title;
    this.assessmentSummary.textContent = summary;
  }

  private setSpan(span: HTMLElement, attribute: AttributeKey<string>, status: string, text: string): void {
    attribute.write(span, status);
    span.textContent = text;
  }

  private renderRoad(span: HTMLElement, condition: RouteRoadCondition | undefined): void {
    keys.roadLevel.write(span, null);
    if (!condition || condition.status === 'unavailable') {
      this.setSpan(span, keys.roadStatus, condition?.status ?? 'missing', 'Færð: ekki tiltæk');
      return;
    }
    if (condition.status === 'error') {
      this.setSpan(span, keys.roadStatus, 'error', 'Færð: villa');
      return;
    }
    const level = condition.level ?? 'unknown';
    keys.roadLevel.write(span, level);
    const label = Object.prototype.hasOwnProperty.call(roadLevelLabels, level) ? roadLevelLabels[level] : (condition.conditionText ?? 'Óþekkt');
    this.setSpan(span, keys.roadStatus, condition.status, `Færð: ${label}`);
  }

  private renderWeather(span: HTMLElement, checkpointId: string, record: RouteCheckpointWeather | undefined): void {
    const checkpoint = this.checkpoint(checkpointId);
    const name = checkpoint?.name ?? checkpointId;
    keys.weatherStatus.write(span, record?.status ?? 'missing');
    keys.weatherCheckpoint.write(span, record?.checkpointId);
    keys.weatherCheckpointType.write(span, record ? (this.checkpoint(record.checkpointId)?.checkpointType ?? 'normal') : null);
    keys.weatherFallback.write(span, record && record.status !== 'error' ? record.usedFallback : null);

    if (!record || record.status === 'error') {
      span.textContent = name ? `Veður · ${name}: ekki tiltækt` : 'Veður: ekki tiltækt';
      return;
    }
    const temperature = isFiniteNumber(record.temperatureCelsius) ? `${formatDisplayNumber(record.temperatureCelsius, 0, 'is')}${unitSpace}°C` : '—';
    const wind = isFiniteNumber(record.windSpeedMs) ? `${formatDisplayNumber(record.windSpeedMs, 1, 'is')}${unitSpace}m/s` : '—';
    span.textContent = `Veður · ${name}: ${temperature} · ${wind}`;
  }

  private renderWarnings(span: HTMLElement, warnings: readonly RouteWarning[]): void {
    const first = warnings[0];
    if (!first) {
      this.setSpan(span, keys.warningStatus, 'clear', 'Viðvaranir: engar');
      return;
    }
    this.setSpan(span, keys.warningStatus, first.severity, warnings.length === 1 ? `Viðvörun: ${first.title}` : `Viðvaranir: ${warnings.length} · ${first.title}`);
  }
}
