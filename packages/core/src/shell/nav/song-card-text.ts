// The texts a song card shows beside its title.

import { formatDate } from '../dates';

export const NO_LYRICS_PREVIEW = 'No lyrics yet…';

/** The first two lines that are not blank; the style sheet also clamps the preview to two lines. */
export function lyricsPreview(lyrics: string): string {
  const lines = lyrics.split('\n').filter((line) => line.trim() !== '');
  return lines.length === 0 ? NO_LYRICS_PREVIEW : lines.slice(0, 2).join('\n');
}

/** The local date with abbreviated month, day and four-digit year ("Mar 5, 2026" in English); "" for no time. */
export function formatSongDate(iso: string, locales?: Intl.LocalesArgument): string {
  return formatDate(iso, { length: 'short', locales });
}
