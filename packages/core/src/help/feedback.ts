// Feedback: the categories, the limits the service applies, the diagnostics sent with a message and the e-mail
// link offered when sending fails.

export const FEEDBACK_CATEGORIES = [
  { id: 'bug', label: 'Report a bug' },
  { id: 'idea', label: 'Share an idea' },
  { id: 'question', label: 'Ask a question' },
] as const;

export type FeedbackCategory = (typeof FEEDBACK_CATEGORIES)[number]['id'];

export const MAX_FEEDBACK_MESSAGE = 5000;

/** The service's limits on the diagnostics fields, in UTF-16 units as it counts them. */
export const DIAGNOSTICS_LIMITS = { appVersion: 50, articleId: 200, route: 500, locale: 35 } as const;

export interface FeedbackDiagnostics {
  platform: 'web' | 'desktop' | 'mobile';
  appVersion: string;
  articleId?: string;
  route?: string;
  locale?: string;
}

export const DEFAULT_FEEDBACK_EMAIL = 'feedback@versari.example';

/** The build's feedback address, else the default. */
export function feedbackEmail(setting: unknown = import.meta.env?.VITE_VERSARI_FEEDBACK_EMAIL): string {
  return typeof setting === 'string' && setting.trim() !== '' ? setting.trim() : DEFAULT_FEEDBACK_EMAIL;
}

/**
 * The diagnostics as the service accepts them: a version longer than the service takes is cut, and an optional
 * field over its limit (a long route or locale tag) is left out rather than failing the whole submission.
 */
export function fitDiagnostics(raw: FeedbackDiagnostics): FeedbackDiagnostics {
  const fitted: FeedbackDiagnostics = {
    platform: raw.platform,
    appVersion: raw.appVersion.slice(0, DIAGNOSTICS_LIMITS.appVersion),
  };
  for (const field of ['articleId', 'route', 'locale'] as const) {
    const value = raw[field];
    if (value !== undefined && value !== '' && value.length <= DIAGNOSTICS_LIMITS[field])
      fitted[field] = value;
  }
  return fitted;
}

export function formatDiagnostics(diagnostics: FeedbackDiagnostics): string {
  const lines = [
    '— Diagnostics —',
    `Platform: ${diagnostics.platform}`,
    `App version: ${diagnostics.appVersion}`,
  ];
  if (diagnostics.articleId) lines.push(`Article: ${diagnostics.articleId}`);
  if (diagnostics.route) lines.push(`Route: ${diagnostics.route}`);
  if (diagnostics.locale) lines.push(`Locale: ${diagnostics.locale}`);
  return lines.join('\n');
}

/** The label of a category id; an unknown id stands for itself. */
export function categoryLabel(category: string): string {
  return FEEDBACK_CATEGORIES.find((c) => c.id === category)?.label ?? category;
}

/**
 * A mailto: link with the message and diagnostics. The recipient is cut before the first "?", "#" or white
 * space, so that a setting cannot add header fields (cc, bcc, a second body) to the link.
 */
export function buildFeedbackMailto(
  category: string,
  message: string,
  diagnostics: FeedbackDiagnostics,
  recipient?: string,
): string {
  const given = recipient?.trimStart() ?? '';
  const address = (given !== '' ? given : feedbackEmail()).split(/[?#\s]/, 1)[0] ?? '';
  const subject = `[Versari] ${categoryLabel(category)}`;
  const body = `${message}\n\n${formatDiagnostics(diagnostics)}`;
  return `mailto:${address}?subject=${encode(subject)}&body=${encode(body)}`;
}

// Half of a surrogate pair alone (text cut inside an emoji) cannot be encoded: it becomes U+FFFD.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const encode = (text: string) => encodeURIComponent(text.replace(LONE_SURROGATE, '\uFFFD'));
