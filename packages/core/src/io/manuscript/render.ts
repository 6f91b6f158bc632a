// A project as a Markdown manuscript: its name, a line about it, every song in order under a heading that suits
// the project's type, its metadata and lyrics, and a footer with the counts.
import { textStats } from '../../editor/text-stats';
import type { ProjectBundle } from '../project-file/build';

export interface ManuscriptOptions {
  includeFrontMatter?: boolean;
  includeSongMetadata?: boolean;
  includeFooter?: boolean;
}

const SEPARATOR = ' · ';
const counted = (n: number, noun: string) => `${n} ${noun}${n === 1 ? '' : 's'}`;

/** `index` is the entry's 0-based place in position order. */
export function manuscriptEntryHeading(type: string, index: number, title: string): string {
  const t = title || 'Untitled';
  const n = index + 1;
  switch (type) {
    case 'book':
      return `## Chapter ${n}: ${t}`;
    case 'album':
    case 'ep':
    case 'mixtape':
      return `## Track ${n}: ${t}`;
    case 'setlist':
      return `## ${n}. ${t}`;
    default:
      return `## ${t}`;
  }
}

export function manuscriptMetadataLine(song: { bpm?: number; key?: string; genre?: string }): string | null {
  const parts = [
    ...(song.key ? [`Key: ${song.key}`] : []),
    ...(song.bpm !== undefined ? [`${song.bpm} BPM`] : []),
    ...(song.genre ? [song.genre] : []),
  ];
  return parts.length ? `*${parts.join(SEPARATOR)}*` : null;
}

/**
 * A line Markdown would read as the start of a list, a quote, a heading, a rule or a heading underline keeps its
 * text when its first mark is escaped.
 */
const BLOCK_START =
  /^([-+*](?=[ \t]|$)|\d{1,9}(?=[.)](?:[ \t]|$))|>|#{1,6}(?=[ \t]|$)|[=-]+[ \t]*$|-(?:[ \t]*-){2,}[ \t]*$)/;

/**
 * Marks that would turn a lyric's own characters into emphasis, code, a link, HTML or a struck-through word (and
 * hide them); a backslash of the lyric's own is doubled, or one at a line's end would cancel the hard break. A
 * closing bracket is escaped only where a link or its definition would follow (a section label such as "[Chorus]"
 * stays as it is), an ampersand only where it would read as a character reference.
 */
const INLINE_MARK = /[\\`*_<~]|\](?=[([:])|&(?=#\d{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{1,31};)/g;

function escapeLine(line: string): string {
  const inline = line.replace(INLINE_MARK, (mark) => `\\${mark}`);
  const match = BLOCK_START.exec(inline);
  if (!match) return inline;
  const mark = match[1] ?? '';
  // An ordered list's mark is its number and the dot or parenthesis after it: the dot is what is escaped.
  return /^\d/.test(mark) ? `${mark}\\${inline.slice(mark.length)}` : `\\${inline}`;
}

/**
 * The lyrics as Markdown that any renderer shows as written: each stanza a paragraph, each line of it ended by a
 * hard line break (a backslash, which no editor strips as it does trailing spaces), a line that would start a
 * block and every mark within a line that would change its text escaped. Leading spaces would make an indented line code or vanish: they stay as no-break spaces.
 */
export function manuscriptLyrics(lyrics: string): string {
  return lyrics
    .split(/\n[ \t]*\n(?:[ \t]*\n)*/)
    .map((stanza) =>
      stanza
        .split('\n')
        .map((line) => escapeLine(line.replace(/^[ \t]+/, (lead) => '\u00a0'.repeat(lead.length)).trimEnd()))
        .join('\\\n'),
    )
    .join('\n\n');
}

export function renderProjectManuscript(bundle: ProjectBundle, options: ManuscriptOptions = {}): string {
  const entries = [...bundle.entries].sort((a, b) => a.position - b.position);
  const { project } = bundle;
  const blocks = [`# ${project.name}`];
  if (options.includeFrontMatter !== false) {
    blocks.push(
      [
        `*${project.type}*`,
        ...(project.description ? [project.description] : []),
        counted(entries.length, 'item'),
      ].join(SEPARATOR),
    );
  }
  let words = 0;
  let lines = 0;
  entries.forEach((entry, index) => {
    blocks.push(manuscriptEntryHeading(project.type, index, entry.song.title));
    const metadata = options.includeSongMetadata !== false ? manuscriptMetadataLine(entry.song) : null;
    if (metadata) blocks.push(metadata);
    const lyrics = entry.pinned ? entry.pinned.lyrics : entry.song.lyrics;
    blocks.push(manuscriptLyrics(lyrics));
    const stats = textStats(lyrics);
    words += stats.words;
    lines += stats.lines;
  });
  if (options.includeFooter !== false) {
    blocks.push(
      '---',
      `*${[counted(entries.length, 'item'), counted(words, 'word'), counted(lines, 'line')].join(SEPARATOR)}*`,
    );
  }
  return `${blocks.join('\n\n')}\n`;
}
