// The help centre's records: categories, articles and their screenshots, shared by every platform.

export type HelpPlatform = 'web' | 'desktop' | 'mobile';

export interface HelpScreenshot {
  platform: HelpPlatform;
  /** The image is the page file "/help-assets/<assetKey>.png". */
  assetKey: string;
  alt: string;
  caption?: string;
}

export interface HelpArticle {
  id: string;
  slug: string;
  title: string;
  summary: string;
  categoryId: string;
  keywords: readonly string[];
  platforms: readonly HelpPlatform[];
  /** The small Markdown dialect of `parseHelpMarkdown`, lines separated by line feeds. */
  body: string;
  screenshots: readonly HelpScreenshot[];
  related: readonly string[];
}

export interface HelpCategory {
  id: string;
  slug: string;
  title: string;
  /** Not shown by this application. */
  description: string;
  /** A lucide-react icon name. */
  icon: string;
  /** Fractional values slot a category between two others. */
  order: number;
  articleIds: readonly string[];
}

export interface HelpContent {
  categories: readonly HelpCategory[];
  articles: readonly HelpArticle[];
}

export type HelpSpan =
  | { text: string; bold: true }
  | { text: string; italic: true }
  | { text: string; code: true }
  | { text: string; href: string }
  | { text: string };

export type HelpBlock =
  | { kind: 'paragraph'; spans: HelpSpan[] }
  | { kind: 'bullet'; spans: HelpSpan[] }
  | { kind: 'ordered'; marker: string; spans: HelpSpan[] }
  | { kind: 'heading'; level: 1 | 2 | 3; id: string; spans: HelpSpan[] }
  | { kind: 'image'; alt: string; src: string }
  | { kind: 'rule' }
  | { kind: 'blank' };
