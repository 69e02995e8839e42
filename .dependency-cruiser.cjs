// The page's layers as rules (npm run layers). A new edge between subsystems is a decision:
// add it to `siblings` below with the reason it exists.
const subsystems = ['foundation', 'weather', 'scene', 'hazards', 'roads', 'route-matching', 'journey', 'devtools', 'app'];

// Which other subsystems each one may import besides foundation (and itself).
const siblings = {
  foundation: [],
  weather: [],
  // The scene is drawn from the normalised weather record and its types.
  scene: ['weather'],
  // Aurora, air quality and alert cards read Iceland time and the current-weather engine.
  hazards: ['weather'],
  // Road weather reads Iceland time and the current-weather engine.
  roads: ['weather'],
  // Matching reads the road administration's transport and road status. It never imports the
  // journey planner, which sits above it: the geometry both use lives in foundation/geo.
  'route-matching': ['roads'],
  // The journey planner correlates weather, alerts, road conditions and matched road sections.
  journey: ['weather', 'scene', 'hazards', 'roads', 'route-matching'],
  // The developer tools inspect and drive every subsystem; only the composition root is above them.
  devtools: subsystems.filter((name) => name !== 'app' && name !== 'devtools'),
  // The composition root wires everything together.
  app: subsystems.filter((name) => name !== 'app'),
};

// Tests and their helpers are outside the rules.
const notTests = '(\\.test\\.ts$|^web/src/test-support/)';

const layerRules = subsystems.map((name) => {
  const allowed = [name, ...(name === 'foundation' ? [] : ['foundation']), ...siblings[name]];
  return {
    name: `${name}-imports`,
    severity: 'error',
    comment: name === 'foundation'
      ? 'foundation is the ground floor: it imports no other subsystem.'
      : `${name} may import only ${allowed.join(', ')}; list a new edge in .dependency-cruiser.cjs with its reason.`,
    from: { path: `^web/src/${name}/`, pathNot: notTests },
    to: { path: '^web/src/', pathNot: `^web/src/(${allowed.join('|')})/` },
  };
});

module.exports = {
  forbidden: [
    ...layerRules,
    {
      name: 'page-imports-no-test-support',
      severity: 'error',
      comment: 'web/src/test-support holds the test doubles and fixtures; the page ships none of them.',
      from: { path: '^web/src/', pathNot: notTests },
      to: { path: '^web/src/test-support/' },
    },
    {
      name: 'page-imports-no-tools',
      severity: 'error',
      comment: 'tools/ holds build, test and serving scripts that run under node; the page ships none of them. Build settings reach the page through the build.',
      from: { path: '^web/src/', pathNot: notTests },
      to: { path: '^tools/' },
    },
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'An import circle: break it by moving the shared piece into a module both can import.',
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    // Type-only imports are edges too (scene → weather types).
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.js', '.mjs', '.json'] },
    cache: { folder: 'node_modules/.cache/dependency-cruiser', strategy: 'content' },
  },
};
