import { describe, expect, it } from 'vitest';
import { compareIcelandic, icelandicCollationForTests } from './icelandic-collation';

const names = ['Þingvellir', 'Öxnadalsheiði', 'Akureyri', 'Oddsskarð', 'Ártúnsbrekka', 'Hellisheiði', 'Egilsstaðir', 'Óshlíð', 'Ísafjörður', 'Dalvík', 'Æsustaðir', 'Ðalur'];
const expected = ['Akureyri', 'Ártúnsbrekka', 'Dalvík', 'Ðalur', 'Egilsstaðir', 'Hellisheiði', 'Ísafjörður', 'Oddsskarð', 'Óshlíð', 'Þingvellir', 'Æsustaðir', 'Öxnadalsheiði'];

describe('Icelandic order', () => {
  it.each([
    ['the engine', compareIcelandic],
    ['the alphabet fallback', icelandicCollationForTests.fallbackCompare],
  ])('sorts names letter by letter with %s', (_label, compare) => {
    expect([...names].sort(compare)).toEqual(expected);
  });

  it('puts a prefix first and ignores case', () => {
    const compare = icelandicCollationForTests.fallbackCompare;
    expect(compare('Vík', 'Víkurskarð')).toBeLessThan(0);
    expect(compare('öxi', 'Öxnadalur')).toBeLessThan(0);
    expect(compare('Vegur 1', 'Vegur 10')).toBeLessThan(0);
  });
});
