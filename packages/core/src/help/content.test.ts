import { expect, test } from 'vitest';

import { HELP_CONTENT } from './content';
import { parseHelpMarkdown } from './markdown';
import { articlesByCategory, initialHelpArticle, screenshotsForPlatform } from './queries';

const { categories, articles } = HELP_CONTENT;
const byId = new Map(articles.map((a) => [a.id, a]));

test('the categories come in their order, and the articles in category order', () => {
  expect(categories.map((c) => c.id)).toEqual([
    'getting-started',
    'editor',
    'projects',
    'lexiloom',
    'ai',
    'recording',
    'metronome',
    'versions',
    'goals',
    'skins',
    'sync',
    'notifications',
    'privacy',
    'accessibility',
    'account',
    'troubleshooting',
  ]);
  expect(articles.map((a) => a.id)).toEqual(categories.flatMap((c) => c.articleIds));
  for (const category of categories) {
    expect(category.slug).toBe(category.id);
    for (const id of category.articleIds) expect(byId.get(id)?.categoryId).toBe(category.id);
  }
});

test('89 unique articles, 88 of them for the desktop', () => {
  expect(byId.size).toBe(89);
  expect(articles).toHaveLength(89);
  expect(articles.filter((a) => a.platforms.includes('desktop'))).toHaveLength(88);
  expect(articlesByCategory(HELP_CONTENT, 'desktop').flatMap((g) => g.articles)).toHaveLength(88);
});

test('the articles for fewer platforms are exactly these', () => {
  const limited = Object.fromEntries(
    articles.filter((a) => a.platforms.length < 3).map((a) => [a.id, [...a.platforms].sort().join(' ')]),
  );
  const webDesktop = 'desktop web';
  expect(limited).toEqual({
    'editor-overlay': webDesktop,
    autocomplete: webDesktop,
    'tab-and-indentation': webDesktop,
    'structure-labels': webDesktop,
    'line-numbers-gutter': webDesktop,
    'context-menu': webDesktop,
    'focus-typewriter': webDesktop,
    'import-export-settings': webDesktop,
    'session-timeout': 'desktop mobile',
    'biometric-unlock': 'mobile',
  });
});

test('eight articles carry one screenshot per platform, each a shipped asset', () => {
  const shots = Object.fromEntries(
    articles.filter((a) => a.screenshots.length > 0).map((a) => [a.id, a.screenshots[0]!.assetKey]),
  );
  expect(shots).toEqual({
    welcome: 'help-center',
    'interface-tour': 'app-interface',
    'editor-overlay': 'editor-overlay',
    'lexiloom-overview': 'lexiloom-panel',
    'ai-overview': 'ai-panel',
    'recorder-minirecorder': 'recorder-panel',
    'metronome-using': 'metronome-panel',
    'versions-browse-compare-restore': 'version-history',
  });
  for (const article of articles.filter((a) => a.screenshots.length > 0)) {
    expect(article.screenshots.map((s) => s.platform)).toEqual(article.platforms);
    expect(new Set(article.screenshots.map((s) => s.assetKey)).size).toBe(1);
  }
  const welcome = byId.get('welcome')!;
  expect(screenshotsForPlatform(welcome, 'desktop').map((s) => s.alt)).toEqual([
    'The in-app Help & Feedback center',
  ]);
  expect(screenshotsForPlatform(welcome, 'mobile').map((s) => s.alt)).toEqual(['The in-app Help screen']);
});

test('the related lists that are fixed, and every related id and link target names an article', () => {
  expect(byId.get('welcome')!.related).toEqual(['interface-tour', 'creating-songs']);
  expect(byId.get('dictation-editor')!.related).toEqual([
    'recorder-minirecorder',
    'whisper-models',
    'transcription-settings',
    'voice-commands',
  ]);
  expect(byId.get('biometric-unlock')!.related).toEqual(['session-timeout']);
  for (const article of articles) {
    expect(article.related.length, article.id).toBeGreaterThanOrEqual(1);
    expect(article.related.length, article.id).toBeLessThanOrEqual(4);
    expect(article.related, article.id).not.toContain(article.id);
    for (const id of article.related) expect(byId.has(id), `${article.id} → ${id}`).toBe(true);
    for (const block of parseHelpMarkdown(article.body)) {
      if (block.kind === 'image') throw new Error(`${article.id} has an image`);
      if (!('spans' in block)) continue;
      for (const span of block.spans) {
        if (!('href' in span)) continue;
        expect(byId.has(span.href), `${article.id} links to ${span.href}`).toBe(true);
      }
    }
  }
});

test('every article follows the writing conventions', () => {
  for (const article of articles) {
    expect(article.slug).toBe(article.id);
    expect(article.id).toMatch(/^[a-z0-9]+(-[a-z0-9]+)*$/);
    expect(article.summary.trim(), article.id).not.toBe('');
    expect(article.keywords.length, article.id).toBeGreaterThanOrEqual(2);
    expect(article.keywords.length, article.id).toBeLessThanOrEqual(16);
    for (const keyword of article.keywords) expect(keyword, article.id).toBe(keyword.toLowerCase());
    // No external addresses, raw markup or images in a body; headings are second level.
    expect(article.body, article.id).not.toMatch(/\]\(\s*[a-z][a-z0-9+.-]*:|<[a-z/!]|!\[/i);
    for (const block of parseHelpMarkdown(article.body)) {
      if (block.kind === 'heading') expect(block.level, `${article.id}: ${block.id}`).toBe(2);
    }
  }
});

// Each of these once described a feature as missing after it was built; no article may say so of anything now.
const MISSING_FEATURE_PHRASES: readonly RegExp[] = [
  /\bdoes not have\b[^.]*\byet\b/i,
  /\bnot (?:yet )?built\b/i,
  /\bplanned\b/i,
  /\bcoming soon\b/i,
  /\bcannot be connected\b/i,
  /\bdoes not offer\b/i,
  /\bin a later (?:build|release|version|round)\b/i,
];

test.each(MISSING_FEATURE_PHRASES)('no article says a built feature is missing (%s)', (phrase) => {
  const saying = articles.filter((a) => phrase.test(`${a.title}\n${a.summary}\n${a.body}`)).map((a) => a.id);
  expect(saying).toEqual([]);
});

test('the desktop opens on the welcome article, also when asked for one it does not list', () => {
  expect(initialHelpArticle(HELP_CONTENT, undefined, 'desktop')?.title).toBe('Welcome to Versari');
  expect(initialHelpArticle(HELP_CONTENT, 'biometric-unlock', 'desktop')?.id).toBe('welcome');
  expect(initialHelpArticle(HELP_CONTENT, 'no-such-article', 'desktop')?.id).toBe('welcome');
  expect(initialHelpArticle(HELP_CONTENT, 'biometric-unlock', 'mobile')?.id).toBe('biometric-unlock');
  expect(initialHelpArticle({ categories: [], articles: [] }, 'welcome', 'desktop')).toBeNull();
});
