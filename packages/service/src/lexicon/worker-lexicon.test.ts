import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { DictionaryLexicon } from './lexicon.js';
import { loadWordData } from './load.js';
import { WordDataUnavailable } from './unavailable.js';
import { startWorkerLexicon, type WorkerLexicon } from './worker-lexicon.js';

describe('the word tools in their own thread', () => {
  let lexicon: WorkerLexicon;
  beforeAll(() => {
    lexicon = startWorkerLexicon();
  });
  afterAll(() => lexicon.close());

  test('answer as the in-process ones do, sets included', async () => {
    const here = new DictionaryLexicon(loadWordData);
    const calls = [
      (l: DictionaryLexicon | WorkerLexicon) => l.suggestions('heart', 20),
      (l: DictionaryLexicon | WorkerLexicon) => l.synonyms('happy'),
      (l: DictionaryLexicon | WorkerLexicon) => l.lineEndRhymes(['heart', 'apart', 'blue']),
      (l: DictionaryLexicon | WorkerLexicon) => l.completions('Lov', 8),
    ];
    for (const call of calls) expect(await call(lexicon)).toEqual(await call(here));
    expect((await lexicon.suggestions('heart', 20)).perfect.map((r) => r.word)).toContain('apart');
  }, 120_000);

  test('once closed, waiting and later calls fail as unavailable', async () => {
    const closing = startWorkerLexicon();
    const waiting = expect(closing.suggestions('heart', 5)).rejects.toBeInstanceOf(WordDataUnavailable);
    await closing.close();
    await waiting;
    await expect(closing.synonyms('happy')).rejects.toBeInstanceOf(WordDataUnavailable);
  });
});
