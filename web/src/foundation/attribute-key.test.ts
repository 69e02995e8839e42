// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { booleanFormat, defineAttribute, fixedNumberFormat, oneOf, shortestNumberFormat, textFormat, type AttributeFormat } from './attribute-key';
import { observeAttributes } from './attribute-observer';
import { developerModeAttribute, graphicsProfileAttribute, requestedLatitudeAttribute } from './scene-attributes';
import { translationAttributes } from './language-service';

function roundTrip<T>(format: AttributeFormat<T>, value: T): T | undefined {
  return format.parse(format.format(value));
}

describe('attribute formats', () => {
  it.each([
    ['a coordinate', 64.1466, '64.1466'],
    ['a western longitude', -21.9426, '-21.9426'],
    ['minus zero', -0, '0'],
    ['a whole number', 3, '3'],
  ])('a number: %s is written as %s and read back', (_label, value, text) => {
    expect(shortestNumberFormat.format(value)).toBe(text);
    expect(roundTrip(shortestNumberFormat, value)).toBe(value === 0 ? 0 : value);
  });

  it.each([
    [64.1466, 2, '64.15'],
    [-0.004, 2, '0.00'],
    [-2.5, 0, '-3'],
    [Number.NaN, 1, '0.0'],
    [180, 1, '180.0'],
  ])('a fixed number: %s with %s decimals is written as %s', (value, decimals, text) => {
    const format = fixedNumberFormat(decimals);
    expect(format.format(value)).toBe(text);
    expect(format.parse(text)).toBe(Number(text));
  });

  it.each([[''], ['  '], ['north'], ['NaN'], ['Infinity']])('a number: %j is no value', (text) => {
    expect(shortestNumberFormat.parse(text)).toBeUndefined();
  });

  it.each([
    [true, 'true'],
    [false, 'false'],
  ])('a flag: %s is written as %s and read back', (value, text) => {
    expect(booleanFormat.format(value)).toBe(text);
    expect(roundTrip(booleanFormat, value)).toBe(value);
  });

  it.each([['TRUE'], ['1'], ['']])('a flag: %j is no value', (text) => {
    expect(booleanFormat.parse(text)).toBeUndefined();
  });

  it('a closed set reads only its own words', () => {
    const format = oneOf(['live', 'mock']);
    expect(format.parse('live')).toBe('live');
    expect(format.parse('Live')).toBeUndefined();
    expect(format.parse('simulation')).toBeUndefined();
  });

  it('a text keeps its value as it is, the empty text included', () => {
    expect(roundTrip(textFormat, ' Reykjavík ')).toBe(' Reykjavík ');
    expect(roundTrip(textFormat, '')).toBe('');
  });
});

describe('an attribute key', () => {
  afterEach(() => document.body.replaceChildren());

  it('writes its name with its format, reads it back, and removes it for no value', () => {
    const element = document.createElement('div');
    requestedLatitudeAttribute.write(element, 64.1466);
    expect(element.getAttribute('data-requested-latitude')).toBe('64.1466');
    expect(requestedLatitudeAttribute.read(element)).toBe(64.1466);
    requestedLatitudeAttribute.write(element, null);
    expect(element.hasAttribute('data-requested-latitude')).toBe(false);
    expect(requestedLatitudeAttribute.read(element)).toBeUndefined();
    expect(requestedLatitudeAttribute.text(element)).toBeNull();
  });

  it('reads a text it does not write as no value, while its raw text stays readable', () => {
    const element = document.createElement('div');
    element.setAttribute('data-developer-mode', 'preview');
    expect(developerModeAttribute.read(element)).toBeUndefined();
    expect(developerModeAttribute.text(element)).toBe('preview');
  });

  it('leaves an unchanged value unwritten, so observers are not woken', async () => {
    const element = document.createElement('div');
    document.body.append(element);
    graphicsProfileAttribute.write(element, 'standard');
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((batch) => records.push(...batch));
    observer.observe(element, { attributes: true });
    graphicsProfileAttribute.write(element, 'standard');
    graphicsProfileAttribute.write(element, 'legacy');
    await Promise.resolve();
    observer.disconnect();
    expect(records.map((record) => element.getAttribute(record.attributeName ?? ''))).toEqual(['legacy']);
  });

  it('rejects a misspelt name or value at the type-check', () => {
    const element = document.createElement('div');
    // @ts-expect-error an attribute is named "data-…"
    defineAttribute('developer-mode', textFormat);
    // @ts-expect-error "lve" is not a developer mode
    developerModeAttribute.write(element, 'lve');
    // @ts-expect-error an observer takes keys, not names
    observeAttributes(element, ['data-developer-mode'], () => undefined).disconnect();
    // @ts-expect-error a family holds only its own keys: "txt" is none of the translation keys
    expect(() => observeAttributes(element, [translationAttributes.txt], () => undefined)).toThrow(TypeError);
    expect(element.hasAttribute('data-developer-mode')).toBe(true);
  });
});

describe('observeAttributes with keys', () => {
  afterEach(() => document.body.replaceChildren());

  it('fires for the keys it was given and for no other attribute', async () => {
    const scene = document.createElement('div');
    document.body.append(scene);
    const seen: string[][] = [];
    let fired = (): void => undefined;
    const observer = observeAttributes(scene, [developerModeAttribute, graphicsProfileAttribute], (changed) => {
      seen.push([...changed].sort());
      fired();
    });
    const next = (): Promise<void> => new Promise((resolve) => (fired = resolve));

    let change = next();
    scene.setAttribute('data-camera-x', '1');
    developerModeAttribute.write(scene, 'live');
    graphicsProfileAttribute.write(scene, 'legacy');
    await change;
    change = next();
    scene.setAttribute('data-camera-x', '2');
    developerModeAttribute.write(scene, 'mock');
    await change;
    observer.disconnect();
    expect(seen).toEqual([['data-developer-mode', 'data-graphics-profile'], ['data-developer-mode']]);
  });
});
