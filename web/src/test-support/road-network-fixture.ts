// The seeded road networks answered from memory, for route-matching tests: the
// fixture network and the hard-case network, each with its truth.
import { createNetworkIndex, generateRoadNetwork } from '../../../tools/fixture-services/road-network/generator.mjs';
import { generateHardNetwork } from '../../../tools/fixture-services/road-network/hard-network.mjs';
import type { RoadNetworkTransport } from '../route-matching/network-source/road-network-source';

export interface MemoryNetwork<Network = ReturnType<typeof generateRoadNetwork>> {
  network: Network;
  transport: RoadNetworkTransport & { queries: URLSearchParams[] };
}

function answeredFromMemory<Network extends Parameters<typeof createNetworkIndex>[0]>(network: Network): MemoryNetwork<Network> {
  const index = createNetworkIndex(network);
  const queries: URLSearchParams[] = [];
  const transport = {
    queries,
    async getJson(parameters: URLSearchParams) {
      queries.push(parameters);
      const [minLongitude, minLatitude, maxLongitude, maxLatitude] = (parameters.get('geometry') ?? '').split(',').map(Number) as [number, number, number, number];
      const page = index.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, Number(parameters.get('resultOffset')), Number(parameters.get('resultRecordCount')));
      return { status: 200, body: JSON.stringify(page) };
    },
  };
  return { network, transport };
}

export function memoryRoadNetwork(seed: number, lengthKm: number): MemoryNetwork {
  return answeredFromMemory(generateRoadNetwork({ seed, lengthKm }));
}

/** The hard-case network: a road alongside, a crossing, an out-and-back spur, a gap, a hairpin, a town grid. */
export function memoryHardNetwork(seed: number, lengthKm: number): MemoryNetwork<ReturnType<typeof generateHardNetwork>> {
  return answeredFromMemory(generateHardNetwork({ seed, lengthKm }));
}
