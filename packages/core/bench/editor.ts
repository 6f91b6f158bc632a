// Editor text costs on a generated 2,000-line song: the statistics the status line computes on every change, the
// processing every save runs, and the overlay's marks with every kind on (decorations, merge and segments). Prints
// the median of 51 runs of each against its target.
import { performance } from 'node:perf_hooks';

import { defaultPreferences } from '../src/prefs';
import { processLyrics } from '../src/editor/editor-text';
import { buildOverlayDecorations, type OverlayContext } from '../src/editor/overlay/decorations';
import { renderOverlaySegments } from '../src/editor/overlay/segments';
import { buildLineInfos, findSections } from '../src/editor/sections';
import { textStats } from '../src/editor/text-stats';

const RUNS = 51;
const LINES = 2000;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function song(): string {
  const words = ['love', 'midnight', 'highway', 'table', "don't", 'rhythm', 'café', 'burning', 'I', 'echo'];
  const lines: string[] = [];
  for (let i = 0; i < LINES; i += 1) {
    if (i % 20 === 0) lines.push(`[Verse ${i / 20 + 1}]`);
    else if (i % 20 === 19) lines.push('');
    else
      lines.push(Array.from({ length: 8 }, (_, w) => words[(i * 7 + w * 3) % words.length]).join(' ') + '  ');
  }
  return lines.join('\n');
}

function measure(fn: () => unknown): number {
  const times: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  return median(times);
}

function report(name: string, valueMs: number, targetMs: number): void {
  console.log(
    `${name}_ms=${valueMs.toFixed(3)} target_ms=${targetMs} ${valueMs <= targetMs ? 'ok' : 'OVER'}`,
  );
}

const text = song();
// Warm the engine's compiled paths before timing, as a session that has been typing would be.
for (let i = 0; i < 5; i += 1) textStats(text);
report(
  'editor_text_stats_2000_lines',
  measure(() => textStats(text)),
  5,
);
report(
  'editor_process_lyrics_2000_lines',
  measure(() => processLyrics(text, { trimTrailingWhitespace: true, insertFinalNewline: true })),
  5,
);

const editor = {
  ...defaultPreferences().editor,
  sectionColorCoding: true,
  focusMode: true,
  rhymeHighlighting: true,
  syllableStressHighlighting: true,
  matchingWordHighlight: true,
  showWhitespace: true,
  showLineEndings: true,
};
const group = { suffixKey: 'AY W EY', color: '#ff595e40', words: ['highway', 'midnight'] };
const context: OverlayContext = {
  selectedWord: 'love',
  cursorLine: 1000,
  rhymeGroups: new Map([
    ['echo', group],
    ['love', group],
    ['table', group],
  ]),
  stressPatterns: new Map([
    ['love', '1'],
    ['midnight', '1-2'],
    ['highway', '1-2'],
    ['table', '1-0'],
    ['dont', '1'],
    ['rhythm', '1-0'],
    ['burning', '1-0'],
    ['echo', '1-0'],
  ]),
};
report(
  'editor_overlay_marks_2000_lines',
  measure(() => {
    const lines = buildLineInfos(text, editor);
    const marks = buildOverlayDecorations(text, lines, findSections(text, editor), { editor }, context);
    return renderOverlaySegments(text, marks);
  }),
  20,
);
