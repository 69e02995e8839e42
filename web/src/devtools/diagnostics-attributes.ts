// The developer panel's frame-rate diagnostics, as the panel writes them on itself and
// the quality HUD reads them; apart from the panel so that the HUD does not load its view.
import { defineAttribute, textFormat } from '../foundation/attribute-key';

export const diagnosticsAttributes = {
  ready: defineAttribute('data-diagnostics-ready', textFormat),
  fps: defineAttribute('data-diagnostics-fps', textFormat),
  frameTime: defineAttribute('data-diagnostics-frame-time', textFormat),
} as const;
