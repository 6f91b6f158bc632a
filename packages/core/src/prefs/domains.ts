// The values each preference may hold. A document comes from outside as often as from this window (a settings
// file, another device through the service, a hand-edited local store), and a value the settings could never
// produce can make the window unreadable (a brightness of 0) or unusable (a sidebar 100,000 pixels wide), so
// every document is checked against these domains when it enters.

import type { PreferenceSection } from './schema';

export type Domain = (value: unknown) => boolean;

const int =
  (min: number, max: number): Domain =>
  (value) =>
    typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;
const num =
  (min: number, max: number): Domain =>
  (value) =>
    typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max;
const oneOf =
  (...values: readonly unknown[]): Domain =>
  (value) =>
    values.includes(value);
const text =
  (min: number, max: number): Domain =>
  (value) =>
    typeof value === 'string' && value.length >= min && value.length <= max;
const bool: Domain = (value) => typeof value === 'boolean';
const colour: Domain = (value) => typeof value === 'string' && /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(value);
const clockTime: Domain = (value) => typeof value === 'string' && /^(?:[01]\d|2[0-3]):[0-5]\d$/.test(value);

/** Texts the tables leave open (a device id, a skin id) still get a bound. */
const OPEN_TEXT = text(0, 1000);

const LANGUAGES = ['en', 'es', 'fr', 'de', 'it', 'pt', 'nl', 'sv', 'pl'];
const TRANSCRIPTION_LANGUAGES = [
  'auto',
  'en',
  'es',
  'fr',
  'de',
  'it',
  'pt',
  'ja',
  'ko',
  'zh',
  'ar',
  'ru',
  'nl',
  'sv',
];
const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];
const CLOUD = ['dropbox', 'onedrive', 'icloud', 'google-drive'];

export const APPEARANCE_DOMAINS: Readonly<Record<string, Domain>> = {
  theme: oneOf('dark', 'light', 'system'),
  accentColor: colour,
  backgroundVariant: oneOf('solid', 'gradient', 'noise', 'mesh'),
  backgroundColor: colour,
  gradientStartColor: colour,
  gradientEndColor: colour,
  gradientAngle: int(0, 360),
  editorFontFamily: text(1, 120),
  editorFontSize: int(10, 40),
  uiFontFamily: text(1, 120),
  uiFontSize: int(11, 24),
  lineHeight: num(1, 3),
  letterSpacing: num(-50, 200),
  uiDensity: oneOf('compact', 'comfortable', 'spacious'),
  sidebarWidth: int(160, 380),
  rightPanelWidth: int(240, 480),
  borderRadiusStyle: oneOf('sharp', 'rounded', 'pill'),
  shadowIntensity: oneOf('none', 'subtle', 'medium', 'strong'),
  glassEffects: bool,
  motionPreference: oneOf('full', 'reduced', 'none'),
  animationSpeed: oneOf('instant', 'fast', 'normal', 'slow'),
  scrollbarStyle: oneOf('auto', 'overlay', 'always', 'hidden'),
  scrollbarThickness: int(4, 16),
  uiSaturation: int(50, 200),
  uiBrightness: int(50, 150),
};

export const SILERO_DOMAINS: Readonly<Record<string, Domain>> = {
  enterThreshold: num(0.4, 0.7),
  exitThreshold: num(0.25, 0.5),
  minSpeechMs: num(50, 400),
  minSilenceMs: num(200, 1000),
  preRollMs: num(150, 500),
  postRollMs: num(100, 400),
  maxSpeechMs: num(8000, 30000),
  partialMs: num(500, 1500),
};

/**
 * One domain per key; `recording.silero` and `skins.customSkins` are checked field by field in normalize.ts.
 * Keys with no domain here are only checked for their JSON type.
 */
export const PREFERENCE_DOMAINS: Readonly<Record<PreferenceSection, Readonly<Record<string, Domain>>>> = {
  general: {
    language: text(2, 10),
    startupBehavior: oneOf('last-song', 'new-song', 'home', 'recent-songs'),
    autoSaveIntervalSeconds: int(5, 600),
    autoSaveIdleSeconds: int(1, 120),
    defaultNewSongTemplate: oneOf('blank', 'verse-chorus', 'haiku', 'sonnet'),
    fileNamingConvention: text(1, 120),
    spellCheckLanguage: oneOf('en-US', 'en-GB', 'es-ES', 'fr-FR', 'de-DE', 'pt-PT', 'pt-BR', 'it-IT'),
    trashRetentionDays: oneOf(7, 30, 90, null),
  },
  appearance: APPEARANCE_DOMAINS,
  editor: {
    cursorStyle: oneOf('beam', 'block', 'underline'),
    cursorColorMode: oneOf('auto', 'accent', 'custom'),
    cursorColor: colour,
    focusModeOpacity: int(20, 80),
    tabWidth: oneOf(2, 4, 8),
    indentStyle: oneOf('spaces', 'tabs'),
    defaultVerseLabel: text(1, 40),
    defaultChorusLabel: text(1, 40),
    defaultBridgeLabel: text(1, 40),
    defaultPreChorusLabel: text(1, 40),
    defaultOutroLabel: text(1, 40),
    rhymeHighlightColor: colour,
  },
  rhyme: {
    primaryLanguage: oneOf(...LANGUAGES),
    maxResultsPerType: int(5, 100),
    maxTotalResults: int(10, 500),
    // The retired "confidence" is still read (as "flat"); only the step to schema 13 rewrites it.
    displayMode: oneOf('grouped', 'flat', 'syllables', 'confidence'),
    sortOrder: oneOf('relevance', 'frequency', 'syllables', 'alphabetical'),
    debouncedSearchMs: int(100, 2000),
    cacheExpiryHours: int(1, 168),
  },
  lexiloom: {},
  metronome: {
    defaultBpm: int(20, 300),
    defaultTimeSignatureBeats: int(1, 15),
    defaultTimeSignatureUnit: oneOf(1, 2, 4, 8, 16),
    defaultSound: oneOf('click', 'beep', 'digital', 'woodblock', 'cowbell', 'hihat', 'rimshot', 'clave'),
    defaultVolume: num(0, 1),
    defaultSwingPercent: num(0, 100),
    defaultCountInBars: oneOf(0, 1, 2),
    defaultSubdivisionMode: oneOf('quarter', 'eighth', 'sixteenth', 'triplet'),
    flashColor: colour,
    tapTempoTouchCount: int(2, 8),
    bpmNudgeStep: oneOf(1, 2, 5, 10),
    bpmScrollSensitivity: num(0.1, 5),
  },
  recording: {
    quality: oneOf('low', 'medium', 'high', 'lossless'),
    sampleRate: oneOf(8000, 22050, 44100, 48000, 96000),
    channels: oneOf('mono', 'stereo'),
    inputGain: int(0, 200),
    silenceThresholdDb: int(-60, -10),
    maxDurationMinutes: int(0, 120),
    autoLabelFormat: text(1, 120),
    transcriptionLanguage: oneOf(...TRANSCRIPTION_LANGUAGES),
    whisperModel: oneOf('auto', 'tiny', 'tiny.en', 'base', 'base.en', 'small', 'medium'),
    dictationEngine: oneOf('auto', 'device', 'whisper'),
    vadEngine: oneOf('energy', 'silero'),
    inputDeviceId: OPEN_TEXT,
    defaultPlaybackSpeed: num(0.25, 4),
    visualizerStyle: oneOf('bars', 'line', 'filled', 'mirror'),
  },
  sync: {
    backupFrequency: oneOf('realtime', 'on-save', 'hourly', 'daily', 'weekly', 'manual'),
    backupProvider: oneOf('local', ...CLOUD),
    backupLocationPath: text(0, 500),
    backupRetentionCount: int(1, 100),
    conflictResolution: oneOf('prompt', 'local-wins', 'remote-wins', 'newest-wins'),
    connectedCloudApp: oneOf('none', ...CLOUD),
    cloudRelayMode: oneOf('off', 'manual', 'automatic'),
  },
  notifications: {
    dailyReminderTime: clockTime,
    weeklyReportDay: oneOf(...WEEKDAYS),
    songMilestoneInterval: int(1, 1000),
    wordCountMilestoneInterval: int(100, 1_000_000),
    notificationPosition: oneOf('top-left', 'top-right', 'bottom-left', 'bottom-right', 'top-center'),
    notificationDurationMs: int(2000, 10000),
  },
  goals: {
    dailyWordCountGoal: int(0, 100_000),
    dailySessionGoal: int(0, 480),
    weeklySongGoal: int(0, 50),
    weeklyWordCountGoal: int(0, 500_000),
    streakUnit: oneOf('days', 'sessions'),
    goalResetDay: oneOf('monday', 'sunday'),
    sessionIdleTimeoutMinutes: int(5, 120),
  },
  privacy: {
    sessionTimeoutMinutes: oneOf(0, 15, 30, 60, 120, 240, 480),
  },
  advanced: {},
  ai: {
    inlineSuggestionDelay: int(300, 2000),
    preferredTone: text(0, 50),
    preferredLanguage: text(0, 10),
  },
  versions: {
    maxVersionsPerSong: int(0, 1000),
    minCharDiffForVersion: int(0, 10_000),
    minSecondsBetweenVersions: int(0, 86_400),
  },
  skins: {
    activeSkinId: text(1, 200),
  },
};

/** At most this many custom skins are kept from a document; the rest are dropped. */
export const MAX_CUSTOM_SKINS = 500;
