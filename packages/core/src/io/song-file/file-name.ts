// Names suggested to the save dialog.

const pad = (n: number) => String(n).padStart(2, '0');
const localDate = (date: Date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

export interface FileNameValues {
  title: string;
  bpm?: number | null;
  key?: string | null;
  genre?: string | null;
  date?: Date;
}

/** A song file's stem from the naming template: placeholders filled, unsafe characters gone, blanks as "_". */
export function formatSongFileName(template: string, values: FileNameValues): string {
  const filled: Record<string, string> = {
    title: values.title || 'song',
    date: localDate(values.date ?? new Date()),
    bpm: values.bpm !== undefined && values.bpm !== null ? String(values.bpm) : '',
    key: values.key ?? '',
    genre: values.genre ?? '',
  };
  // One pass, so a title holding "{date}" stays as typed.
  const stem = (template || '{title}')
    .replace(/\{(title|date|bpm|key|genre)\}/g, (_, name: string) => filled[name]!)
    .replace(/[<>:"/\\|?*]/g, '')
    .trim()
    .replace(/\s+/g, '_')
    .replace(/_{2,}/g, '_')
    .replace(/^[_.-]+|[_.-]+$/g, '');
  return stem || 'song';
}

// eslint-disable-next-line no-control-regex
const PATH_CHARACTERS = /[/\\\u0000-\u001f\u007f]/g;

/** A project's name as a file name: separators and control characters become "-", the rest stays. */
export const nameAsFileName = (name: string, extension: string) =>
  `${name.replace(PATH_CHARACTERS, '-')}.${extension}`;
