// The word tools' own thread: reading the word data and building its indexes takes seconds of CPU, which on the
// service's thread would hold up every other request (and let idle keep-alive connections time out under them).
import { parentPort } from 'node:worker_threads';

import type { Lexicon } from '../services.js';
import { DictionaryLexicon } from './lexicon.js';
import { loadWordData } from './load.js';
import { WordDataUnavailable } from './unavailable.js';
import type { LexiconAnswer, LexiconCall } from './worker-lexicon.js';

const lexicon = new DictionaryLexicon(loadWordData);
const port = parentPort;
if (!port) throw new Error('lexicon-worker runs only as a worker thread');

port.on('message', (call: LexiconCall) => {
  const method = lexicon[call.method as keyof Lexicon] as
    ((...args: unknown[]) => Promise<unknown>) | undefined;
  const answer = (result: LexiconAnswer) => port.postMessage(result);
  if (typeof method !== 'function') {
    answer({ id: call.id, ok: false, unavailable: false, message: `unknown word tool ${call.method}` });
    return;
  }
  method.apply(lexicon, call.args).then(
    (value) => answer({ id: call.id, ok: true, value }),
    (error: unknown) =>
      answer({
        id: call.id,
        ok: false,
        unavailable: error instanceof WordDataUnavailable,
        message: error instanceof Error ? error.message : String(error),
      }),
  );
});
