// The word thread's entry: the service's sources are TypeScript, so the thread registers the same loader as the
// process before it loads them.
import { register } from 'tsx/esm/api';

register();
await import('./lexicon-worker.ts');
