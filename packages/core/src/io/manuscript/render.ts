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
    blocks.push(lyrics);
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
