import { describe, expect, test } from 'vitest';

import { GoalsTracker } from '../goals/tracker';
import { deleteConfirmation } from './delete-texts';
import { RIGHT_PANEL_TABS, tabAfterKey } from './right-panel-tabs';
import { filterSongsByScope, withProjectIds } from './scope';
import { recordWordChange, wordDelta } from './word-count';

const song = (id: string) => ({
  id,
  title: id,
  lyrics: '',
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
  deletedAt: null,
});

describe('song scope', () => {
  const songs = withProjectIds(
    [song('a'), song('b'), song('c')],
    [
      { id: 'a', projectIds: ['p1'] },
      { id: 'b', projectIds: ['p1', 'p2'] },
      { id: 'x', projectIds: ['p3'] },
    ],
  );
  test.each([
    ['all', ['a', 'b', 'c']],
    ['unfiled', ['c']],
    ['p1', ['a', 'b']],
    ['p2', ['b']],
    ['a project that is gone', []],
  ])('scope %s keeps %j in the local order', (scope, ids) => {
    expect(filterSongsByScope(songs, scope).map((s) => s.id)).toEqual(ids);
  });
  test('a song the service does not list has no projects', () => {
    expect(songs.find((s) => s.id === 'c')?.projectIds).toEqual([]);
  });
});

test.each([
  ['lexiloom', 'ArrowLeft', 'versions'],
  ['versions', 'ArrowRight', 'lexiloom'],
  ['bank', 'ArrowRight', 'record'],
  ['bank', 'Enter', null],
])('from %s, %s selects %s', (from, key, to) => {
  const ids = RIGHT_PANEL_TABS.map((t) => t.id);
  expect(tabAfterKey(ids, from as (typeof ids)[number], key)).toBe(to);
});

describe('word counting', () => {
  test('only words added to the template count', () => {
    expect(wordDelta('[Verse 1]\n\n[Chorus]\n', '[Verse 1]\n\n[Chorus]\n')).toBe(0);
    expect(wordDelta('[Verse 1]\n\n', '[Verse 1]\nhello  there\n')).toBe(2);
  });
  test('crossing ten thousand words names the milestone with digit grouping', () => {
    let saved: string | null = null;
    const tracker = new GoalsTracker({ load: () => saved, save: (text) => void (saved = text) }, () =>
      Date.parse('2026-03-01T12:00:00Z'),
    );
    const prefs = {
      enabled: true,
      wordCountMilestone: true,
      wordCountMilestoneInterval: 10_000,
      songMilestoneNotification: true,
      songMilestoneInterval: 10,
    };
    const big = (n: number) => Array.from({ length: n }, () => 'w').join(' ');
    expect(recordWordChange(tracker, prefs as never, '', big(9_999), 30)).toBeNull();
    expect(recordWordChange(tracker, prefs as never, big(9_999), big(10_001), 30)).toBe(
      '🎉 10,000 words written — milestone reached!',
    );
  });
});

test.each([
  [
    true,
    'Move to Recently Deleted?',
    'Move "Blue" to Recently Deleted? You can restore it before it\'s permanently deleted.',
    'Move to Recently Deleted',
  ],
  [false, 'Delete song?', 'Delete "Blue"? This cannot be undone.', 'Delete'],
])('delete confirmation with trash %s', (trash, title, message, confirmLabel) => {
  expect(deleteConfirmation('Blue', trash)).toEqual({ title, message, confirmLabel });
});
