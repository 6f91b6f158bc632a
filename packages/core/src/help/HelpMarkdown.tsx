// Renders a parsed help body as React elements; nothing of the body is ever handed to the page as markup.
import { Fragment, type ReactNode } from 'react';

import { hostUrlOpener, type UrlOpener } from '../shell/session/desktopOAuth';
import { useHelp } from './HelpProvider';
import { parseHelpMarkdown } from './markdown';
import type { HelpBlock, HelpSpan } from './types';

const EXTERNAL = /^https?:/i;

export interface HelpSpansProps {
  spans: readonly HelpSpan[];
  /** Opens external links outside the window; the host's opener unless a test gives another. */
  opener?: UrlOpener;
}

export function HelpSpans({ spans, opener = hostUrlOpener }: HelpSpansProps) {
  const { openHelp } = useHelp();
  return (
    <>
      {spans.map((span, index) => {
        if ('href' in span) {
          const { href } = span;
          // Only these two schemes leave the dialog; any other target is an article id, never followed as a URL.
          if (EXTERNAL.test(href)) {
            return (
              <a
                key={index}
                className="help-md-link"
                href={href}
                target="_blank"
                rel="noopener noreferrer"
                onClick={(event) => {
                  event.preventDefault();
                  opener.open(href).catch(() => undefined);
                }}
              >
                {span.text}
              </a>
            );
          }
          return (
            <button key={index} type="button" className="help-md-inline-link" onClick={() => openHelp(href)}>
              {span.text}
            </button>
          );
        }
        if ('bold' in span) return <strong key={index}>{span.text}</strong>;
        if ('italic' in span) return <em key={index}>{span.text}</em>;
        if ('code' in span)
          return (
            <code key={index} className="help-md-code">
              {span.text}
            </code>
          );
        return <Fragment key={index}>{span.text}</Fragment>;
      })}
    </>
  );
}

type ListKind = 'bullet' | 'ordered';

function renderBlock(block: HelpBlock, key: number, opener?: UrlOpener): ReactNode {
  switch (block.kind) {
    case 'heading': {
      const Tag = `h${block.level}` as const;
      return (
        <Tag key={key} id={block.id} className="help-md-heading">
          <HelpSpans spans={block.spans} opener={opener} />
        </Tag>
      );
    }
    case 'paragraph':
      return (
        <p key={key} className="help-md-paragraph">
          <HelpSpans spans={block.spans} opener={opener} />
        </p>
      );
    case 'rule':
      return <hr key={key} className="help-md-rule" />;
    case 'image':
      // Images are never loaded from a body: a labelled placeholder stands in.
      return (
        <div key={key} className="help-md-screenshot" role="img" aria-label={block.alt || 'Screenshot'} />
      );
    default:
      return null;
  }
}

export function HelpMarkdown({ body, opener }: { body: string; opener?: UrlOpener }) {
  const out: ReactNode[] = [];
  let list: { kind: ListKind; items: HelpSpan[][] } | null = null;
  const flush = () => {
    if (!list) return;
    const items = list.items.map((spans, index) => (
      <li key={index}>
        <HelpSpans spans={spans} opener={opener} />
      </li>
    ));
    out.push(
      list.kind === 'bullet' ? (
        <ul key={out.length} className="help-md-list">
          {items}
        </ul>
      ) : (
        <ol key={out.length} className="help-md-list">
          {items}
        </ol>
      ),
    );
    list = null;
  };
  for (const block of parseHelpMarkdown(body)) {
    if (block.kind === 'bullet' || block.kind === 'ordered') {
      if (list && list.kind !== block.kind) flush();
      list ??= { kind: block.kind, items: [] };
      list.items.push(block.spans);
      continue;
    }
    flush();
    const rendered = renderBlock(block, out.length, opener);
    if (rendered !== null) out.push(rendered);
  }
  flush();
  return <div className="help-md">{out}</div>;
}
