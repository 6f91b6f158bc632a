// Editor text costs on a generated 2,000-line song: the statistics the status line computes on every change, and
// the processing every save runs. Prints the median of 51 runs of each against its target.
import { performance } from 'node:perf_hooks';

import { processLyrics } from '../src/editor/editor-text';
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
