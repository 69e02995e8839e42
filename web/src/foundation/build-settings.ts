// Values fixed by the build (see build-settings.config.ts at the project root).
import type { BuildSettings, ServiceAddresses } from '../../../build-settings.config.ts';

export type { BuildSettings, ServiceAddresses };

declare const __FRERIN_BUILD_SETTINGS__: BuildSettings;

export const buildSettings: BuildSettings = __FRERIN_BUILD_SETTINGS__;
export const serviceAddresses: ServiceAddresses = buildSettings.services;
