import { describe, expect, it } from 'vitest';
import { decodeXmlText, elementContents, parseXmlNumber, readElementNumber, readElementText } from './xml-reader';

describe('element boundaries', () => {
  it.each([
    ['T does not match TD', '<forecast><TD>1,5</TD><T>4</T></forecast>', 'T', '4'],
    ['TD is read on its own', '<TD>1,5</TD><T>4</T>', 'TD', '1,5'],
    ['N does not match name', '<name>Korpa</name><N>80</N>', 'N', '80'],
    ['name is not N', '<N>80</N><name>Korpa</name>', 'name', 'Korpa'],
    ['station does not match stations', '<stations><station id="1475" valid="1"><name>Korpa</name></station></stations>', 'station', '<name>Korpa</name>'],
    ['names match without regard to case', '<Forecast><t>2</t></Forecast>', 't', '2'],
    ['an opening tag with attributes and a line break', '<W\n lang="is">Skýjað</W>', 'W', 'Skýjað'],
    ['a self-closing tag is skipped for the next element', '<T/><T />\n<T>7</T>', 'T', '7'],
    ['CDATA is opened up', '<name><![CDATA[Vík & <Mýrdalur>]]></name>', 'name', 'Vík & <Mýrdalur>'],
    ['an escaped entity decodes one level only', '<W>a &amp;lt; b &lt; c</W>', 'W', 'a &lt; b < c'],
    ['the ampersand entity inside CDATA decodes too', '<name><![CDATA[A &amp; B]]></name>', 'name', 'A & B'],
    ['other references stay as they are', '<W>&#233; &nbsp;</W>', 'W', '&#233; &nbsp;'],
    ['content spans lines and is trimmed', '<W>\n  Slydda\n</W>', 'W', 'Slydda'],
    ['a blank element reads as absent', '<W>   </W>', 'W', null],
    ['an empty element reads as absent', '<W></W>', 'W', null],
    ['an element only self-closed reads as absent', '<W/>', 'W', null],
    ['an element without a closing tag reads as absent', '<W>Skýjað', 'W', null],
    ['a missing element reads as absent', '<T>1</T>', 'W', null],
  ])('%s', (_label, xml, name, expected) => {
    expect(readElementText(xml, name)).toBe(expected);
  });

  it('lists every element in document order and keeps a nested one of the same name whole', () => {
    expect(elementContents('<f>1</f><x/><f a="b">2</f><f/>', 'f')).toEqual(['1', '2']);
    expect(elementContents('<station><station>Korpa</station><f>1</f></station>', 'station')).toEqual(['<station>Korpa</station><f>1</f>']);
  });

  it.each([
    ['a balanced nesting is kept whole', '<f><f>1</f>2</f><f>3</f>', ['<f>1</f>2', '3']],
    ['an unbalanced nesting ends at the first closing tag', '<f><f>1</f>2<f>3</f>', ['<f>1', '3']],
    ['a nested opening left open ends at the first closing tag', '<f>a<f>b</f>c', ['a<f>b']],
    ['a tag of the name inside another tag is part of that tag', '<f x <f>1</f>', ['1']],
    ['a tag without its ">" ends the list', '<f>1</f><f x', ['1']],
    ['a closing tag with white space still closes', '<f>1</f >', ['1']],
  ])('%s', (_label, xml, expected) => {
    expect(elementContents(xml, 'f')).toEqual(expected);
  });

  it('decodes the five entities and trims', () => {
    expect(decodeXmlText('  &lt;&gt;&quot;&apos;&amp;  ')).toBe(`<>"'&`);
  });
});

describe('hostile bodies', () => {
  const megabyte = 1024 * 1024;
  const repeat = (unit: string) => unit.repeat(Math.ceil(megabyte / unit.length));

  // Each shape once took minutes on the page's only script thread.
  it.each([
    ['nested openings, each closed once', repeat('<forecast><forecast></forecast>')],
    ['unterminated opening tags', repeat('<forecast x ')],
    ['unterminated closing tags', `<forecast>${repeat('</forecast x ')}`],
    ['openings without any closing tag', repeat('<forecast>')],
    ['bare "<" everywhere', repeat('<')],
  ])('reads 1 MB of %s to its end, each element no longer than its own tag', (_label, xml) => {
    // The old reader took from minutes to half an hour on these; its speed on them is
    // judged as a ratio in tools/bench/xml-reader.mjs (make bench).
    expect(elementContents(xml, 'forecast').every((content) => content === '<forecast>')).toBe(true);
    expect(readElementText(xml, 'T')).toBeNull();
  });
});

describe('element numbers', () => {
  it.each([
    ['-3,5', -3.5],
    [' 7 ', 7],
    ['1.25', 1.25],
    ['-', null],
    ['1,2,3', null],
    ['7 m/s', null],
    ['0x10', null],
    ['Infinity', null],
    ['1e400', null],
    [null, null],
  ])('%j → %j', (text, expected) => {
    expect(parseXmlNumber(text)).toBe(expected);
  });

  it('reads the number of an element', () => {
    expect(readElementNumber('<F>-</F>', 'F')).toBeNull();
    expect(readElementNumber('<F>12,0</F>', 'F')).toBe(12);
  });
});

describe('CDATA in hostile bodies', () => {
  const size = 2 * 1024 * 1024;
  const fill = (unit: string) => unit.repeat(Math.ceil(size / unit.length));

  // Searching each opening's end from the opening again made these quadratic: 512 KiB of
  // openings took 10 s; 2 MiB would run for minutes, far past the test's own time-out.
  it.each([
    ['openings that never close stay as they are', fill('<![CDATA['), (text: string) => text],
    ['a close missing its ">" after every opening', fill('<![CDATA[x]]'), (text: string) => text],
    ['many short sections open up', fill('<![CDATA[a]]>'), (text: string) => 'a'.repeat(text.length / 13)],
    ['one section swallows the openings inside it', `${fill('<![CDATA[')}]]>`, (text: string) => text.slice(9, -3)],
  ])('%s (2 MiB)', (_label, text, expected) => {
    expect(decodeXmlText(text)).toBe(expected(text));
  });

  it('keeps the text between sections and after an unclosed one', () => {
    expect(decodeXmlText('a<![CDATA[<b>]]>c<![CDATA[d]]>e<![CDATA[f')).toBe('a<b>cde<![CDATA[f');
  });
});
