// The AI panel's fixed lists and limits.

/** What an AI tool shows in place of its controls while the master switch is off. */
export const AI_OFF_TEXT =
  'AI Assist is switched off, so nothing is sent to the AI service. To use it, turn on \u201cEnable AI Assist\u201d in Settings \u2192 AI Assist.';

export const AI_TONES = [
  'natural',
  'poetic',
  'raw',
  'commercial',
  'dark',
  'uplifting',
  'playful',
  'introspective',
] as const;
export type AiTone = (typeof AI_TONES)[number];

export const AI_SECTION_TYPES = ['verse', 'chorus', 'bridge', 'pre-chorus', 'outro', 'intro'] as const;
export type AiSectionType = (typeof AI_SECTION_TYPES)[number];

export const AI_FULL_SONG_STRUCTURE: readonly AiSectionType[] = [
  'verse',
  'chorus',
  'verse',
  'chorus',
  'bridge',
  'chorus',
];

/** The chat sends its last 10 messages and the last 2000 characters of the lyrics as memory. */
export const CHAT_MEMORY_MESSAGES = 10;
export const CHAT_MEMORY_LYRICS = 2000;

/** What the service takes at most. */
export const AI_PANEL_LIMITS = {
  songTitle: 100,
  feedbackTitle: 255,
  feedbackLyrics: 100_000,
  mood: 50,
  theme: 200,
  style: 100,
  message: 10_000,
} as const;

export type AiTool = 'suggest' | 'section' | 'song' | 'feedback' | 'chat';

export interface ChatMessage {
  role: 'user' | 'assistant';
  content: string;
}

export interface AiSongMetadata {
  title?: string | null;
  genre?: string | null;
  key?: string | null;
  bpm?: number | null;
}
