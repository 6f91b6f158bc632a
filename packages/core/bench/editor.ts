// Editor text costs on a generated 2,000-line song: the statistics the status line computes on every change, the
// processing every save runs, and the overlay's marks with every kind on (decorations, merge and segments), from
// scratch and for one keystroke with the marks of the text before it kept. Prints the median of 51 runs of each
// against its target and exits with 1 when one is missed.
import { performance } from 'node:perf_hooks';

import { defaultPreferences } from '../src/prefs';
import { processLyrics } from '../src/editor/editor-text';
import type { OverlayContext } from '../src/editor/overlay/decorations';
import { OverlayMarks } from '../src/editor/overlay/line-marks';
import { buildLineInfos } from '../src/editor/sections';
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

let missed = 0;

function report(name: string, valueMs: number, targetMs: number): void {
  const ok = valueMs <= targetMs;
  if (!ok) missed += 1;
  console.log(`${name}_ms=${valueMs.toFixed(3)} target_ms=${targetMs} ${ok ? 'ok' : 'OVER'}`);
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

// One key typed and taken back in turn in the middle line, each time against the marks of the text before it:
// the line infos of the whole text are built again, as the editor does on every change, and every line's
// segments are asked for, so that the figure does not depend on how many lines a view shows.
const middle = text.indexOf('\n', text.length / 2);
const typed = `${text.slice(0, middle)}x${text.slice(middle)}`;
const marks = new OverlayMarks();
const keystroke = (next: string) => {
  const lines = buildLineInfos(next, editor);
  marks.update(lines, next.length, editor, context);
  return marks.segments(0, lines.length);
};
// Warmed as a session that has been typing would be; the last text typed is the unchanged one.
for (let i = 0; i < 20; i += 1) keystroke(i % 2 === 1 ? text : typed);
let flip = false;
report(
  'editor_overlay_marks_keystroke_2000_lines',
  measure(() => {
    flip = !flip;
    return keystroke(flip ? typed : text);
  }),
  5,
);
// The whole text from scratch, as when a song opens or a preference or the stress answer changes.
report(
  'editor_overlay_marks_2000_lines',
  measure(() => {
    const lines = buildLineInfos(text, editor);
    const fresh = new OverlayMarks();
    fresh.update(lines, text.length, editor, context);
    return fresh.segments(0, lines.length);
  }),
  20,
);
if (missed > 0) {
  console.error(`${missed} target${missed === 1 ? '' : 's'} missed`);
  process.exitCode = 1;
}
