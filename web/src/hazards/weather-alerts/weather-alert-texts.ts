// The fixed Icelandic texts of the weather-alert providers. The card recognises
// exactly these and shows translations in their place, so both take them from here.
export const alertSource = 'Veðurstofa Íslands';
export const allIcelandName = 'Allt Ísland';
export const noAlertsTitle = 'Engar veðurviðvaranir á Íslandi';
export const noAlertsDescription = 'Engar virkar veðurviðvaranir fundust á landinu.';
export const defaultAlertTitle = 'Veðurviðvörun á Íslandi';
export const defaultAlertDescription = 'Veðurviðvaranir eru í gildi á Íslandi.';
export const unavailableTitle = 'Veðurviðvaranir ekki tiltækar';
export const unavailableDescription = 'Ekki tókst að sækja viðvaranir Veðurstofunnar. Ekki er vitað hvort viðvaranir séu í gildi.';
/** Follows the count in the title of several alerts. */
export const severalAlertsSuffix = ' virkar veðurviðvaranir á Íslandi';
export const areasLabel = 'Svæði';
export const typesLabel = 'Tegundir';
