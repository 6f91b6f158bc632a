// The preferences document: fifteen flat sections (only `recording.silero` and `skins.customSkins` nest), every
// key at its default. Key order matters: normalised documents keep it, so equal content serialises equally.

export const PREFERENCES_SCHEMA_VERSION = 15;

export const PREFERENCE_SECTIONS = [
  'general',
  'appearance',
  'editor',
  'rhyme',
  'lexiloom',
  'metronome',
  'recording',
  'sync',
  'notifications',
  'goals',
  'privacy',
  'advanced',
  'ai',
  'versions',
  'skins',
] as const;

export type PreferenceSection = (typeof PREFERENCE_SECTIONS)[number];

type Weekday = 'monday' | 'tuesday' | 'wednesday' | 'thursday' | 'friday' | 'saturday' | 'sunday';

export interface AppearancePreferences {
  theme: 'dark' | 'light' | 'system';
  accentColor: string;
  backgroundVariant: 'solid' | 'gradient' | 'noise' | 'mesh';
  backgroundColor: string;
  gradientStartColor: string;
  gradientEndColor: string;
  gradientAngle: number;
  editorFontFamily: string;
  editorFontSize: number;
  uiFontFamily: string;
  uiFontSize: number;
  lineHeight: number;
  letterSpacing: number;
  uiDensity: 'compact' | 'comfortable' | 'spacious';
  sidebarWidth: number;
  rightPanelWidth: number;
  borderRadiusStyle: 'sharp' | 'rounded' | 'pill';
  shadowIntensity: 'none' | 'subtle' | 'medium' | 'strong';
  glassEffects: boolean;
  motionPreference: 'full' | 'reduced' | 'none';
  animationSpeed: 'instant' | 'fast' | 'normal' | 'slow';
  scrollbarStyle: 'auto' | 'overlay' | 'always' | 'hidden';
  scrollbarThickness: number;
  uiSaturation: number;
  uiBrightness: number;
}

/** A look preset; custom ones live in `skins.customSkins`. */
export interface Skin {
  id: string;
  name: string;
  description: string;
  author: string;
  tags: string[];
  version: number;
  schemaVersion: number;
  builtIn: boolean;
  createdAt: string;
  updatedAt: string;
  values: AppearancePreferences;
}

export interface SileroTuning {
  enterThreshold: number;
  exitThreshold: number;
  minSpeechMs: number;
  minSilenceMs: number;
  preRollMs: number;
  postRollMs: number;
  maxSpeechMs: number;
  partialMs: number;
}

const general = {
  language: 'en',
  startupBehavior: 'home' as 'last-song' | 'new-song' | 'home' | 'recent-songs',
  autoSave: true,
  autoSaveIntervalSeconds: 30,
  autoSaveOnIdle: true,
  autoSaveIdleSeconds: 5,
  defaultNewSongTemplate: 'blank' as 'blank' | 'verse-chorus' | 'haiku' | 'sonnet',
  fileNamingConvention: '{title}',
  spellCheck: true,
  spellCheckLanguage: 'en-US' as
    'en-US' | 'en-GB' | 'es-ES' | 'fr-FR' | 'de-DE' | 'pt-PT' | 'pt-BR' | 'it-IT',
  autoCapitalize: false,
  confirmBeforeDelete: true,
  confirmBeforeDiscard: true,
  trashEnabled: true,
  /** null keeps deleted items forever. */
  trashRetentionDays: 30 as number | null,
};

const appearance: AppearancePreferences = {
  theme: 'dark',
  accentColor: '#9D4EDD',
  backgroundVariant: 'solid',
  backgroundColor: '#0A0E27',
  gradientStartColor: '#0A0E27',
  gradientEndColor: '#16213E',
  gradientAngle: 135,
  editorFontFamily: 'system',
  editorFontSize: 16,
  uiFontFamily: 'system',
  uiFontSize: 14,
  lineHeight: 1.7,
  letterSpacing: 0,
  uiDensity: 'comfortable',
  sidebarWidth: 240,
  rightPanelWidth: 360,
  borderRadiusStyle: 'rounded',
  shadowIntensity: 'subtle',
  glassEffects: true,
  motionPreference: 'full',
  animationSpeed: 'normal',
  scrollbarStyle: 'auto',
  scrollbarThickness: 8,
  uiSaturation: 100,
  uiBrightness: 100,
};

const editor = {
  wordWrap: true,
  showLineNumbers: false,
  showWordCount: true,
  showCharacterCount: false,
  showSyllableCount: false,
  showLineCount: false,
  showReadingTime: false,
  cursorStyle: 'beam' as 'beam' | 'block' | 'underline',
  cursorBlink: true,
  cursorColorMode: 'auto' as 'auto' | 'accent' | 'custom',
  cursorColor: '#FFFFFF',
  typewriterMode: false,
  focusMode: false,
  focusModeOpacity: 40,
  tabWidth: 2,
  indentStyle: 'spaces' as 'spaces' | 'tabs',
  defaultVerseLabel: 'Verse',
  defaultChorusLabel: 'Chorus',
  defaultBridgeLabel: 'Bridge',
  defaultPreChorusLabel: 'Pre-Chorus',
  defaultOutroLabel: 'Outro',
  showStructureLabels: false,
  rhymeHighlighting: false,
  rhymeHighlightColor: '#9D4EDD',
  syllableStressHighlighting: false,
  sectionColorCoding: false,
  currentLineHighlight: true,
  matchingWordHighlight: false,
  showWhitespace: false,
  showLineEndings: false,
  preserveIndentOnNewLine: true,
  trimTrailingWhitespace: true,
  insertFinalNewline: true,
  fontLigatures: false,
  subpixelRendering: true,
};

const rhyme = {
  primaryLanguage: 'en',
  maxResultsPerType: 25,
  maxTotalResults: 150,
  showRhymeTypeLabels: true,
  showConfidenceScores: false,
  showSyllableCount: true,
  showDefinitions: true,
  hideObscureWords: false,
  displayMode: 'grouped' as 'grouped' | 'flat' | 'syllables',
  sortOrder: 'relevance' as 'relevance' | 'frequency' | 'syllables' | 'alphabetical',
  debouncedSearchMs: 300,
  useDatamuseApi: true,
  useCmuDictionary: true,
  cacheResults: true,
  cacheExpiryHours: 24,
};

const lexiloom = {
  showVulgar: false,
};

const metronome = {
  defaultBpm: 120,
  defaultTimeSignatureBeats: 4,
  defaultTimeSignatureUnit: 4,
  defaultSound: 'click' as
    'click' | 'beep' | 'digital' | 'woodblock' | 'cowbell' | 'hihat' | 'rimshot' | 'clave',
  defaultVolume: 0.8,
  defaultSwingPercent: 0,
  defaultCountInBars: 1,
  defaultSubdivisionMode: 'quarter' as 'quarter' | 'eighth' | 'sixteenth' | 'triplet',
  autoStartWithSong: false,
  continueInBackground: false,
  audibleDuringRecording: true,
  visualBeatIndicator: true,
  flashScreenOnBeat: false,
  flashColor: '#9D4EDD',
  hapticFeedback: true,
  hapticOnAccentOnly: false,
  tapTempoTouchCount: 4,
  bpmNudgeStep: 1,
  bpmScrollSensitivity: 1,
};

const silero: SileroTuning = {
  enterThreshold: 0.55,
  exitThreshold: 0.35,
  minSpeechMs: 100,
  minSilenceMs: 700,
  preRollMs: 400,
  postRollMs: 200,
  maxSpeechMs: 15000,
  partialMs: 800,
};

const recording = {
  quality: 'high' as 'low' | 'medium' | 'high' | 'lossless',
  sampleRate: 44100,
  channels: 'mono' as 'mono' | 'stereo',
  noiseSuppression: true,
  echoCancellation: true,
  autoGainControl: true,
  inputGain: 100,
  silenceTrimming: true,
  silenceThresholdDb: -40,
  maxDurationMinutes: 0,
  autoLabel: true,
  autoLabelFormat: '{song}_{date}',
  autoTranscribe: false,
  insertTranscriptionAtCursor: true,
  transcriptionLanguage: 'auto',
  whisperModel: 'auto' as 'auto' | 'tiny' | 'tiny.en' | 'base' | 'base.en' | 'small' | 'medium',
  dictationEngine: 'auto' as 'auto' | 'device' | 'whisper',
  enableVoiceCommands: true,
  vadEngine: 'silero' as 'energy' | 'silero',
  /** A stored tuning replaces this whole and may lack fields; readers fill them from these defaults. */
  silero: silero as Partial<SileroTuning>,
  keepRecordingsAfterSession: true,
  inputDeviceId: '',
  defaultPlaybackSpeed: 1,
  pitchPreservation: true,
  visualizerStyle: 'bars' as 'bars' | 'line' | 'filled' | 'mirror',
};

const sync = {
  autoBackup: true,
  backupFrequency: 'daily' as 'realtime' | 'on-save' | 'hourly' | 'daily' | 'weekly' | 'manual',
  backupProvider: 'local' as 'local' | 'icloud' | 'google-drive' | 'dropbox' | 'onedrive',
  backupLocationPath: '',
  backupRetentionCount: 30,
  syncOnStartup: true,
  syncOnExit: true,
  wifiOnlySync: true,
  conflictResolution: 'newest-wins' as 'prompt' | 'local-wins' | 'remote-wins' | 'newest-wins',
  includeVoiceNotes: true,
  includePreferences: true,
  connectedCloudApp: 'none' as 'none' | 'dropbox' | 'onedrive' | 'icloud' | 'google-drive',
  cloudRelayMode: 'off' as 'off' | 'manual' | 'automatic',
  exportIncludeMetadata: true,
};

const notifications = {
  enabled: true,
  backupCompleteNotification: false,
  autoSaveNotification: false,
  syncErrorNotification: true,
  versionSavedNotification: false,
  dailyWritingReminder: false,
  dailyReminderTime: '09:00',
  weeklyProgressReport: false,
  weeklyReportDay: 'monday' as Weekday,
  songMilestoneNotification: true,
  songMilestoneInterval: 10,
  wordCountMilestone: false,
  wordCountMilestoneInterval: 10000,
  notificationPosition: 'bottom-right' as
    'top-left' | 'top-right' | 'bottom-left' | 'bottom-right' | 'top-center',
  notificationDurationMs: 4000,
  notificationSound: false,
};

const goals = {
  dailyWordCountGoal: 0,
  dailySessionGoal: 0,
  weeklySongGoal: 0,
  weeklyWordCountGoal: 0,
  streakTracking: false,
  streakUnit: 'days' as 'days' | 'sessions',
  showMotivationalMessages: true,
  showProgressBar: true,
  showProgressOnSidebar: false,
  celebrationAnimations: true,
  goalResetDay: 'monday' as 'monday' | 'sunday',
  sessionIdleTimeoutMinutes: 30,
};

const privacy = {
  sessionTimeoutMinutes: 0,
  biometricUnlock: false,
};

const advanced = {
  showVadDebugOverlay: false,
};

const ai = {
  enabled: true,
  inlineSuggestions: false,
  inlineSuggestionDelay: 800,
  prefetchSuggestions: true,
  autoRhymeSuggestions: false,
  preferredTone: 'natural',
  /** The empty text follows the lyrics' language. */
  preferredLanguage: '',
};

const versions = {
  maxVersionsPerSong: 50,
  autoPrune: true,
  minCharDiffForVersion: 25,
  minSecondsBetweenVersions: 60,
};

const skins = {
  activeSkinId: 'vibe-coding',
  customSkins: [] as Skin[],
};

const defaults = {
  schemaVersion: PREFERENCES_SCHEMA_VERSION,
  general,
  appearance,
  editor,
  rhyme,
  lexiloom,
  metronome,
  recording,
  sync,
  notifications,
  goals,
  privacy,
  advanced,
  ai,
  versions,
  skins,
};

export type Preferences = typeof defaults;
export type SectionValues<S extends PreferenceSection> = Preferences[S];

type DeepReadonly<T> = T extends object ? { readonly [K in keyof T]: DeepReadonly<T[K]> } : T;

function deepFreeze<T>(value: T): DeepReadonly<T> {
  if (value && typeof value === 'object') {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value as DeepReadonly<T>;
}

/** Frozen: take `defaultPreferences()` for a document to keep or change. */
export const DEFAULT_PREFERENCES: DeepReadonly<Preferences> = deepFreeze(defaults);

export function defaultPreferences(): Preferences {
  return structuredClone(defaults);
}

export function defaultSection<S extends PreferenceSection>(section: S): Preferences[S] {
  return structuredClone(defaults[section]);
}
