// Builds the article records from the content files' shorter form: a body as lines, every platform unless told.
import type { HelpArticle, HelpCategory, HelpPlatform, HelpScreenshot } from '../types';

export interface HelpCategoryContent {
  category: HelpCategory;
  articles: readonly HelpArticle[];
}

export interface ArticleSource {
  id: string;
  title: string;
  summary: string;
  keywords: readonly string[];
  platforms?: readonly HelpPlatform[];
  screenshots?: readonly HelpScreenshot[];
  related: readonly string[];
  body: readonly string[];
}

const EVERY_PLATFORM: readonly HelpPlatform[] = ['web', 'desktop', 'mobile'];

export function defineArticle(categoryId: string, source: ArticleSource): HelpArticle {
  return {
    id: source.id,
    slug: source.id,
    title: source.title,
    summary: source.summary,
    categoryId,
    keywords: source.keywords,
    platforms: source.platforms ?? EVERY_PLATFORM,
    body: source.body.join('\n'),
    screenshots: source.screenshots ?? [],
    related: source.related,
  };
}
