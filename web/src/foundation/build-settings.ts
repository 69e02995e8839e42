// Values fixed by the build (see build-settings.config.ts at the project root).
export interface ServiceAddresses {
  imoXml: string;
  imoApi: string;
  openMeteo: string;
  openMeteoAirQuality: string;
  noaaSwpc: string;
  roadMaps: string;
  roadTraffic: string;
  environmentAgency: string;
  valhalla: string;
}

export interface BuildSettings {
  profile: string;
  commit: string;
  branch: string;
  buildNumber: string;
  services: ServiceAddresses;
}

declare const __FRERIN_BUILD_SETTINGS__: BuildSettings;

export const buildSettings: BuildSettings = __FRERIN_BUILD_SETTINGS__;
export const serviceAddresses: ServiceAddresses = buildSettings.services;
