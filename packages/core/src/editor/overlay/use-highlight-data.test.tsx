// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../../api';
import { defaultPreferences, type Preferences } from '../../prefs';
import { render, type Rendered } from '../../shell/toasts/renderForTest';
import { buildLineInfos } from '../sections';
import {
  HIGHLIGHT_DELAY_MS,
  rhymeWordList,
  StressWordLists,
  stressWordList,
  useHighlightData,
  type HighlightData,
} from './use-highlight-data';

let service: TestService;
let user: TestUser;
let view: Rendered | null = null;
const seen: HighlightData[] = [];
const HALF_DELAY = 150;

beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
  // Read the dictionary once, so that the answers below come as fast as the service can give them.
  await service.client({ token: user.token }).rhyme.getStressPatterns.query({ words: ['warm'] });
}, 180_000);
afterAll(() => service.stop());
beforeEach(() => {
  seen.length = 0;
  vi.useFakeTimers({ shouldAdvanceTime: true });
});
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The words of each mark query that reached the service, in order. */
function watchQueries() {
  const fetch = globalThis.fetch;
  const asked: { procedure: string; words: string[]; at: number }[] = [];
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    const url = new URL(String(input instanceof Request ? input.url : input));
    const procedures = url.pathname.split('/').pop()!.split(',');
    const inputs = JSON.parse(url.searchParams.get('input') ?? '{}') as Record<
      string,
      { json: { words: string[] } }
    >;
    procedures.forEach((procedure, i) => {
      if (procedure.startsWith('rhyme.'))
        asked.push({ procedure, words: inputs[i]!.json.words, at: Date.now() });
    });
    return fetch(input, init);
  });
  return asked;
}

function Probe({ text, editor }: { text: string; editor: Preferences['editor'] }) {
  seen.push(useHighlightData({ lines: buildLineInfos(text, editor), editor }));
  return null;
}

const marksOn = (patch: Partial<Preferences['editor']> = {}): Preferences['editor'] => ({
  ...defaultPreferences().editor,
  rhymeHighlighting: true,
  syllableStressHighlighting: true,
  ...patch,
});

function show(text: string, editor: Preferences['editor']) {
  setAuthToken(user.token);
  const client = createServiceClient(service.url);
  const queryClient = createQueryClient();
  const tree = (t: string, e: Preferences['editor']) => (
    <trpc.Provider client={client} queryClient={queryClient}>
      <Probe text={t} editor={e} />
    </trpc.Provider>
  );
  view = render(tree(text, editor));
  return (t: string, e: Preferences['editor'] = editor) => view!.rerender(tree(t, e));
}

const latest = () => seen.at(-1)!;

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 600 && !check(); i += 1)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
  if (!check()) throw new Error(`never: ${what}`);
}

test('word lists: end words and every word, lower-cased, each once, in order', () => {
  const text = "[Verse]\nMy Heart\nDon't stop apart\nmy heart\n  \nit's over...";
  expect(rhymeWordList(buildLineInfos(text, defaultPreferences().editor))).toEqual([
    'heart',
    'apart',
    'over',
  ]);
  expect(stressWordList(text)).toEqual(['verse', 'my', 'heart', 'dont', 'stop', 'apart', 'its', 'over']);
  // A run too long to be a word would make the service refuse the whole list.
  const long = `${'x'.repeat(64)}\n${'y'.repeat(65)}\nheart`;
  expect(rhymeWordList(buildLineInfos(long, defaultPreferences().editor))).toEqual(['x'.repeat(64), 'heart']);
  expect(stressWordList(long)).toEqual(['x'.repeat(64), 'heart']);
});

test("the stress words kept line by line are the whole text's through edits, repeats and removed lines", () => {
  const lists = new StressWordLists();
  const prefs = defaultPreferences().editor;
  for (const text of [
    "[Verse]\nmy heart, don't stop\napart",
    "[Verse]\nmy heart, don't stop\nit's apart\nmy heart",
    "it's apart\nmy heart",
    "new words first\nit's apart\nmy heart\n\nover",
    '',
  ])
    expect(lists.list(buildLineInfos(text, prefs))).toEqual(stressWordList(text));
});

test('one request per burst of typing, 300 ms after the last change, with the distinct words in order', async () => {
  const asked = watchQueries();
  const update = show('my heart', marksOn());
  update('my heart\nfar apart');
  update('my heart\nfar apart\nnight');
  const lastChange = Date.now();
  await until(() => latest().rhymeGroups !== null && latest().stressPatterns !== null, 'the marks');
  expect(asked.filter((a) => a.procedure === 'rhyme.analyzeLineEndRhymes').map((a) => a.words)).toEqual([
    ['heart', 'apart', 'night'],
  ]);
  expect(asked.filter((a) => a.procedure === 'rhyme.getStressPatterns').map((a) => a.words)).toEqual([
    ['my', 'heart', 'far', 'apart', 'night'],
  ]);
  // Asked once the text had rested for the delay (on the test's clock), not before.
  for (const query of asked) expect(query.at - lastChange).toBeGreaterThanOrEqual(HIGHLIGHT_DELAY_MS - 5);
  expect(latest().rhymeGroups?.get('heart')?.color).toBe(latest().rhymeGroups?.get('apart')?.color);
  expect(latest().rhymeGroups?.has('night')).toBe(false);
  expect(latest().stressPatterns?.get('apart')).toBe('0-1');
}, 60_000);

test('old marks stay while the next answer loads; a mark turned off is gone at once', async () => {
  const update = show('my heart\nfar apart', marksOn());
  await until(() => latest().rhymeGroups?.has('heart') === true, 'the first marks');
  update('my heart\nfar apart\nlove\nabove');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(HALF_DELAY);
  });
  // Typed, not asked yet, then asked and loading: the marks of the text before stay.
  expect(latest().rhymeGroups?.has('heart')).toBe(true);
  await until(() => latest().rhymeGroups?.has('above') === true, 'the new marks');
  expect(latest().rhymeGroups?.has('heart')).toBe(true);

  update('my heart\nfar apart\nlove\nabove', marksOn({ rhymeHighlighting: false }));
  expect(latest().rhymeGroups).toBeNull();
  expect(latest().stressPatterns).not.toBeNull();
  update(
    'my heart\nfar apart\nlove\nabove',
    marksOn({ rhymeHighlighting: false, syllableStressHighlighting: false }),
  );
  expect(latest().stressPatterns).toBeNull();
}, 60_000);

test('the service down: no marks, no error thrown into the editor', async () => {
  const asked = watchQueries();
  setAuthToken(user.token);
  const client = createServiceClient('http://127.0.0.1:9');
  view = render(
    <trpc.Provider client={client} queryClient={createQueryClient()}>
      <Probe text={'my heart\nfar apart'} editor={marksOn()} />
    </trpc.Provider>,
  );
  await until(() => asked.length >= 2, 'the queries');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3000);
  });
  expect(latest()).toEqual({ rhymeGroups: null, stressPatterns: null });
}, 60_000);
