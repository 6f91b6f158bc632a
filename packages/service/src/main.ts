// The service's entry. The word thread starts first: its seconds of reading the word data then overlap the loading
// of the rest of the service, instead of beginning only once the service listens.
import { startWorkerLexicon } from './lexicon/worker-lexicon.js';

const wordThread = startWorkerLexicon();
void wordThread.warmUp();
const { runService } = await import('./run.js');
await runService(wordThread);
