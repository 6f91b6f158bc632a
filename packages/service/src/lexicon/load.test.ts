import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

import { describe, expect, test } from 'vitest';

import { dictionaryFromModule } from './load.js';
import { readPronunciations } from './pronunciations.js';

describe("the pronouncing dictionary's module read as JSON", () => {
  test('the installed module gives the very entries, in the order, that loading it as code gives', async () => {
    const path = createRequire(import.meta.url).resolve('cmu-pronouncing-dictionary');
    const read = dictionaryFromModule(await readFile(path, 'utf8'));
    const { dictionary } = await import('cmu-pronouncing-dictionary');
    expect(read).not.toBeNull();
    expect(Object.entries(read ?? {})).toEqual(Object.entries(dictionary));
  }, 60_000);

  const head = '/** @type {{ [word: string]: string }} */\nexport const dictionary = {\n';
  test.each([
    ['the module as published', `${head}  "love": "L AH1 V",\n  "love(1)": "L AO1 V"\n}\n`, 2],
    ['a trailing comma (code, not JSON)', `${head}  "love": "L AH1 V",\n}\n`, null],
    ['a comment inside', `${head}  // words\n  "love": "L AH1 V"\n}\n`, null],
    ['another export', 'export default {\n  "love": "L AH1 V"\n}\n', null],
    ['no object', `${head}`, null],
    ['more code after it', `${head}  "love": "L AH1 V"\n}\nexport const sizes = {};\n`, null],
  ])('%s: %j entries, else null (loaded as code)', (_name, text, entries) => {
    const read = dictionaryFromModule(text);
    expect(read === null ? null : Object.keys(read).length).toBe(entries);
  });

  test('a pronunciation that is not text stops the reading with the entry named', () => {
    expect(() => readPronunciations({ love: 'L AH1 V', heart: 7 })).toThrow(
      `The pronouncing dictionary's entry "heart" is not a pronunciation.`,
    );
  });
});
