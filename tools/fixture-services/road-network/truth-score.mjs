// How much of a route a set of attributions gets right against a network's
// truth, by length: the true section (or no road where there is none), a wrong
// one (or a road where there is none), unresolved, or unmatched on a road.

const STEP_METERS = 5;

function cursor(list) {
  let index = 0;
  return (meters) => {
    while (index + 1 < list.length && list[index].routeEndMeters <= meters) index += 1;
    return list[index];
  };
}

/** Shares of the route (0…1) per outcome; `within` limits the count to [start, end) of the route. */
export function scoreAgainstTruth(truth, attributions, total, within = { start: 0, end: total }) {
  const want = cursor(truth);
  const got = cursor(attributions);
  const tally = { right: 0, wrong: 0, unresolved: 0, unmatched: 0 };
  let counted = 0;
  for (let meters = STEP_METERS / 2; meters < total; meters += STEP_METERS) {
    const truthHere = want(meters);
    const answer = got(meters);
    if (meters < within.start || meters >= within.end) continue;
    counted += 1;
    if (answer.classification === 'unresolved') tally.unresolved += 1;
    else if (truthHere.roadNumber === null) tally[answer.classification === 'matched' ? 'wrong' : 'right'] += 1;
    else if (answer.classification !== 'matched') tally.unmatched += 1;
    else tally[answer.roadNumber === truthHere.roadNumber && answer.roadSection === truthHere.roadSection ? 'right' : 'wrong'] += 1;
  }
  const share = (count) => (counted > 0 ? count / counted : 0);
  return { right: share(tally.right), wrong: share(tally.wrong), unresolved: share(tally.unresolved), unmatched: share(tally.unmatched) };
}
