// One road scenario that the browser and desktop suites both play: Reykjavík → Selfoss
// over Hellisheiði as the routing fixture lays it, road 1 in five sections along it in
// the road-network fixture, the road-status layer answering each section, and a CAP
// list with a warning for a checkpoint, a regional one and a geological one.
import { capAlert, capPath, capTime } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { ROAD_STATUS_PATH, roadStatusRows } from '../../tools/fixture-services/payloads/vegagerdin.mjs';
import { ROAD_NETWORK_PATH } from '../../tools/fixture-services/payloads/road-network.mjs';
import { evenRoadFeatures, HELLISHEIDI_SECTIONS, roadLayerBody } from '../../tools/fixture-services/road-network/hellisheidi-road.mjs';
import type { FixtureClient, FixtureScript } from './fixture-client';

export { capPath, ROAD_NETWORK_PATH, ROAD_STATUS_PATH };

/** Road 1's sections along the route, in route order. */
export const hellisheidiSections: readonly string[] = HELLISHEIDI_SECTIONS.map(({ section }) => section);

/** The road-status layer's `where` for one section of road 1. */
export const sectionWhere = (section: string): string => `NRVEGUR='1' AND NRKAFLI='${section}'`;

export type ClosureKind = 'closed colour' | 'driving ban';

/** The section's own row, turned into a closure the way the layer writes one. */
export function closedSectionRow(section: string, kind: ClosureKind): Record<string, unknown> {
  const [row] = roadStatusRows('1', section) as Array<{ attributes: Record<string, unknown> }>;
  const closure =
    kind === 'closed colour'
      ? { AST1_LITUR: '#FF8000', AST1_NAFN: 'Lokað', AST1_SKILTI: 'LOKAD' }
      : // Impassable by its colour alone; the sign makes it a closure.
        { AST1_LITUR: '#FF0000', AST1_NAFN: 'Ófært', AST1_SKILTI: 'ALLUR_AKSTUR_BANN' };
  return { attributes: { ...row!.attributes, ...closure } };
}

/** Scripts the road-status answer of one section only; the others keep the canned rows. */
export async function scriptSection(fixture: FixtureClient, section: string, answer: Omit<FixtureScript, 'path'>): Promise<void> {
  await fixture.script({ path: ROAD_STATUS_PATH, params: { where: sectionWhere(section) }, ...answer });
}

export async function scriptClosure(fixture: FixtureClient, section: string, kind: ClosureKind): Promise<void> {
  const body = JSON.stringify({ objectIdFieldName: 'OBJECTID', features: [closedSectionRow(section, kind)] });
  await scriptSection(fixture, section, { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body });
}

/** The checkpoint whose name the first CAP alert's area carries. */
export const warnedCheckpoint = { id: 'live-road-landmark-hellisheidi', name: 'Hellisheiði' };

/**
 * An active wind warning for the Hellisheiði checkpoint, an upcoming snow warning for the
 * whole south (an area no checkpoint is named after) and an earthquake notice (category
 * "Geo"), which is never a journey warning.
 */
export function hellisheidiCapAlerts(now = new Date()): unknown[] {
  const at = (hours: number): string => capTime(new Date(Math.floor(now.getTime() / 3_600_000) * 3_600_000 + hours * 3_600_000));
  const geological = {
    ...capAlert({ id: '2.49.0.0.352.0.IS.geo.1', regions: ['Reykjanesskagi'], onset: at(-1), expires: at(24), sent: at(-1) }),
    category: ['Geo'],
    headline_is: 'Jarðskjálftahrina við Fagradalsfjall',
    event_is: 'Jarðskjálftar',
  };
  return [
    geological,
    capAlert({ id: '2.49.0.0.352.0.IS.hellisheidi', severity: 'Moderate', event: 'wind', regions: [warnedCheckpoint.name], onset: at(-2), expires: at(8), sent: at(-3) }),
    capAlert({ id: '2.49.0.0.352.0.IS.sudurland', severity: 'Severe', event: 'snow', regions: ['Suðurland'], onset: at(6), expires: at(20), sent: at(-3) }),
  ];
}

export const hellisheidiWarningTitles = { checkpoint: 'Gul viðvörun: Hvassviðri - Hellisheiði', regional: 'Appelsínugul viðvörun: Hríð - Suðurland' };

export async function scriptHellisheidiCap(fixture: FixtureClient): Promise<void> {
  await fixture.script({ path: capPath, status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(hellisheidiCapAlerts()) });
}

/**
 * Road 1 over the same line in `count` equal sections ("s01", "s02", …) in place of the
 * whole network, each section's road status answered with its own row after `delayMs`.
 * Returns the sections.
 */
export async function scriptEvenRoad(fixture: FixtureClient, count: number, delayMs: number): Promise<string[]> {
  const features = evenRoadFeatures(count) as Array<{ attributes: { NRKAFLI: string } }>;
  await fixture.script({ path: ROAD_NETWORK_PATH, status: 200, headers: { 'content-type': 'text/plain;charset=utf-8' }, body: JSON.stringify(roadLayerBody(features)) });
  const sections = features.map((feature) => feature.attributes.NRKAFLI);
  for (const section of sections) {
    const body = JSON.stringify({ objectIdFieldName: 'OBJECTID', features: roadStatusRows('1', section) });
    await scriptSection(fixture, section, { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body, delayMs });
  }
  return sections;
}
