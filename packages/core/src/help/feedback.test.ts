import { describe, expect, test } from 'vitest';

import {
  buildFeedbackMailto,
  DEFAULT_FEEDBACK_EMAIL,
  feedbackEmail,
  fitDiagnostics,
  formatDiagnostics,
  type FeedbackDiagnostics,
} from './feedback';

const desktop: FeedbackDiagnostics = { platform: 'desktop', appVersion: '0.1.5' };

/** The parts of a link, decoded. */
function parts(link: string) {
  const match = /^mailto:([^?]*)\?subject=([^&]*)&body=(.*)$/.exec(link);
  if (!match) throw new Error(`not a feedback link: ${link}`);
  return {
    to: match[1],
    subject: decodeURIComponent(match[2]!),
    body: decodeURIComponent(match[3]!),
    raw: { subject: match[2]!, body: match[3]! },
  };
}

describe('buildFeedbackMailto', () => {
  test.each([
    { recipient: 'team@versari.example', to: 'team@versari.example' },
    { recipient: 'a@b.c?cc=x', to: 'a@b.c' },
    { recipient: 'a@b.c#bcc=x', to: 'a@b.c' },
    { recipient: 'a@b.c bcc@evil.example', to: 'a@b.c' },
    { recipient: 'a@b.c\n?body=x', to: 'a@b.c' },
    { recipient: '', to: DEFAULT_FEEDBACK_EMAIL },
    { recipient: '   ', to: DEFAULT_FEEDBACK_EMAIL },
    { recipient: undefined, to: DEFAULT_FEEDBACK_EMAIL },
  ])('recipient $recipient goes to $to and nowhere else', ({ recipient, to }) => {
    const link = buildFeedbackMailto('bug', 'Hi', desktop, recipient);
    expect(parts(link).to).toBe(to);
    expect(link.split('?').length).toBe(2);
    expect(link.split('&').length).toBe(2);
  });

  test.each([
    { category: 'idea', subject: '[Versari] Share an idea', raw: '%5BVersari%5D%20Share%20an%20idea' },
    { category: 'bug', subject: '[Versari] Report a bug', raw: '%5BVersari%5D%20Report%20a%20bug' },
    { category: 'question', subject: '[Versari] Ask a question', raw: '%5BVersari%5D%20Ask%20a%20question' },
    { category: 'praise', subject: '[Versari] praise', raw: '%5BVersari%5D%20praise' },
  ])('category $category: subject "$subject"', ({ category, subject, raw }) => {
    const link = parts(buildFeedbackMailto(category, 'Hi', desktop, 'a@b.c'));
    expect(link.subject).toBe(subject);
    expect(link.raw.subject).toBe(raw);
  });

  test('the body is the message, an empty line and the diagnostics, encoded as a URI component', () => {
    const message = "Tom & Jerry's café\nsecond line = (ok)!~*";
    const link = parts(
      buildFeedbackMailto('bug', message, { ...desktop, articleId: 'voice-commands' }, 'a@b.c'),
    );
    expect(link.body).toBe(
      `${message}\n\n— Diagnostics —\nPlatform: desktop\nApp version: 0.1.5\nArticle: voice-commands`,
    );
    expect(link.raw.body).toMatch(
      /^Tom%20%26%20Jerry's%20caf%C3%A9%0Asecond%20line%20%3D%20\(ok\)!~\*%0A%0A/,
    );
    expect(link.raw.body).not.toMatch(/[^A-Za-z0-9\-_.!~*'()%]/);
  });

  test('a message cut inside an emoji still gives a link', () => {
    const link = parts(buildFeedbackMailto('bug', 'cut \ud83c', desktop, 'a@b.c'));
    expect(link.body.startsWith('cut \ufffd\n\n')).toBe(true);
  });
});

describe('diagnostics', () => {
  test('only fields that are present and not empty get a line', () => {
    expect(formatDiagnostics({ ...desktop, articleId: '', route: '/songs', locale: 'de-DE' })).toBe(
      '— Diagnostics —\nPlatform: desktop\nApp version: 0.1.5\nRoute: /songs\nLocale: de-DE',
    );
  });

  test.each([
    {
      name: 'within the limits, kept',
      raw: { ...desktop, articleId: 'a'.repeat(200), route: '/'.repeat(500), locale: 'x'.repeat(35) },
      fitted: { ...desktop, articleId: 'a'.repeat(200), route: '/'.repeat(500), locale: 'x'.repeat(35) },
    },
    {
      name: 'a long version is cut to 50',
      raw: { platform: 'desktop', appVersion: '9'.repeat(60) },
      fitted: { platform: 'desktop', appVersion: '9'.repeat(50) },
    },
    {
      name: 'optional fields over their limits are left out',
      raw: { ...desktop, articleId: 'a'.repeat(201), route: '/'.repeat(501), locale: 'x'.repeat(36) },
      fitted: desktop,
    },
    {
      name: 'a long locale tag alone is left out',
      raw: { ...desktop, route: '/songs', locale: 'en-US-u-ca-gregory-nu-latn-hc-h23-fw-mon' },
      fitted: { ...desktop, route: '/songs' },
    },
    { name: 'empty fields are left out', raw: { ...desktop, route: '', locale: '' }, fitted: desktop },
  ] satisfies { name: string; raw: FeedbackDiagnostics; fitted: FeedbackDiagnostics }[])(
    '$name',
    ({ raw, fitted }) => {
      expect(fitDiagnostics(raw)).toEqual(fitted);
    },
  );
});

test.each([
  { setting: undefined, address: DEFAULT_FEEDBACK_EMAIL },
  { setting: '', address: DEFAULT_FEEDBACK_EMAIL },
  { setting: ' help@versari.example ', address: 'help@versari.example' },
])('feedback address from the build setting $setting', ({ setting, address }) => {
  expect(feedbackEmail(setting)).toBe(address);
});
