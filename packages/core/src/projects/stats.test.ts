import { expect, test } from 'vitest';

import { formatRuntime, moveItem, projectProgress, projectStats } from './stats';
import { entryCountText } from './types';

test.each([
  [0, '0:00'],
  [59, '0:59'],
  [59.6, '1:00'],
  [600, '10:00'],
  [3599, '59:59'],
  [3600, '1:00:00'],
  [3725, '1:02:05'],
])('formatRuntime(%s) is %s', (seconds, text) => {
  expect(formatRuntime(seconds)).toBe(text);
});

test.each([
  { from: 0, to: 2, result: ['b', 'c', 'a'] },
  { from: 2, to: 0, result: ['c', 'a', 'b'] },
  { from: 1, to: 99, result: ['a', 'c', 'b'] },
  { from: 1, to: -4, result: ['b', 'a', 'c'] },
  { from: 3, to: 0, result: ['a', 'b', 'c'] },
  { from: -1, to: 0, result: ['a', 'b', 'c'] },
])('moveItem from $from to $to', ({ from, to, result }) => {
  const list = ['a', 'b', 'c'];
  expect(moveItem(list, from, to)).toEqual(result);
  expect(list).toEqual(['a', 'b', 'c']);
});

test.each([
  { count: 3, target: undefined, result: { count: 3, ratio: 0, complete: false } },
  { count: 3, target: null, result: { count: 3, ratio: 0, complete: false } },
  { count: 3, target: 0, result: { count: 3, ratio: 0, complete: false } },
  { count: 3, target: 12, result: { count: 3, target: 12, ratio: 0.25, complete: false } },
  { count: 12, target: 10, result: { count: 12, target: 10, ratio: 1, complete: true } },
])('projectProgress($count, $target)', ({ count, target, result }) => {
  expect(projectProgress(count, target)).toEqual(result);
});

test('totals count a pinned entry by its pinned lyrics, and reading time per entry', () => {
  const words = (n: number) => Array.from({ length: n }, () => 'la').join(' ');
  const stats = projectStats([
    { song: { lyrics: words(150) }, membership: {} },
    { song: { lyrics: 'changed since\nthe pin' }, membership: { pinnedVersion: { lyrics: words(75) } } },
    { song: { lyrics: null }, membership: { pinnedVersion: null } },
  ]);
  expect(stats).toEqual({ songCount: 3, totalWords: 225, totalLines: 2, estimatedRuntimeSeconds: 90 });
});

test.each([
  { type: 'album', count: 1, target: null, text: '1 track' },
  { type: 'book', count: 3, target: 0, text: '3 chapters' },
  { type: 'setlist', count: 12, target: 10, text: '12 / 10 songs' },
  { type: 'single', count: 1, target: undefined, text: '1 item' },
])('$count entries of a $type with target $target: $text', ({ type, count, target, text }) => {
  expect(entryCountText(type, count, target)).toBe(text);
});
