// What each tool of the AI panel sends, cut to what the service takes: metadata outside its limits is left out,
// long texts keep the part that matters (the end of the lyrics, the start for feedback), so that no song fails
// every tool for a field the user cannot see.
import { AI_LIMITS, fitLanguage, fitMetadata } from '../editor/inline-context';
import {
  AI_FULL_SONG_STRUCTURE,
  AI_PANEL_LIMITS,
  CHAT_MEMORY_LYRICS,
  CHAT_MEMORY_MESSAGES,
  type AiSectionType,
  type AiSongMetadata,
  type ChatMessage,
} from './ai-constants';

const last = (text: string, n: number) => (text.length > n ? text.slice(text.length - n) : text);
const first = (text: string, n: number) => (text.length > n ? text.slice(0, n) : text);

function common(meta: AiSongMetadata, language: string | null | undefined) {
  const lang = fitLanguage(language);
  return { ...fitMetadata(meta), ...(lang ? { preferredLanguage: lang } : {}) };
}

export function suggestLineRequest(
  lyrics: string,
  meta: AiSongMetadata,
  tone: string,
  language?: string | null,
) {
  return { lyrics: last(lyrics, AI_LIMITS.lyrics), ...common(meta, language), tone };
}

export function sectionRequest(
  sectionType: AiSectionType,
  lyrics: string,
  meta: AiSongMetadata,
  tone: string,
  language?: string | null,
) {
  return { sectionType, existingLyrics: last(lyrics, AI_LIMITS.lyrics), ...common(meta, language), tone };
}

export interface SongInputs {
  genre: string;
  mood: string;
  theme: string;
  style: string;
}

export function songRequest(inputs: SongInputs, meta: AiSongMetadata, language?: string | null) {
  const title = meta.title?.trim() ?? '';
  const { genre: _genre, ...rest } = common(meta, language);
  const style = inputs.style.trim();
  return {
    ...(title !== '' ? { title: first(title, AI_PANEL_LIMITS.songTitle) } : {}),
    genre: first(inputs.genre.trim() || meta.genre?.trim() || 'pop', AI_LIMITS.genre),
    mood: first(inputs.mood.trim() || 'emotional', AI_PANEL_LIMITS.mood),
    theme: first(inputs.theme.trim() || 'love', AI_PANEL_LIMITS.theme),
    ...rest,
    structure: [...AI_FULL_SONG_STRUCTURE],
    ...(style !== '' ? { style: first(style, AI_PANEL_LIMITS.style) } : {}),
  };
}

export function feedbackRequest(lyrics: string, meta: AiSongMetadata, language?: string | null) {
  const title = meta.title?.trim() ?? '';
  return {
    lyrics: first(lyrics, AI_PANEL_LIMITS.feedbackLyrics),
    ...(title !== '' ? { title: first(title, AI_PANEL_LIMITS.feedbackTitle) } : {}),
    ...common(meta, language),
  };
}

export function chatRequest(
  transcript: readonly ChatMessage[],
  lyrics: string,
  meta: AiSongMetadata,
  language?: string | null,
) {
  return {
    messages: transcript
      .slice(-CHAT_MEMORY_MESSAGES)
      .map((m) => ({ role: m.role, content: first(m.content, AI_PANEL_LIMITS.message) })),
    ...common(meta, language),
    currentLyrics: last(lyrics, CHAT_MEMORY_LYRICS),
  };
}
