// Road administration's road-network layer (map service "vegakerfi", layer 6):
// envelope queries answered in Esri JSON pages from a seeded network along a
// 60 km route from Reykjavík (seed 3), honouring resultOffset and
// resultRecordCount, and road 1 from Reykjavík to Selfoss in sections along the
// routing fixture's waypoints. Like the real service, a bad request still answers HTTP 200
// with {"error": {code, message, details}} and a generic message, and a page can
// come back short or empty while exceededTransferLimit says more follow.
import { createNetworkIndex, generateRoadNetwork } from '../road-network/generator.mjs';
import { hellisheidiRoadFeatures, roadLayerBody } from '../road-network/hellisheidi-road.mjs';

export const ROAD_NETWORK_PATH = '/arcgis/rest/services/data/vegakerfi/MapServer/6/query';
export const DEFAULT_NETWORK = { seed: 3, lengthKm: 60 };
const MAX_RECORD_COUNT = 2000;

let index;
function networkIndex() {
  if (!index) {
    const network = generateRoadNetwork(DEFAULT_NETWORK);
    index = createNetworkIndex({ ...network, features: [...network.features, ...hellisheidiRoadFeatures()] });
  }
  return index;
}

function serviceError(details) {
  return {
    status: 200,
    headers: { 'content-type': 'text/plain;charset=utf-8' },
    body: JSON.stringify({ error: { code: 400, message: 'Unable to complete operation.', details } }),
  };
}

export function answerQuery(searchParams, source = networkIndex()) {
  const envelope = (searchParams.get('geometry') ?? '').split(',').map((part) => (part.trim() === '' ? Number.NaN : Number(part)));
  if (searchParams.get('geometryType') !== 'esriGeometryEnvelope' || envelope.length !== 4 || !envelope.every(Number.isFinite)) {
    return serviceError(['Invalid or missing input parameters.']);
  }
  const offset = Number(searchParams.get('resultOffset') ?? '0');
  const count = Math.min(MAX_RECORD_COUNT, Number(searchParams.get('resultRecordCount') ?? String(MAX_RECORD_COUNT)));
  if (!Number.isInteger(offset) || offset < 0 || !Number.isInteger(count) || count <= 0) {
    return serviceError(["'resultOffset' and 'resultRecordCount' must be non-negative integers."]);
  }
  const [minLongitude, minLatitude, maxLongitude, maxLatitude] = envelope;
  const page = source.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, offset, count);
  const body = roadLayerBody(page.features);
  if (page.exceededTransferLimit) body.exceededTransferLimit = true;
  // The real service labels its JSON as plain text.
  return { status: 200, headers: { 'content-type': 'text/plain;charset=utf-8' }, body: JSON.stringify(body) };
}

export const routes = [{ path: ROAD_NETWORK_PATH, handler: ({ url }) => answerQuery(url.searchParams) }];
