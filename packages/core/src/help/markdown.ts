// The help bodies' Markdown dialect: a handful of block rules tried in a fixed order, and four inline tokens that
// never nest. Parsed into records so that nothing from a body ever reaches the page as markup.
import type { HelpBlock, HelpSpan } from './types';

const TOKEN = /\*\*[^*]+\*\*|\*[^*]+\*|`[^`]+`|\[[^\]]+\]\([^)]+\)/g;
const LINK = /^\[([^\]]+)\]\(([^)]+)\)$/;

/** Cuts a text into plain runs and bold, italic, code and link tokens, in order. */
export function parseInlineSpans(text: string): HelpSpan[] {
  const pieces: string[] = [];
  let at = 0;
  for (const match of text.matchAll(TOKEN)) {
    pieces.push(text.slice(at, match.index), match[0]);
    at = match.index + match[0].length;
  }
  pieces.push(text.slice(at));
  return pieces.filter((piece) => piece !== '').map(classify);
}

function classify(piece: string): HelpSpan {
  const link = LINK.exec(piece);
  if (link) return { text: link[1]!, href: link[2]! };
  if (piece.length > 4 && piece.startsWith('**') && piece.endsWith('**'))
    return { text: piece.slice(2, -2), bold: true };
  if (piece.length > 2 && piece.startsWith('*') && piece.endsWith('*'))
    return { text: piece.slice(1, -1), italic: true };
  if (piece.length > 2 && piece.startsWith('`') && piece.endsWith('`'))
    return { text: piece.slice(1, -1), code: true };
  return { text: piece };
}

/** A heading's element id: lower case, each run of other characters one "-", none at either end. */
export function headingAnchorId(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

const RULE = /^[-*_]{3,}$/;
const IMAGE = /^!\[([^\]]*)\]\(([^)]+)\)$/;
const HEADING = /^(#{1,3}) (.+)$/;
const BULLET = /^[-*+] (.+)$/;
const ORDERED = /^(\d+)\. (.+)$/;

type Pending =
  { kind: 'paragraph' | 'bullet'; text: string } | { kind: 'ordered'; marker: string; text: string };

export function parseHelpMarkdown(body: string): HelpBlock[] {
  const blocks: HelpBlock[] = [];
  let pending: Pending | null = null;
  const close = () => {
    if (!pending) return;
    const spans = parseInlineSpans(pending.text);
    blocks.push(
      pending.kind === 'ordered'
        ? { kind: 'ordered', marker: pending.marker, spans }
        : { kind: pending.kind, spans },
    );
    pending = null;
  };

  for (const line of body.split('\n')) {
    const t = line.trim();
    const indented = /^\s/.test(line);
    let match: RegExpExecArray | null;
    if (t === '') {
      close();
      blocks.push({ kind: 'blank' });
    } else if (RULE.test(t)) {
      close();
      blocks.push({ kind: 'rule' });
    } else if ((match = IMAGE.exec(t))) {
      close();
      blocks.push({ kind: 'image', alt: match[1]!, src: match[2]! });
    } else if ((match = HEADING.exec(t))) {
      close();
      const spans = parseInlineSpans(match[2]!);
      const level = match[1]!.length as 1 | 2 | 3;
      blocks.push({ kind: 'heading', level, id: headingAnchorId(spans.map((s) => s.text).join('')), spans });
    } else if ((match = BULLET.exec(t))) {
      close();
      pending = { kind: 'bullet', text: match[1]! };
    } else if ((match = ORDERED.exec(t))) {
      close();
      pending = { kind: 'ordered', marker: match[1]!, text: match[2]! };
    } else if (pending && ((pending as Pending).kind === 'paragraph' || indented)) {
      (pending as Pending).text += ` ${t}`;
    } else {
      close();
      pending = { kind: 'paragraph', text: t };
    }
  }
  close();
  return blocks;
}
