// What the dialog asks of the content: the topic list of a platform, the article to open, its screenshots.
import type { HelpArticle, HelpCategory, HelpContent, HelpPlatform, HelpScreenshot } from './types';

export interface HelpGroup {
  category: HelpCategory;
  articles: HelpArticle[];
}

export function articlesByCategory(content: HelpContent, platform: HelpPlatform): HelpGroup[] {
  const byId = new Map(content.articles.map((article) => [article.id, article]));
  return [...content.categories]
    .sort((a, b) => a.order - b.order)
    .map((category) => ({
      category,
      articles: category.articleIds
        .map((id) => byId.get(id))
        .filter((article): article is HelpArticle => article?.platforms.includes(platform) ?? false),
    }))
    .filter((group) => group.articles.length > 0);
}

/** The requested article when it exists for the platform, else the platform's first article. */
export function initialHelpArticle(
  content: HelpContent,
  requestedId: string | null | undefined,
  platform: HelpPlatform,
): HelpArticle | null {
  const requested = content.articles.find((article) => article.id === requestedId);
  if (requested?.platforms.includes(platform)) return requested;
  return articlesByCategory(content, platform)[0]?.articles[0] ?? null;
}

export function screenshotsForPlatform(article: HelpArticle, platform: HelpPlatform): HelpScreenshot[] {
  return article.screenshots.filter((shot) => shot.platform === platform);
}
