// The #scene attributes that several floors read. Each is written by the shell (and the
// tester preset of the boot sequence) or by the scene's artwork, and read by cards,
// layers and the developer tools in floors that cannot import the writer: foundation is
// the one floor they all share.
import { booleanFormat, defineAttribute, fixedNumberFormat, oneOf, shortestNumberFormat, textFormat } from './attribute-key';

/** Which data the page runs on: canned readings, the simulator, or the live providers. */
export const developerModeAttribute = defineAttribute('data-developer-mode', oneOf(['mock', 'simulation', 'live']));

/** The weather provider's mode, which the developer panel can hold apart from the data mode. */
export const providerModeAttribute = defineAttribute('data-provider-mode', oneOf(['mock', 'simulation', 'live']));

/** The place the user chose: catalogue id, display name and coordinates. */
export const requestedLocationIdAttribute = defineAttribute('data-requested-location-id', textFormat);
export const requestedLocationNameAttribute = defineAttribute('data-requested-location-name', textFormat);
export const requestedLatitudeAttribute = defineAttribute('data-requested-latitude', shortestNumberFormat);
export const requestedLongitudeAttribute = defineAttribute('data-requested-longitude', shortestNumberFormat);

/** The artwork's graphics: "standard" until motion is off for good, then "legacy". */
export const graphicsProfileAttribute = defineAttribute('data-graphics-profile', oneOf(['standard', 'legacy']));

/** On the master scene: the frame rate its probe measured, once it has judged. */
export const measuredMotionFpsAttribute = defineAttribute('data-measured-motion-fps', fixedNumberFormat(1));

/** Whether the page is a tester build, which starts on the live providers at Reykjavík. */
export const testerBuildAttribute = defineAttribute('data-tester-build', booleanFormat);

/** The hero reading's state. */
export const providerStatusAttribute = defineAttribute(
  'data-provider-status',
  oneOf(['disabled', 'visual-preset', 'loading', 'error', 'ready', 'simulation']),
);


/** The hero reading's provider: which one answered, for which place, and when. */
export const providerIdAttribute = defineAttribute('data-provider-id', textFormat);
export const providerFallbackAttribute = defineAttribute('data-provider-fallback', booleanFormat);
export const providerErrorAttribute = defineAttribute('data-provider-error', textFormat);
export const providerLocationIdAttribute = defineAttribute('data-provider-location-id', textFormat);
export const providerLocationNameAttribute = defineAttribute('data-provider-location-name', textFormat);
export const providerObservedAtAttribute = defineAttribute('data-provider-observed-at', textFormat);

/** The aurora card's score as written (a number's text), which the aurora layer draws; the simulator holds its own. */
export const auroraScoreAttribute = defineAttribute('data-aurora-score', textFormat);
