// The help centre: topics by category, search while typing, an article with its screenshots and related
// articles, the settings reference and the feedback form, in one modal the frame mounts once.
import { X } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState } from 'react';

import { useDialogFocusTrap } from '../shell/dialogs/useDialogFocusTrap';
import { HELP_CONTENT } from './content';
import { FeedbackForm } from './FeedbackForm';
import { HelpMarkdown } from './HelpMarkdown';
import { useHelp } from './HelpProvider';
import { articlesByCategory, initialHelpArticle, screenshotsForPlatform } from './queries';
import { searchHelp, type HelpSearchField } from './search';
import { buildSettingsReference } from './settings-reference';
import type { HelpArticle, HelpContent } from './types';

import './help.css';

const PLATFORM = 'desktop';
const SETTINGS_ENTRY = '__settings__';
const FEEDBACK_ENTRY = '__feedback__';

const MATCHED_ON_LABELS: Record<HelpSearchField, string> = {
  title: 'Title',
  keyword: 'Keyword',
  summary: 'Summary',
  heading: 'Heading',
  body: 'Content',
};

/** An id made safe for a CSS id selector: every character but letters, digits, "_" and "-" escaped. */
export function escapeAnchorSelector(anchor: string): string {
  return anchor.replace(/[^A-Za-z0-9_-]/g, '\\$&');
}

export interface HelpDialogProps {
  /** The articles shown; the compiled-in content unless a test gives other content. */
  content?: HelpContent;
}

export function HelpDialog({ content = HELP_CONTENT }: HelpDialogProps) {
  const { isOpen } = useHelp();
  return isOpen ? <OpenHelpDialog content={content} /> : null;
}

function OpenHelpDialog({ content }: { content: HelpContent }) {
  const { articleId, anchor, requestSerial, openHelp, closeHelp } = useHelp();
  const titleId = useId();
  const dialogRef = useDialogFocusTrap<HTMLDivElement>({ open: true, onEscape: closeHelp });
  const paneRef = useRef<HTMLDivElement | null>(null);

  const requested = () => initialHelpArticle(content, articleId, PLATFORM)?.id ?? '';
  const [selected, setSelected] = useState(requested);
  const [search, setSearch] = useState('');
  const [feedbackArticle, setFeedbackArticle] = useState<string | undefined>(undefined);
  // Every request, also for the article already shown, selects anew and clears the search.
  const [seenSerial, setSeenSerial] = useState(requestSerial);
  if (seenSerial !== requestSerial) {
    setSeenSerial(requestSerial);
    setSelected(requested());
    setSearch('');
  }

  const groups = useMemo(() => articlesByCategory(content, PLATFORM), [content]);
  const hits = useMemo(
    () => (search.trim() === '' ? null : searchHelp(content, search, { platform: PLATFORM })),
    [content, search],
  );
  const article = content.articles.find((a) => a.id === selected && a.platforms.includes(PLATFORM));

  useEffect(() => {
    const pane = paneRef.current;
    if (!anchor || !pane) return;
    let target: Element | null = null;
    try {
      target = pane.querySelector(`#${escapeAnchorSelector(anchor)}`);
    } catch {
      // An anchor no selector can name (a leading digit) scrolls nowhere.
    }
    if (!(target instanceof HTMLElement)) return;
    const top = target.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
    pane.scrollTo({ top });
  }, [anchor, selected, requestSerial]);

  const topicButton = (id: string, label: string, onClick: () => void, extra?: string) => (
    <button
      key={id}
      type="button"
      className={id === selected ? 'help-topic help-topic--active' : 'help-topic'}
      aria-current={id === selected ? 'true' : undefined}
      onClick={onClick}
    >
      <span className="help-topic__title">{label}</span>
      {extra && <span className="help-topic__match">{extra}</span>}
    </button>
  );

  return (
    <div
      className="help-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) closeHelp();
      }}
    >
      <div
        ref={dialogRef}
        className="help-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <div className="help-toolbar">
          <h2 id={titleId} className="help-title">
            Help &amp; Feedback
          </h2>
          <input
            className="help-search"
            type="search"
            placeholder="Search help…"
            aria-label="Search help"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <button
            type="button"
            className="help-close"
            title="Close (Esc)"
            aria-label="Close help"
            onClick={closeHelp}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="help-body">
          <nav className="help-topics" aria-label="Help topics">
            {hits === null ? (
              <>
                {groups.map(({ category, articles }) => (
                  <section key={category.id} className="help-category">
                    <h3 className="help-category__title">{category.title}</h3>
                    {articles.map((a) => topicButton(a.id, a.title, () => setSelected(a.id)))}
                  </section>
                ))}
                <section className="help-category">
                  <h3 className="help-category__title">Reference</h3>
                  {topicButton(SETTINGS_ENTRY, 'Settings reference', () => setSelected(SETTINGS_ENTRY))}
                </section>
                <section className="help-category">
                  <h3 className="help-category__title">Feedback</h3>
                  {topicButton(FEEDBACK_ENTRY, 'Send feedback', () => {
                    setFeedbackArticle(article?.id);
                    setSelected(FEEDBACK_ENTRY);
                  })}
                </section>
              </>
            ) : hits.length === 0 ? (
              <p className="help-empty">No results for “{search}”.</p>
            ) : (
              hits.map((hit) =>
                topicButton(
                  hit.article.id,
                  hit.article.title,
                  () => {
                    setSelected(hit.article.id);
                    setSearch('');
                  },
                  MATCHED_ON_LABELS[hit.matchedOn],
                ),
              )
            )}
          </nav>
          <div ref={paneRef} className="help-content">
            {selected === FEEDBACK_ENTRY ? (
              <FeedbackForm articleId={feedbackArticle} />
            ) : selected === SETTINGS_ENTRY ? (
              <SettingsReference />
            ) : article ? (
              <ArticleView article={article} content={content} onOpen={openHelp} />
            ) : (
              <p className="help-empty">Select a topic to get started.</p>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

function ArticleView({
  article,
  content,
  onOpen,
}: {
  article: HelpArticle;
  content: HelpContent;
  onOpen(id: string): void;
}) {
  const related = article.related
    .map((id) => content.articles.find((a) => a.id === id))
    .filter((a): a is HelpArticle => a?.platforms.includes(PLATFORM) ?? false);
  return (
    <article className="help-article">
      <h1 className="help-article__title">{article.title}</h1>
      <HelpMarkdown body={article.body} />
      {screenshotsForPlatform(article, PLATFORM).map((shot) => (
        <figure key={shot.assetKey} className="help-screenshot">
          <img src={`/help-assets/${shot.assetKey}.png`} alt={shot.alt} loading="lazy" />
          {shot.caption && <figcaption>{shot.caption}</figcaption>}
        </figure>
      ))}
      {related.length > 0 && (
        <section className="help-related">
          <h2 className="help-related__title">Related</h2>
          {related.map((a) => (
            <button key={a.id} type="button" className="help-related__link" onClick={() => onOpen(a.id)}>
              {a.title}
            </button>
          ))}
        </section>
      )}
    </article>
  );
}

function SettingsReference() {
  const rows = useMemo(() => buildSettingsReference(), []);
  return (
    <section className="help-settings">
      <h1 className="help-article__title">Settings reference</h1>
      <table className="help-settings__table">
        <thead>
          <tr>
            <th scope="col">Setting</th>
            <th scope="col">What it does</th>
            <th scope="col">Default</th>
            <th scope="col">Platforms</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={`${row.category}.${row.field}`}>
              <td>{row.label}</td>
              <td>{row.description}</td>
              <td className="help-settings__default">{row.defaultValue}</td>
              <td>
                {row.platforms.map((platform) => (
                  <span key={platform} className="help-platform-tag">
                    {platform}
                  </span>
                ))}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
