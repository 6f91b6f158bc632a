import type { SlidingWindowLimit } from './auth/rateLimit.js';
import type { TimestampStore } from './db/timestamps.js';
// What the procedures need from the rest of the service. The routers see only these interfaces, so the
// router's type (imported by the page) carries no Node or SQLite types with it.
import type {
  Classification,
  LineEndRhyme,
  ConflictOutcome,
  DataSourceLicense,
  FeedbackCategory,
  FeedbackDiagnostics,
  MultiSyllableAnswer,
  Profile,
  ProjectCover,
  ProjectDetail,
  ProjectStatus,
  ProjectSummary,
  ProjectType,
  PublicUser,
  RhymeResult,
  RhymeSuggestions,
  SessionInfo,
  SongChanges,
  SongListItem,
  SongRecord,
  SongUpdateResult,
  SongVersionItem,
  TrashItem,
  WordBankEntry,
  WordBankKind,
} from './model.js';

export interface Clock {
  /** milliseconds since the epoch */
  now(): number;
}

export interface Caller {
  userId: string;
  sessionId: string;
  /** milliseconds since the epoch */
  signedInAt: number;
}

export type OAuthProvider = 'google' | 'facebook';

export interface SongInput {
  title: string;
  lyrics: string;
  bpm?: number | null | undefined;
  key?: string | null | undefined;
  genre?: string | null | undefined;
  metronomeSettings?: Record<string, unknown> | null | undefined;
}

export interface SongUpdate {
  id: string;
  data: Partial<SongInput>;
  baseUpdatedAt?: string | undefined;
  editedAt?: string | undefined;
  versionPreferences?: Record<string, unknown> | null | undefined;
  /** The device's id of this change; the same id again is answered as the first time. */
  changeId?: string | undefined;
}

export interface Accounts {
  login(email: string, password: string, clientAddress: string): Promise<{ token: string; user: PublicUser }>;
  /** The caller a bearer token belongs to, or null when it is unknown or expired. */
  authenticate(token: string): Caller | null;
  profile(caller: Caller): Profile;
  requestEmailVerification(caller: Caller): void;
  exportData(caller: Caller): Promise<Record<string, unknown>>;
  deleteAccount(caller: Caller, password: string | undefined, clientAddress: string): Promise<void>;
  sessionInfo(caller: Caller): SessionInfo;
}

export interface DesktopSignIn {
  init(provider: OAuthProvider, clientAddress: string): { nonce: string; oauthUrl: string; userCode: string };
  poll(nonce: string): { ready: boolean; token: string | null; userJson: string | null };
}

export interface Preferences {
  patch(caller: Caller, sections: Record<string, unknown>): void;
  replace(caller: Caller, document: Record<string, unknown>): void;
  /** What the word tools may show the account, from its stored settings. */
  wordChoice(caller: Caller): WordChoice;
}

export interface Songs {
  list(caller: Caller): SongListItem[];
  create(
    caller: Caller,
    id: string,
    input: SongInput,
    projectId: string | undefined,
    changeId?: string,
  ): SongRecord;
  update(caller: Caller, update: SongUpdate): SongUpdateResult;
  delete(caller: Caller, id: string, changeId?: string): { trashed: boolean };
  changedSince(caller: Caller, cursor: string | null): SongChanges;
  classify(caller: Caller, entityType: 'song' | 'project', ids: string[]): Classification;
  listVersions(caller: Caller, songId: string, limit: number): { items: SongVersionItem[]; hasMore: boolean };
  restoreVersion(caller: Caller, songId: string, versionNumber: number): SongRecord;
  deleteVersion(caller: Caller, songId: string, versionNumber: number): void;
}

export interface ProjectInput {
  name: string;
  type: ProjectType;
  description?: string | null | undefined;
  targetCount?: number | null | undefined;
  status?: ProjectStatus | undefined;
  cover?: ProjectCover | undefined;
}

/** Absent fields stay as they are; null clears the description and the target. */
export interface ProjectPatch {
  name?: string | undefined;
  type?: ProjectType | undefined;
  description?: string | null | undefined;
  targetCount?: number | null | undefined;
  status?: ProjectStatus | undefined;
  cover?: ProjectCover | null | undefined;
}

export interface Projects {
  list(caller: Caller): ProjectSummary[];
  getById(caller: Caller, id: string): ProjectDetail;
  create(caller: Caller, input: ProjectInput): { id: string };
  update(caller: Caller, id: string, baseUpdatedAt: string | undefined, data: ProjectPatch): void;
  delete(caller: Caller, id: string): { trashed: boolean };
  setSongs(caller: Caller, projectId: string, songIds: readonly string[]): void;
  addSong(caller: Caller, projectId: string, songId: string): void;
  removeSong(caller: Caller, projectId: string, songId: string): void;
  reorder(caller: Caller, projectId: string, orderedSongIds: readonly string[]): void;
  setPinnedVersion(caller: Caller, projectId: string, songId: string, versionId: string | null): void;
}

export interface ProjectImportEntry {
  position: number;
  /** Chosen by the device so that sending the import again finds what the first sending made. */
  songId?: string | undefined;
  song: SongInput;
  pinned?: { versionLabel: string; lyrics: string } | undefined;
}

export interface ProjectImportInput {
  /** The new project's id, chosen by the device; given, every entry names its song's id too. */
  id?: string | undefined;
  project: ProjectInput;
  entries: ProjectImportEntry[];
}

export interface ProjectImportResult {
  projectId: string;
  songs: { position: number; createdSongId: string }[];
}

export interface ProjectImport {
  importBundle(caller: Caller, input: ProjectImportInput): ProjectImportResult;
}

export interface Trash {
  list(caller: Caller): { items: TrashItem[]; count: number };
  restoreSong(caller: Caller, id: string): void;
  restoreProject(caller: Caller, id: string): void;
  purgeSong(caller: Caller, id: string): void;
  purgeProject(caller: Caller, id: string): void;
  empty(caller: Caller, ids: readonly string[] | undefined): { purgedSongIds: string[] };
  purgeExpired(caller: Caller): { purged: number; purgedSongIds: string[] };
}

/** Where a backup goes: the provider, its folder, and for a cloud provider the page's access token there. */
export interface BackupTarget {
  provider: string;
  basePath?: string | undefined;
  accessToken?: string | undefined;
}

export interface Backups {
  backup(caller: Caller, songId: string, target: BackupTarget): Promise<void>;
  /**
   * Every song; with `since`, a song backed up to this target at or after it and not changed after that backup
   * is left out (the rest of a run whose answer never reached the page).
   */
  backupAll(
    caller: Caller,
    target: BackupTarget,
    since?: number,
  ): Promise<{ succeeded: number; failed: number }>;
}

/** The word data behind the rhyme, thesaurus and word tools; each call fails with `WordDataUnavailable` without it. */
/** What the account's settings allow the word lists to show; offensive words are left out without it. */
export interface WordChoice {
  allowVulgar: boolean;
}

export interface Lexicon {
  /** Starts reading the word data unless it has started; resolves once it is read or has failed. */
  warmUp(): Promise<void>;
  suggestions(word: string, limit: number, choice?: WordChoice): Promise<RhymeSuggestions>;
  soundsLike(word: string, limit: number, choice?: WordChoice): Promise<RhymeResult[]>;
  /** Matches of the last `depth` syllables of a word or phrase, then broader rhymes of its last word. */
  multiSyllable(
    phrase: string,
    depth: 2 | 3 | 4 | 'auto',
    limit: number,
    choice?: WordChoice,
  ): Promise<MultiSyllableAnswer>;
  /** Derivations and known inflections. */
  wordFamily(word: string, choice?: WordChoice): Promise<string[]>;
  synonyms(word: string, choice?: WordChoice): Promise<string[]>;
  /** Adjectives that describe the word. */
  adjectives(word: string, choice?: WordChoice): Promise<string[]>;
  associations(word: string, choice?: WordChoice): Promise<string[]>;
  /** WordNet's idioms that hold the keyword as a whole word. */
  idioms(keyword: string, limit: number, choice?: WordChoice): Promise<{ phrase: string; meaning: string }[]>;
  /** The listed line-end words that rhyme with another listed one, by word, with their group. */
  lineEndRhymes(words: readonly string[]): Promise<Record<string, LineEndRhyme>>;
  /**
   * Dictionary words beginning with the prefix's letters, matched without case or apostrophes and answered in the
   * prefix's case ("Lov" gives "Love", "dont" "don't"); frequent words first, then shorter, then alphabetical;
   * offensive words only where the choice allows vulgar words.
   */
  completions(prefix: string, limit: number, choice?: WordChoice): Promise<string[]>;
  /** Each listed word the dictionary knows: its vowels' stress digits joined by "-". */
  stressPatterns(words: readonly string[]): Promise<Record<string, string>>;
}

export type SlangRegister = 'mild' | 'strong' | 'vulgar';

/** The slang and figure-of-speech lists written for the service. */
export interface CuratedLists {
  /** Phrase matches first, then tag matches, then meaning matches, each in the list's order. */
  slang(keyword: string, limit: number, maxRegister: SlangRegister): { phrase: string; meaning: string }[];
  /** Name matches first, then definition, then example matches; the example is the matching one, else the first. */
  figures(keyword: string, limit: number): { figure: string; definition: string; example: string }[];
}

export interface WordBankInput {
  word: string;
  notes?: string | undefined;
  tags: string[];
  source?: { kind: WordBankKind; seed?: string | undefined } | undefined;
  linkedSongId?: string | undefined;
}

export interface WordBank {
  /** The account's entries, newest first; with a search, those whose word, notes or tags hold it. */
  list(caller: Caller, search: string | undefined): WordBankEntry[];
  create(caller: Caller, input: WordBankInput): void;
  /** Fails with NOT_FOUND when the account has no such entry. */
  delete(caller: Caller, id: string): void;
}

/** An OpenAI-compatible chat-completions endpoint for the writing assistant. */
export interface AiSettings {
  /** The endpoint's ".../v1" address; requests go to `<baseUrl>/chat/completions`. */
  baseUrl: string;
  /** Sent as a bearer token when set; never logged, stored or answered. */
  apiKey?: string;
  model: string;
  timeoutMs: number;
}

export interface ServiceSettings {
  /** Clients older than this are refused; null lets every version in. */
  minClientVersion: string | null;
  /** The writing assistant's endpoint; null answers every AI procedure as not available. */
  ai?: AiSettings | null;
}

/** A part of a message with more than text in it: an image goes as a data address. */
export type ChatContentPart =
  { type: 'text'; text: string } | { type: 'image_url'; image_url: { url: string } };

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string | readonly ChatContentPart[];
}

export interface CompletionOptions {
  /** Ends the upstream call, e.g. when the page gave up on the request. */
  signal?: AbortSignal | undefined;
  maxTokens?: number;
  temperature?: number;
}

/** The writing assistant's model behind the AI procedures. */
export interface AiGateway {
  /** False when no endpoint is configured: `complete` then fails with NOT_IMPLEMENTED. */
  readonly available: boolean;
  /**
   * The model's reply text. Fails with a TRPCError: NOT_IMPLEMENTED without an endpoint, BAD_GATEWAY when it
   * cannot be reached or answers nothing usable, GATEWAY_TIMEOUT after the configured time.
   */
  complete(messages: readonly ChatMessage[], options?: CompletionOptions): Promise<string>;
}

export interface FeedbackInput {
  category: FeedbackCategory;
  message: string;
  email?: string | undefined;
  diagnostics: FeedbackDiagnostics;
}

export interface Feedback {
  /** Throws TOO_MANY_REQUESTS while the account or the address sent too much lately. */
  submit(caller: Caller, input: FeedbackInput, clientAddress: string): void;
}

export interface Services {
  clock: Clock;
  settings: ServiceSettings;
  accounts: Accounts;
  desktopSignIn: DesktopSignIn;
  preferences: Preferences;
  songs: Songs;
  projects: Projects;
  projectImport: ProjectImport;
  trash: Trash;
  backups: Backups;
  lexicon: Lexicon;
  curated: CuratedLists;
  feedback: Feedback;
  wordBank: WordBank;
  licences(): DataSourceLicense[];
  timestamps: TimestampStore;
  ai: AiGateway;
  /** Calls to the writing assistant, counted per account. */
  aiCalls: SlidingWindowLimit;
}

export type { ConflictOutcome };
