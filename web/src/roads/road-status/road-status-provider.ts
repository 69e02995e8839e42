// The official status of one road section, from the road-status map layer.
import { isRecord } from '../../foundation/readings';
import { parseRoadStatusRecord, type RoadStatusRecord } from './road-status-record';
import { createRoadWeatherTransport, type RoadWeatherTransport } from '../road-weather-transport';

/** What the provider reads of a station; callers without a real station hand over just these. */
export interface RoadIdentity {
  roadNumber: string | null;
  roadSection: string | null;
}

const roadStatusOutFields = [
  'IDBUTUR',
  'NRVEGUR',
  'NRKAFLI',
  'NAFN_LEIDAR',
  'DB_MODIFY',
  'TIMIKEYRSLA',
  'AST1_LITUR',
  'AST1_NAFN',
  'AST1_SKILTI',
  'AST2_SKILTI',
  'AST2_NAFN',
  'AST3_SKILTI',
  'AST3_NAFN',
  'MOKAD',
] as const;

/** A text as an SQL string literal: in single quotes, every quote inside doubled. */
export function quoteSqlLiteral(text: string): string {
  return `'${text.replace(/'/g, "''")}'`;
}

/** The layer query for one road section, in the service's parameter order. */
export function roadStatusQuery(roadNumber: string, roadSection: string): [string, string][] {
  return [
    ['where', `NRVEGUR=${quoteSqlLiteral(roadNumber)} AND NRKAFLI=${quoteSqlLiteral(roadSection)}`],
    ['outFields', roadStatusOutFields.join(',')],
    ['returnGeometry', 'false'],
    ['f', 'json'],
  ];
}

export class VegagerdinRoadStatusProvider {
  constructor(private readonly transport: RoadWeatherTransport = createRoadWeatherTransport()) {}

  async getForStation(station: RoadIdentity, signal?: AbortSignal | null): Promise<RoadStatusRecord[]> {
    const roadNumber = typeof station.roadNumber === 'string' ? station.roadNumber.trim() : '';
    const roadSection = typeof station.roadSection === 'string' ? station.roadSection.trim() : '';
    if (roadNumber === '' || roadSection === '') return [];

    const response = await this.transport.getJson('road-status', roadStatusQuery(roadNumber, roadSection), signal);
    if (response.status < 200 || response.status > 299) {
      throw new Error(`Vegagerdin road status request failed with HTTP ${response.status}.`);
    }
    let payload: unknown;
    try {
      payload = JSON.parse(response.body);
    } catch {
      throw new Error('Vegagerdin road status response was not valid JSON.');
    }
    // The map service reports its failures inside an HTTP 200 answer.
    if (isRecord(payload) && Object.prototype.hasOwnProperty.call(payload, 'error')) {
      const error = payload['error'];
      const message = isRecord(error) && typeof error['message'] === 'string' && error['message'] !== '' ? error['message'] : null;
      throw new Error(message ?? 'Vegagerdin road status service returned an error.');
    }
    const features = isRecord(payload) && Array.isArray(payload['features']) ? (payload['features'] as unknown[]) : [];
    const records: RoadStatusRecord[] = [];
    for (const feature of features) {
      if (!isRecord(feature) || !isRecord(feature['attributes'])) continue;
      const record = parseRoadStatusRecord(feature['attributes']);
      if (record) records.push(record);
    }
    return records;
  }
}
