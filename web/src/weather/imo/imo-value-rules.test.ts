import { describe, expect, it } from 'vitest';
import { conditionFromImoText, imoPercentToFraction, imoWindDirectionDegrees, parseImoVisibility } from './imo-value-rules';

describe('IMO value rules', () => {
  it.each([
    ['NNA', 22.5],
    ['nna', 22.5],
    ['A', 90],
    ['VSV', 247.5],
    ['NNV', 337.5],
    ['Logn', 0],
    ['X', 0],
    ['constructor', 0],
    [null, null],
  ])('compass %j → %j°', (text, degrees) => {
    expect(imoWindDirectionDegrees(text)).toBe(degrees);
  });

  it.each([
    ['800', 800],
    ['0,5 km', 500],
    ['10 km', 10000],
    ['25KM', 25000],
    ['1.5km', 1500],
    ['yfir 10 km', null],
    ['-', null],
    [null, null],
  ])('visibility %j → %j m', (text, metres) => {
    expect(parseImoVisibility(text)).toBe(metres);
  });

  it.each([
    [86, 0.86],
    [100, 1],
    [1, 1],
    [0.5, 0.5],
    [0, 0],
    // An instrument fault is no value, never held to 0 % or 100 %.
    [150, null],
    [-20, null],
    [null, null],
  ])('percentage %j → %j', (value, fraction) => {
    expect(imoPercentToFraction(value)).toBe(fraction);
  });

  it.each([
    ['Þrumuveður', 'storm'],
    ['Haglél', 'storm'],
    ['Rigning og snjókoma', 'snow'],
    ['Snjóél', 'snow'],
    // Snow showers on their own, as the feed words them.
    ['Él', 'snow'],
    ['Éljagangur', 'snow'],
    ['Skúrir eða él', 'snow'],
    ['Slydda', 'snow'],
    ['Slydduél', 'snow'],
    ['Lítils háttar slydda', 'snow'],
    ['Sleet', 'snow'],
    ['Skafrenningur', 'snow'],
    ['Blowing snow', 'snow'],
    ['Rigning', 'rain'],
    ['Skúrir', 'rain'],
    ['Súld', 'rain'],
    ['Frostrigning', 'rain'],
    ['Þoka', 'fog'],
    ['Heiðskírt', 'clear'],
    ['Léttskýjað', 'partly-cloudy'],
    ['Hálfskýjað', 'partly-cloudy'],
    ['Skýjað', 'cloudy'],
    ['Alskýjað', 'cloudy'],
    [null, 'cloudy'],
  ])('weather text %j → %s', (text, condition) => {
    expect(conditionFromImoText(text)).toBe(condition);
  });
});
