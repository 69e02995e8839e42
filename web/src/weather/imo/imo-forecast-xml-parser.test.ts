import { describe, expect, it } from 'vitest';
import { ImoForecastXmlParser, type ImoForecastPoint } from './imo-forecast-xml-parser';

const parser = new ImoForecastXmlParser();

function forecast(fields: Record<string, string>): string {
  return `<forecast>${Object.entries(fields)
    .map(([name, value]) => `<${name}>${value}</${name}>`)
    .join('')}</forecast>`;
}

function feed(forecasts: string[], station = '<name>Korpa</name>'): string {
  return `<?xml version="1.0" encoding="utf-8"?>\n<forecasts><station id="1475" valid="1">${station}<atime>2026-02-15 06:00:00</atime>${forecasts.join('\n')}</station></forecasts>`;
}

const times = (points: ImoForecastPoint[]) => points.map((point) => point.time.toISOString());

describe('ImoForecastXmlParser.parse', () => {
  it('reads every field of a forecast, with precipitation from R, humidity from RH and pressure ignored', () => {
    const document = parser.parse(
      feed([forecast({ ftime: '2026-02-15 12:00:00', T: '-3,5', F: '7', D: 'nna', W: 'Slydda', R: '0,4', RH: '86', P: '1002', N: '100', V: '10 km', TD: '-5,1' })]),
    );
    expect(document).toEqual({
      stationName: 'Korpa',
      points: [
        {
          time: new Date('2026-02-15T12:00:00.000Z'),
          temperatureCelsius: -3.5,
          windSpeedMetersPerSecond: 7,
          windDirectionDegrees: 22.5,
          condition: 'snow',
          precipitationIntensity: 0.4,
          visibilityMeters: 10000,
          dewPointCelsius: -5.1,
          humidity: 0.86,
          cloudCover: 1,
        },
      ],
    });
  });

  // Real answers carry empty elements ("<W></W><V></V><R></R>", "<W />") and fault values.
  it.each([
    ['empty elements', '<T></T><F></F><D></D><W></W><R></R><RH></RH><N></N><V></V><TD></TD>'],
    ['self-closing elements', '<T /><F/><D /><W /><R /><RH /><N /><V /><TD />'],
    ['"-" everywhere', '<T>-</T><F>-</F><W>-</W><R>-</R><RH>-</RH><N>-</N><TD>-</TD>'],
    ['impossible values', '<T>99</T><F>-3</F><R>-1</R><RH>140</RH><N>140</N><TD>-80</TD>'],
    ['no elements at all', ''],
  ])('reads %s as no value and guesses no condition', (_label, elements) => {
    const [point] = parser.parse(feed([`<forecast><ftime>2026-02-15 12:00:00</ftime>${elements}<P>998</P></forecast>`])).points;
    const { time, ...values } = point!;
    expect(time.toISOString()).toBe('2026-02-15T12:00:00.000Z');
    expect(values).toEqual({
      temperatureCelsius: null,
      windSpeedMetersPerSecond: null,
      windDirectionDegrees: null,
      condition: null,
      precipitationIntensity: null,
      visibilityMeters: null,
      dewPointCelsius: null,
      humidity: null,
      cloudCover: null,
    });
  });

  it('reads calm as 0° and a visibility text without a number as none', () => {
    const [point] = parser.parse(feed([forecast({ ftime: '2026-02-15 12:00:00', D: 'Logn', V: 'góð', T: '0', F: '0', R: '0' })])).points;
    expect(point).toMatchObject({ windDirectionDegrees: 0, visibilityMeters: null, temperatureCelsius: 0, windSpeedMetersPerSecond: 0, precipitationIntensity: 0 });
  });

  it('sorts points by time, keeps document order for equal times and drops undated ones', () => {
    const document = parser.parse(
      feed([
        forecast({ ftime: '2026-02-15 15:00:00', T: '3' }),
        forecast({ T: '99' }),
        forecast({ ftime: '2026-02-15 12:00:00', T: '1' }),
        forecast({ ftime: 'á morgun', T: '98' }),
        forecast({ ftime: '2026-02-15 12:00:00', T: '2' }),
      ]),
    );
    expect(times(document.points)).toEqual(['2026-02-15T12:00:00.000Z', '2026-02-15T12:00:00.000Z', '2026-02-15T15:00:00.000Z']);
    expect(document.points.map((point) => point.temperatureCelsius)).toEqual([1, 2, 3]);
  });

  it.each([
    ['an empty text', '  \n ', 'IMO XML service returned an empty response.'],
    ['no forecast element', feed([]), 'IMO XML response contains no forecast points.'],
    ['an HTML error page', '<html><body>Service unavailable</body></html>', 'IMO XML response contains no forecast points.'],
    ['no forecast with a valid time', feed([forecast({ T: '1' }), forecast({ ftime: '-', T: '2' })]), 'IMO XML response contains no valid timed forecast points.'],
    // Counted in UTF-8 bytes: 200 000 letters "ð" are 400 000 bytes, 300 000 are 600 000.
    ['a body over 512 KiB', feed([forecast({ ftime: '2026-02-15 12:00:00', T: '1' })]) + ' '.repeat(512 * 1024), 'IMO XML response is too large (over 512 KiB); it was not read.'],
    ['a body over 512 KiB in bytes, not letters', feed([forecast({ ftime: '2026-02-15 12:00:00', W: 'ð'.repeat(300_000) })]), 'IMO XML response is too large'],
  ])('fails on %s', (_label, xml, message) => {
    expect(() => parser.parse(xml)).toThrow(message);
  });

  it('reads a body just under the limit', () => {
    const xml = feed([forecast({ ftime: '2026-02-15 12:00:00', W: 'ð'.repeat(200_000) })]);
    expect(parser.parse(xml).points).toHaveLength(1);
  });

  it('reads only the forecasts of the first station', () => {
    const xml = `<forecasts><station id="1"><name>A</name>${forecast({ ftime: '2026-02-15 12:00:00', T: '1' })}</station><station id="2"><name>B</name>${forecast({ ftime: '2026-02-15 13:00:00', T: '2' })}</station></forecasts>`;
    const document = parser.parse(xml);
    expect(document.stationName).toBe('A');
    expect(document.points).toHaveLength(1);
  });

  it('seeks forecasts in the whole document when there is no station element', () => {
    const document = parser.parse(`<forecasts>${forecast({ ftime: '2026-02-15 12:00:00', T: '1' })}</forecasts>`);
    expect(document.stationName).toBeNull();
    expect(document.points).toHaveLength(1);
  });

  it.each([
    ['a CDATA name with an entity', '<name><![CDATA[Vík &amp; Mýrdalur]]></name>', 'Vík & Mýrdalur'],
    ['a nested station element when there is no name', '<station>Hella</station>', 'Hella'],
    ['a blank name and nothing else', '<name>  </name>', null],
  ])('station name from %s', (_label, station, name) => {
    expect(parser.parse(feed([forecast({ ftime: '2026-02-15 12:00:00' })], station)).stationName).toBe(name);
  });
});

describe('ImoForecastXmlParser.selectCurrentPoint', () => {
  const points = parser.parse(feed([forecast({ ftime: '2026-02-15 13:00:00', T: '13' }), forecast({ ftime: '2026-02-15 12:00:00', T: '12' })])).points;

  it.each([
    ['2026-02-15T12:30:00.000Z', 12],
    ['2026-02-15T12:31:00.000Z', 13],
    ['2026-02-15T09:00:00.000Z', 12],
    ['2026-02-15T16:00:00.000Z', 13],
  ])('at %s picks the %i:00 point', (now, hour) => {
    expect(parser.selectCurrentPoint(points, new Date(now)).temperatureCelsius).toBe(hour);
  });

  // A recorded answer from weeks ago has a nearest point, but none that is current.
  it.each([
    ['more than 3 hours after the last point', '2026-02-15T16:00:01.000Z'],
    ['more than 3 hours before the first point', '2026-02-15T08:59:59.000Z'],
    ['weeks later', '2026-03-10T12:00:00.000Z'],
  ])('fails %s', (_label, now) => {
    expect(() => parser.selectCurrentPoint(points, new Date(now))).toThrow('No IMO forecast point lies within 3 hours of now.');
  });

  it('fails on an empty list', () => {
    expect(() => parser.selectCurrentPoint([])).toThrow('No IMO forecast points are available.');
  });
});
