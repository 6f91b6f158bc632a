import { describe, expect, test } from 'vitest';

import { HELP_CONTENT } from './content';
import { searchHelp } from './search';
import type { HelpArticle, HelpContent, HelpPlatform } from './types';

function article(id: string, fields: Partial<HelpArticle>): HelpArticle {
  return {
    id,
    slug: id,
    title: id,
    summary: '',
    categoryId: 'c',
    keywords: [],
    platforms: ['web', 'desktop', 'mobile'],
    body: '',
    screenshots: [],
    related: [],
    ...fields,
  };
}

function content(...articles: HelpArticle[]): HelpContent {
  return {
    categories: [
      {
        id: 'c',
        slug: 'c',
        title: 'C',
        description: '',
        icon: 'rocket',
        order: 1,
        articleIds: articles.map((a) => a.id),
      },
    ],
    articles,
  };
}

describe('scoring on a small fixture', () => {
  const fixture = content(
    article('title-body', { title: 'Tempo basics', body: 'Set the tempo here.' }),
    article('keyword-body', { title: 'Other', keywords: ['swing'], body: 'A shuffle groove.' }),
    article('heading', { title: 'Sections', body: '## Bridge parts\nText.' }),
    article('zebra', { title: 'Zebra', summary: 'loop' }),
    article('apple', { title: 'Apple', summary: 'loop' }),
    article('mobile-only', { title: 'Loop tempo swing', platforms: ['mobile'] }),
  );
  const hit = (query: string, id: string, platform: HelpPlatform = 'desktop') =>
    searchHelp(fixture, query, { platform }).find((h) => h.article.id === id);

  test('a term in the title and the body scores 12 on the title', () => {
    expect(hit('TEMPO', 'title-body')).toMatchObject({ score: 12, matchedOn: 'title' });
  });

  test('a keyword term and a body term score 10 on the keyword', () => {
    expect(hit('swing shuffle', 'keyword-body')).toMatchObject({ score: 10, matchedOn: 'keyword' });
  });

  test('a heading term also counts in the body', () => {
    expect(hit('bridge', 'heading')).toMatchObject({ score: 6, matchedOn: 'heading' });
  });

  test('a term typed twice counts twice; a field counts once per term however often it holds it', () => {
    expect(hit('tempo tempo', 'title-body')?.score).toBe(24);
    expect(hit('e', 'title-body')?.score).toBe(12);
  });

  test('equal scores are ordered by title, and a limit cuts after ordering', () => {
    const hits = searchHelp(fixture, 'loop', { platform: 'desktop' });
    expect(hits.map((h) => h.article.id)).toEqual(['apple', 'zebra']);
    expect(searchHelp(fixture, 'loop', { platform: 'desktop', limit: 1 }).map((h) => h.article.id)).toEqual([
      'apple',
    ]);
  });

  test('an article not listing the platform is never a hit; without a platform every article is searched', () => {
    expect(hit('loop tempo swing', 'mobile-only')).toBeUndefined();
    expect(searchHelp(fixture, 'loop tempo swing')[0]?.article.id).toBe('mobile-only');
  });

  test('a query of blanks finds nothing', () => {
    expect(searchHelp(fixture, ' \t \n')).toEqual([]);
  });
});

describe('the real articles answer what a user would type', () => {
  const ids = (query: string) =>
    searchHelp(HELP_CONTENT, query, { platform: 'desktop' }).map((h) => h.article.id);

  test.each<[string, string, number]>([
    ['tap tempo', 'tempo-tap', 1],
    ['voice commands', 'voice-commands', 1],
    ['swing', 'time-signature-subdivision-swing', 1],
    ['word bank', 'word-bank', 1],
    ['autocomplete', 'autocomplete', 1],
    ['certificate', 'versions-timestamp-verify', 2],
    ['microphone', 'model-downloads-mic-permissions', 3],
    ['backup', 'auto-backup-providers', 3],
    ['offline', 'performance-offline', 3],
    ['scratch that', 'voice-commands', 1],
    ['line numbers', 'line-numbers-gutter', 1],
    ['dark mode', 'theme-colors-background', 1],
    ['export settings', 'import-export-settings', 1],
    ['log folder', 'platform-specific-notes', 2],
    ['pin version', 'projects-pinning', 1],
    ['streak', 'goals-streaks', 1],
    ['sign out after inactivity', 'session-timeout', 1],
    ['whisper model', 'whisper-models', 1],
    ['avx2', 'dictation-not-working', 1],
    ['reminder', 'reminders-weekly-reports', 1],
  ])('%j finds %s within the first %i', (query, id, within) => {
    expect(ids(query).slice(0, within)).toContain(id);
  });

  test('"biometric" never finds the phone-only article on the desktop', () => {
    expect(ids('biometric')).not.toContain('biometric-unlock');
  });
});
