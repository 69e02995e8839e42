// One road scenario that the browser and desktop suites both play: Reykjavík → Selfoss
// over Hellisheiði as the routing fixture lays it, road 1 in five sections along it in
// the road-network fixture, the road-status layer answering each section, and a CAP
// list with a warning for a checkpoint, a regional one and a geological one.
import { capAlert, capPath, capTime } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { ROAD_STATUS_PATH, roadStatusRows } from '../../tools/fixture-services/payloads/vegagerdin.mjs';
import { ROAD_NETWORK_PATH } from '../../tools/fixture-services/payloads/road-network.mjs';
import { evenRoadFeatures, HELLISHEIDI_SECTIONS, roadLayerBody } from '../../tools/fixture-services/road-network/hellisheidi-road.mjs';
import { locationCatalogue } from '../../web/src/foundation/location-catalogue';
import type { FixtureClient, FixtureScript } from './fixture-client';

export { capPath, ROAD_NETWORK_PATH, ROAD_STATUS_PATH };

/** Road 1's sections along the route, in route order. */
export const hellisheidiSections: readonly string[] = HELLISHEIDI_SECTIONS.map(({ section }) => section);

/** The road-status layer's `where` for one section of road 1. */
export const sectionWhere = (section: string): string => `NRVEGUR='1' AND NRKAFLI='${section}'`;

export type ClosureKind = 'closed colour' | 'driving ban' | 'driving ban on a clear road';

/** The section's own row, turned into a closure the way the layer writes one. */
export function closedSectionRow(section: string, kind: ClosureKind): Record<string, unknown> {
  const [row] = roadStatusRows('1', section) as Array<{ attributes: Record<string, unknown> }>;
  const closures: Record<ClosureKind, Record<string, string>> = {
    'closed colour': { AST1_LITUR: '#FF8000', AST1_NAFN: 'Lokað', AST1_SKILTI: 'LOKAD' },
    // Impassable by its colour alone; the sign makes it a closure.
    'driving ban': { AST1_LITUR: '#FF0000', AST1_NAFN: 'Ófært', AST1_SKILTI: 'ALLUR_AKSTUR_BANN' },
    // The surface reads clear under the prohibition sign: only the sign says closed.
    'driving ban on a clear road': { AST1_LITUR: '#00DF30', AST1_NAFN: 'Greiðfært', AST1_SKILTI: 'ALLUR_AKSTUR_BANN' },
  };
  const closure = closures[kind];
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

const place = (id: string): [number, number] => {
  const found = locationCatalogue.find((location) => location.locationId === id);
  if (!found) throw new Error(`No catalogue place ${id}`);
  return [found.latitude, found.longitude];
};

/**
 * Reykjavík → Akureyri as the routing fixture lays it (a straight line), with road 1
 * along it in `count` equal sections ("s01", …) in place of the whole network; the
 * road-status layer answers the first `withStatus` of them with their canned clear
 * rows and the rest with no row at all. Returns the sections.
 */
export async function scriptNorthRoad(fixture: FixtureClient, count: number, withStatus = count): Promise<string[]> {
  const features = evenRoadFeatures(count, [place('reykjavik'), place('akureyri')]) as Array<{ attributes: { NRKAFLI: string } }>;
  await fixture.script({ path: ROAD_NETWORK_PATH, status: 200, headers: { 'content-type': 'text/plain;charset=utf-8' }, body: JSON.stringify(roadLayerBody(features)) });
  const sections = features.map((feature) => feature.attributes.NRKAFLI);
  const none = JSON.stringify({ objectIdFieldName: 'OBJECTID', features: [] });
  for (const section of sections.slice(withStatus)) {
    await scriptSection(fixture, section, { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: none });
  }
  return sections;
}
