// The shapes the service answers with. Times travel as ISO texts in UTC.

export interface PublicUser {
  id: string;
  email: string;
}

/** A song as the song procedures answer it; deletedAt is null for a live song. */
export interface SongRecord {
  id: string;
  title: string;
  lyrics: string;
  bpm: number | null;
  key: string | null;
  genre: string | null;
  metronomeSettings: Record<string, unknown> | null;
  createdAt: string;
  updatedAt: string;
  deletedAt: string | null;
}

export interface SongListItem extends SongRecord {
  projectIds: string[];
  /** the caller's live projects holding the song, each with the version it pins (null: the latest lyrics) */
  projectLinks: { projectId: string; pinnedVersionId: string | null }[];
}

export type ConflictOutcome = 'apply-incoming' | 'keep-service';

export interface SongUpdateResult extends SongRecord {
  conflict: boolean;
  conflictOutcome: ConflictOutcome | null;
}

export interface SongChanges {
  changed: SongRecord[];
  tombstoned: string[];
  nextCursor: string;
}

export interface ProjectCover {
  kind: 'gradient';
  gradientFrom: string;
  gradientTo: string;
  angle: number;
  glyph: string;
}

export type ProjectType = 'album' | 'ep' | 'mixtape' | 'book' | 'setlist' | 'other';
export type ProjectStatus = 'active' | 'archived' | 'completed';

export interface ProjectSummary {
  id: string;
  name: string;
  type: ProjectType;
  cover: ProjectCover;
  /** live songs only: a song in the trash is not counted until it is restored */
  songCount: number;
  targetCount: number | null;
}

export interface ProjectMembership {
  position: number;
  pinnedVersionId: string | null;
  /** absent when the entry follows the song's latest lyrics */
  pinnedVersion?: { id: string; versionNumber: number; lyrics: string };
}

export interface ProjectEntry {
  song: SongRecord;
  membership: ProjectMembership;
}

export interface ProjectDetail {
  id: string;
  name: string;
  type: ProjectType;
  description: string | null;
  targetCount: number | null;
  status: ProjectStatus;
  cover: ProjectCover;
  createdAt: string;
  updatedAt: string;
  songs: ProjectEntry[];
}

export interface SongVersionItem {
  id: string;
  versionNumber: number;
  lyrics: string;
  createdAt: string;
  /** the caller's live projects that pin this version */
  pinnedInProjects: { projectId: string; projectName: string }[];
  /** lines added and removed since the version before it */
  changes: { summary: { addedLines: number; removedLines: number } };
  /** when the version was certified, if it was */
  timestampedAt?: string;
}

export interface TrashItem {
  type: 'song' | 'project';
  id: string;
  name: string;
  deletedAt: string;
  /** null when items stay in the trash for ever */
  purgesAt: string | null;
  songCount: number | null;
}

export interface Profile {
  id: string;
  email: string;
  emailVerified: boolean;
  preferences: Record<string, unknown> | null;
  preferencesUpdatedAt: string | null;
}

export interface SessionInfo {
  userId: string;
  /** milliseconds since the epoch, null when unknown */
  signedInAt: number | null;
  serverNow: number;
}

export interface Classification {
  owned: string[];
  foreign: string[];
  unknown: string[];
}

/** One shipped library or data set with its licence, as the licences page shows it. */
export interface DataSourceLicense {
  id: string;
  name: string;
  usedFor: string;
  /** The SPDX identifier. */
  licenseName: string;
  copyright: string;
  /** Only https addresses. */
  licenseUrl?: string;
  licenseText: string;
}

export type FeedbackCategory = 'bug' | 'idea' | 'question';

export interface FeedbackDiagnostics {
  platform: 'web' | 'desktop' | 'mobile';
  appVersion: string;
  articleId?: string | undefined;
  route?: string | undefined;
  locale?: string | undefined;
}

export interface Success {
  success: true;
}

export type RhymeType = 'perfect' | 'near' | 'assonance' | 'sounds-like';

/** One suggested word of the word tools. */
export interface RhymeResult {
  word: string;
  syllables: number;
  /** 0 to 1 */
  confidence: number;
  rhymeType: RhymeType;
  /** false for a word outside the most frequent ones */
  isCommon?: boolean;
  /** occurrences per million spoken words */
  frequency?: number;
  partOfSpeech?: 'n' | 'v' | 'adj' | 'adv';
  definition?: string;
  /** in multi-syllable answers: the trailing syllables that match */
  matchedSyllables?: number;
}

export interface RhymeSuggestions {
  perfect: RhymeResult[];
  near: RhymeResult[];
  assonance: RhymeResult[];
}

/** One line-end word's rhyme group, as the editor's marks read it. */
export interface LineEndRhyme {
  /** The phonemes from the last primary-stressed vowel (else the last vowel) to the end, without stress. */
  suffixKey: string;
  /** "#RRGGBB40", one per group. */
  color: string;
  /** The listed words of the group, in the order they were listed. */
  words: string[];
}

export interface MultiSyllableAnswer {
  results: RhymeResult[];
  /** the depth used */
  syllables: number;
  querySyllableCount?: number;
  queryPhonemes?: string[];
}

export const WORD_BANK_KINDS = [
  'rhyme',
  'synonym',
  'word-family',
  'slang',
  'describes',
  'associated',
  'metaphor',
  'simile',
  'phrase',
  'figure',
  'manual',
  'recording',
] as const;
export type WordBankKind = (typeof WORD_BANK_KINDS)[number];

export interface WordBankSource {
  kind: WordBankKind;
  seed?: string;
}

/** One saved word or phrase of an account's word bank. */
export interface WordBankEntry {
  id: string;
  word: string;
  notes?: string;
  tags: string[];
  source?: WordBankSource;
  linkedSongId?: string;
  createdAt: string;
}
