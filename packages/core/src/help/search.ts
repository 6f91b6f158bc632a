// Weighted substring search over the compiled-in articles: small enough to scan in full on every keystroke.
import { parseHelpMarkdown } from './markdown';
import type { HelpArticle, HelpContent, HelpPlatform } from './types';

export const HELP_SEARCH_WEIGHTS = {
  title: 10,
  keyword: 8,
  summary: 5,
  heading: 4,
  body: 2,
} as const;

export type HelpSearchField = keyof typeof HELP_SEARCH_WEIGHTS;

export interface HelpSearchHit {
  article: HelpArticle;
  score: number;
  /** The heaviest field any term matched. */
  matchedOn: HelpSearchField;
}

export interface HelpSearchOptions {
  platform?: HelpPlatform;
  limit?: number;
}

/** The texts of an article's headings, lower-cased. */
export function articleHeadings(article: HelpArticle): string[] {
  return parseHelpMarkdown(article.body).flatMap((block) =>
    block.kind === 'heading'
      ? [
          block.spans
            .map((span) => span.text)
            .join('')
            .toLowerCase(),
        ]
      : [],
  );
}

const collator = new Intl.Collator();

export function searchHelp(
  content: HelpContent,
  query: string,
  options: HelpSearchOptions = {},
): HelpSearchHit[] {
  const terms = query
    .toLowerCase()
    .split(/\s+/)
    .filter((term) => term !== '');
  if (terms.length === 0) return [];

  const hits: HelpSearchHit[] = [];
  for (const article of content.articles) {
    if (options.platform && !article.platforms.includes(options.platform)) continue;
    const title = article.title.toLowerCase();
    const summary = article.summary.toLowerCase();
    const keywords = article.keywords.map((keyword) => keyword.toLowerCase());
    const body = article.body.toLowerCase();
    const headings = articleHeadings(article);
    const matches: Record<HelpSearchField, (term: string) => boolean> = {
      title: (term) => title.includes(term),
      keyword: (term) => keywords.some((keyword) => keyword.includes(term)),
      summary: (term) => summary.includes(term),
      heading: (term) => headings.some((heading) => heading.includes(term)),
      body: (term) => body.includes(term),
    };
    let score = 0;
    let matchedOn: HelpSearchField | null = null;
    for (const term of terms) {
      for (const field of Object.keys(HELP_SEARCH_WEIGHTS) as HelpSearchField[]) {
        if (!matches[field](term)) continue;
        score += HELP_SEARCH_WEIGHTS[field];
        if (matchedOn === null || HELP_SEARCH_WEIGHTS[field] > HELP_SEARCH_WEIGHTS[matchedOn])
          matchedOn = field;
      }
    }
    if (score > 0 && matchedOn !== null) hits.push({ article, score, matchedOn });
  }
  // A stable sort: hits still equal keep content order.
  hits.sort((a, b) => b.score - a.score || collator.compare(a.article.title, b.article.title));
  return options.limit === undefined ? hits : hits.slice(0, Math.max(0, options.limit));
}
