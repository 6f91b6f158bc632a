// Every preference with the platforms whose settings screens have a control for it, and where it is read.
// Never shown: the help centre shows the labels and descriptions of setting-labels.ts beside the defaults.

export type SettingPlatform = 'web' | 'desktop' | 'mobile';

export interface SettingsCatalogueEntry {
  category: string;
  field: string;
  /** Platforms whose settings screens have a control for it; empty when none has. */
  ui: readonly SettingPlatform[];
  consumers: string;
  status: 'wired';
  note?: string;
  consumptionPattern?: string;
}

type EntryNotes = Omit<SettingsCatalogueEntry, 'category' | 'field'>;

const W = 'web';
const D = 'desktop';
const M = 'mobile';

const general: Record<string, EntryNotes> = {
  language: { ui: [W, D, M], consumers: 'desktop/web/src/App.tsx', status: 'wired' },
  startupBehavior: { ui: [W, D, M], consumers: 'desktop/web/src/frame/use-start-up.ts', status: 'wired' },
  autoSave: {
    ui: [W, D, M],
    consumers: 'core/src/editor/Editor.tsx, desktop/web/src/App.tsx',
    status: 'wired',
  },
  autoSaveIntervalSeconds: { ui: [M], consumers: 'core/src/editor/editor-text.ts', status: 'wired' },
  autoSaveOnIdle: { ui: [W, D], consumers: 'core/src/editor/editor-text.ts', status: 'wired' },
  autoSaveIdleSeconds: { ui: [W, D], consumers: 'core/src/editor/editor-text.ts', status: 'wired' },
  defaultNewSongTemplate: { ui: [W, D], consumers: 'desktop/web/src/App.tsx', status: 'wired' },
  fileNamingConvention: { ui: [W, D], consumers: 'core/src/io/song-file/export.ts', status: 'wired' },
  spellCheck: {
    ui: [W, D, M],
    consumers: 'core/src/editor/Editor.tsx, desktop/web/src/App.tsx',
    status: 'wired',
  },
  spellCheckLanguage: {
    ui: [W, D],
    consumers: 'core/src/editor/Editor.tsx, desktop/web/src/App.tsx',
    status: 'wired',
  },
  autoCapitalize: { ui: [W], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  confirmBeforeDelete: {
    ui: [W, D],
    consumers: 'desktop/web/src/App.tsx, desktop/web/src/frame/recorder-slots.tsx',
    status: 'wired',
  },
  confirmBeforeDiscard: { ui: [W, D], consumers: 'desktop/web/src/App.tsx', status: 'wired' },
  trashEnabled: {
    ui: [W, D, M],
    consumers: 'core/src/projects/ProjectWorkspace.tsx, desktop/web/src/App.tsx, service/src/db/settings.ts',
    status: 'wired',
  },
  trashRetentionDays: { ui: [W, D, M], consumers: 'service/src/db/settings.ts', status: 'wired' },
};

const appearance: Record<string, EntryNotes> = {
  theme: {
    ui: [W, D, M],
    consumers:
      'core/src/editor/Editor.tsx, core/src/shell/skins/built-in.ts, core/src/shell/skins/parse-skin-file.ts',
    status: 'wired',
  },
  accentColor: {
    ui: [W, D, M],
    consumers:
      'core/src/shell/skins/SkinsPage.tsx, core/src/shell/skins/built-in.ts, core/src/shell/skins/parse-skin-file.ts',
    status: 'wired',
  },
  backgroundVariant: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/palette.ts',
    status: 'wired',
  },
  backgroundColor: {
    ui: [W, D],
    consumers:
      'core/src/shell/skins/built-in.ts, core/src/shell/skins/parse-skin-file.ts, core/src/shell/theme/palette.ts',
    status: 'wired',
  },
  gradientStartColor: {
    ui: [W, D],
    consumers:
      'core/src/shell/skins/built-in.ts, core/src/shell/skins/parse-skin-file.ts, core/src/shell/theme/palette.ts',
    status: 'wired',
  },
  gradientEndColor: {
    ui: [W, D],
    consumers:
      'core/src/shell/skins/built-in.ts, core/src/shell/skins/parse-skin-file.ts, core/src/shell/theme/palette.ts',
    status: 'wired',
  },
  gradientAngle: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/palette.ts',
    status: 'wired',
  },
  editorFontFamily: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  editorFontSize: {
    ui: [W, D, M],
    consumers:
      'core/src/editor/Editor.tsx, core/src/editor/overlay/EditorOverlay.tsx, core/src/shell/skins/built-in.ts',
    status: 'wired',
  },
  uiFontFamily: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  uiFontSize: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  lineHeight: {
    ui: [W, D, M],
    consumers:
      'core/src/editor/Editor.tsx, core/src/editor/overlay/EditorOverlay.tsx, core/src/shell/skins/built-in.ts',
    status: 'wired',
  },
  letterSpacing: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  uiDensity: { ui: [W, D, M], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  sidebarWidth: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  rightPanelWidth: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  borderRadiusStyle: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  shadowIntensity: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  glassEffects: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  motionPreference: { ui: [W, D, M], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  animationSpeed: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  scrollbarStyle: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  scrollbarThickness: {
    ui: [W, D],
    consumers: 'core/src/shell/skins/built-in.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  uiSaturation: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  uiBrightness: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
};

const editor: Record<string, EntryNotes> = {
  wordWrap: {
    ui: [W, D],
    consumers:
      'core/src/editor/Editor.tsx, core/src/editor/overlay/EditorOverlay.tsx, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  showLineNumbers: { ui: [W, D], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  showWordCount: { ui: [W, D, M], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  showCharacterCount: { ui: [W, D], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  showSyllableCount: { ui: [W, D, M], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  showLineCount: { ui: [W, D], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  showReadingTime: { ui: [W, D, M], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  cursorStyle: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  cursorBlink: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  cursorColorMode: { ui: [W, D, M], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  cursorColor: { ui: [W, D, M], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  typewriterMode: { ui: [W, D], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  focusMode: { ui: [W, D], consumers: 'core/src/editor/overlay/decorations.ts', status: 'wired' },
  focusModeOpacity: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  tabWidth: {
    ui: [W, D],
    consumers:
      'core/src/editor/Editor.tsx, core/src/editor/editor-text.ts, core/src/editor/overlay/EditorOverlay.tsx',
    status: 'wired',
  },
  indentStyle: { ui: [W, D], consumers: 'core/src/editor/editor-text.ts', status: 'wired' },
  defaultVerseLabel: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/EditorOverlay.tsx, core/src/editor/sections.ts',
    status: 'wired',
  },
  defaultChorusLabel: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/EditorOverlay.tsx, core/src/editor/sections.ts',
    status: 'wired',
  },
  defaultBridgeLabel: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/EditorOverlay.tsx, core/src/editor/sections.ts',
    status: 'wired',
  },
  defaultPreChorusLabel: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/EditorOverlay.tsx, core/src/editor/sections.ts',
    status: 'wired',
  },
  defaultOutroLabel: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/EditorOverlay.tsx, core/src/editor/sections.ts',
    status: 'wired',
  },
  showStructureLabels: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/LineNumberGutter.tsx',
    status: 'wired',
  },
  rhymeHighlighting: {
    ui: [W, D],
    consumers:
      'core/src/editor/Editor.tsx, core/src/editor/overlay/decorations.ts, core/src/editor/overlay/use-highlight-data.ts',
    status: 'wired',
  },
  rhymeHighlightColor: {
    ui: [D],
    consumers: 'core/src/editor/overlay/decorations.ts, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  syllableStressHighlighting: {
    ui: [D],
    consumers:
      'core/src/editor/Editor.tsx, core/src/editor/overlay/decorations.ts, core/src/editor/overlay/use-highlight-data.ts',
    status: 'wired',
  },
  sectionColorCoding: {
    ui: [W, D],
    consumers: 'core/src/editor/overlay/EditorOverlay.tsx, core/src/editor/overlay/decorations.ts',
    status: 'wired',
  },
  currentLineHighlight: {
    ui: [W, D],
    consumers: 'core/src/editor/Editor.tsx, core/src/shell/theme/css-vars.ts',
    status: 'wired',
  },
  matchingWordHighlight: { ui: [W, D], consumers: 'core/src/editor/overlay/decorations.ts', status: 'wired' },
  showWhitespace: { ui: [W, D], consumers: 'core/src/editor/overlay/decorations.ts', status: 'wired' },
  showLineEndings: { ui: [W, D], consumers: 'core/src/editor/overlay/decorations.ts', status: 'wired' },
  preserveIndentOnNewLine: { ui: [], consumers: 'core/src/editor/Editor.tsx', status: 'wired' },
  trimTrailingWhitespace: { ui: [W, D], consumers: 'core/src/editor/editor-text.ts', status: 'wired' },
  insertFinalNewline: { ui: [W, D], consumers: 'core/src/editor/editor-text.ts', status: 'wired' },
  fontLigatures: { ui: [W, D], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
  subpixelRendering: { ui: [], consumers: 'core/src/shell/theme/css-vars.ts', status: 'wired' },
};

const rhyme: Record<string, EntryNotes> = {
  primaryLanguage: {
    ui: [W, D, M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  maxResultsPerType: { ui: [W, D, M], consumers: 'core/src/words/rhyme-panel-model.ts', status: 'wired' },
  maxTotalResults: { ui: [W, D], consumers: 'core/src/words/rhyme-panel-model.ts', status: 'wired' },
  showRhymeTypeLabels: { ui: [W, D, M], consumers: 'core/src/words/RhymePanel.tsx', status: 'wired' },
  showConfidenceScores: { ui: [W, D], consumers: 'core/src/words/RhymePanel.tsx', status: 'wired' },
  showSyllableCount: {
    ui: [W, D, M],
    consumers: 'core/src/editor/Editor.tsx, core/src/words/RhymePanel.tsx',
    status: 'wired',
  },
  showDefinitions: {
    ui: [W, D],
    consumers:
      'core/src/words/RhymePanel.tsx, core/src/words/RhymeResultRow.tsx, core/src/words/RhymeSection.tsx',
    status: 'wired',
  },
  hideObscureWords: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, core/src/words/sections.ts',
    status: 'wired',
  },
  displayMode: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, core/src/words/sections.ts',
    status: 'wired',
  },
  sortOrder: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, core/src/words/sections.ts',
    status: 'wired',
  },
  debouncedSearchMs: { ui: [W, D], consumers: 'core/src/words/RhymePanel.tsx', status: 'wired' },
  useDatamuseApi: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, service/src/bench/words.ts, service/src/routers/rhyme.ts',
    status: 'wired',
  },
  useCmuDictionary: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, service/src/bench/words.ts, service/src/routers/rhyme.ts',
    status: 'wired',
  },
  cacheResults: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, core/src/words/use-word-lookup.ts, service/src/bench/words.ts',
    status: 'wired',
  },
  cacheExpiryHours: {
    ui: [W, D],
    consumers: 'core/src/words/RhymePanel.tsx, core/src/words/use-word-lookup.ts, service/src/bench/words.ts',
    status: 'wired',
  },
};

const lexiloom: Record<string, EntryNotes> = {
  showVulgar: {
    ui: [W, D],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
};

const metronome: Record<string, EntryNotes> = {
  defaultBpm: { ui: [W, D, M], consumers: 'core/src/audio/metronome-settings.ts', status: 'wired' },
  defaultTimeSignatureBeats: {
    ui: [W, D],
    consumers: 'core/src/audio/metronome-settings.ts',
    status: 'wired',
  },
  defaultTimeSignatureUnit: {
    ui: [W, D],
    consumers: 'core/src/audio/metronome-settings.ts',
    status: 'wired',
  },
  defaultSound: { ui: [W, D, M], consumers: 'core/src/audio/metronome-settings.ts', status: 'wired' },
  defaultVolume: { ui: [W, D, M], consumers: 'core/src/audio/metronome-settings.ts', status: 'wired' },
  defaultSwingPercent: { ui: [W, D], consumers: 'core/src/audio/metronome-settings.ts', status: 'wired' },
  defaultCountInBars: { ui: [W, D], consumers: 'core/src/audio/metronome-settings.ts', status: 'wired' },
  defaultSubdivisionMode: { ui: [W, D], consumers: 'core/src/audio/metronome-settings.ts', status: 'wired' },
  autoStartWithSong: { ui: [W, D], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  continueInBackground: { ui: [W, D], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  audibleDuringRecording: {
    ui: [W, D, M],
    consumers:
      'core/src/audio/MetronomePanel.tsx, core/src/audio/metronome-engine.ts, core/src/audio/metronome-settings.ts',
    status: 'wired',
  },
  visualBeatIndicator: { ui: [W, D, M], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  flashScreenOnBeat: { ui: [W, D], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  flashColor: { ui: [W, D], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  hapticFeedback: { ui: [W, D, M], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  hapticOnAccentOnly: { ui: [W, D, M], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  tapTempoTouchCount: { ui: [W, D, M], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  bpmNudgeStep: { ui: [W, D], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
  bpmScrollSensitivity: { ui: [W, D], consumers: 'core/src/audio/MetronomePanel.tsx', status: 'wired' },
};

const recording: Record<string, EntryNotes> = {
  quality: { ui: [W, D, M], consumers: 'core/src/audio/recording-functions.ts', status: 'wired' },
  sampleRate: {
    ui: [W, D],
    consumers:
      'core/src/audio/Recorder.tsx, core/src/audio/media-capture.ts, core/src/audio/recording-functions.ts',
    status: 'wired',
  },
  channels: {
    ui: [W, D, M],
    consumers:
      'core/src/audio/Recorder.tsx, core/src/audio/media-capture.ts, core/src/audio/recording-functions.ts',
    status: 'wired',
  },
  noiseSuppression: { ui: [W, D, M], consumers: 'core/src/audio/recording-functions.ts', status: 'wired' },
  echoCancellation: { ui: [W, D, M], consumers: 'core/src/audio/recording-functions.ts', status: 'wired' },
  autoGainControl: { ui: [W, D], consumers: 'core/src/audio/recording-functions.ts', status: 'wired' },
  inputGain: { ui: [W, D], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
  silenceTrimming: { ui: [W, D], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
  silenceThresholdDb: { ui: [W, D], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
  maxDurationMinutes: { ui: [W, D], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
  autoLabel: {
    ui: [W, D],
    consumers: 'core/src/audio/MiniRecorder.tsx, core/src/audio/Recorder.tsx',
    status: 'wired',
  },
  autoLabelFormat: {
    ui: [W, D],
    consumers: 'core/src/audio/MiniRecorder.tsx, core/src/audio/Recorder.tsx',
    status: 'wired',
  },
  autoTranscribe: {
    ui: [W, D, M],
    consumers:
      'core/src/audio/MiniRecorder.tsx, core/src/audio/Recorder.tsx, desktop/web/src/frame/recorder-slots.tsx',
    status: 'wired',
  },
  insertTranscriptionAtCursor: {
    ui: [W, D],
    consumers: 'core/src/audio/MiniRecorder.tsx, desktop/web/src/frame/recorder-slots.tsx',
    status: 'wired',
  },
  transcriptionLanguage: {
    ui: [W, D, M],
    consumers: 'core/src/editor/use-editor-dictation.ts',
    status: 'wired',
  },
  whisperModel: { ui: [W, D, M], consumers: 'core/src/editor/use-editor-dictation.ts', status: 'wired' },
  dictationEngine: {
    ui: [M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  enableVoiceCommands: {
    ui: [W, D, M],
    consumers: 'core/src/editor/use-editor-dictation.ts',
    status: 'wired',
  },
  vadEngine: { ui: [W, D], consumers: 'core/src/editor/use-editor-dictation.ts', status: 'wired' },
  silero: { ui: [W, D], consumers: 'core/src/editor/use-editor-dictation.ts', status: 'wired' },
  keepRecordingsAfterSession: {
    ui: [D],
    consumers:
      'core/src/audio/use-purge-recordings-on-close.ts, core/src/sync/sign-out.ts, desktop/web/src/App.tsx',
    status: 'wired',
  },
  inputDeviceId: { ui: [W, D], consumers: 'core/src/audio/recording-functions.ts', status: 'wired' },
  defaultPlaybackSpeed: { ui: [W, D, M], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
  pitchPreservation: { ui: [W, D, M], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
  visualizerStyle: { ui: [W, D], consumers: 'core/src/audio/Recorder.tsx', status: 'wired' },
};

const sync: Record<string, EntryNotes> = {
  autoBackup: {
    ui: [W, D, M],
    consumers: 'core/src/sync/autoBackupRules.ts, desktop/web/src/App.tsx',
    status: 'wired',
  },
  backupFrequency: { ui: [W, D, M], consumers: 'core/src/sync/autoBackupRules.ts', status: 'wired' },
  backupProvider: { ui: [W, D, M], consumers: 'core/src/sync/autoBackupRules.ts', status: 'wired' },
  backupLocationPath: { ui: [W, D, M], consumers: 'core/src/sync/autoBackupRules.ts', status: 'wired' },
  backupRetentionCount: { ui: [D], consumers: 'service/src/db/settings.ts', status: 'wired' },
  syncOnStartup: { ui: [], consumers: 'core/src/sync/prefsSyncEngine.ts', status: 'wired' },
  syncOnExit: { ui: [], consumers: 'core/src/sync/prefsSyncEngine.ts', status: 'wired' },
  wifiOnlySync: {
    ui: [M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  conflictResolution: {
    ui: [],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  includeVoiceNotes: { ui: [W, D], consumers: 'core/src/io/song-file/export.ts', status: 'wired' },
  includePreferences: {
    ui: [D],
    consumers: 'core/src/sync/adoption.ts, core/src/sync/prefsSyncEngine.ts',
    status: 'wired',
  },
  connectedCloudApp: {
    ui: [D, M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  cloudRelayMode: {
    ui: [D, M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  exportIncludeMetadata: { ui: [W, D], consumers: 'core/src/io/song-file/export.ts', status: 'wired' },
};

const notifications: Record<string, EntryNotes> = {
  enabled: {
    ui: [W, D, M],
    consumers: 'core/src/shell/goals/prefs.ts, core/src/shell/toasts/notify.ts',
    status: 'wired',
  },
  backupCompleteNotification: { ui: [W, D], consumers: 'core/src/shell/toasts/notify.ts', status: 'wired' },
  autoSaveNotification: { ui: [W, D], consumers: 'core/src/shell/toasts/notify.ts', status: 'wired' },
  syncErrorNotification: { ui: [W, D], consumers: 'core/src/shell/toasts/notify.ts', status: 'wired' },
  versionSavedNotification: { ui: [W, D], consumers: 'core/src/shell/toasts/notify.ts', status: 'wired' },
  dailyWritingReminder: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  dailyReminderTime: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  weeklyProgressReport: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  weeklyReportDay: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  songMilestoneNotification: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  songMilestoneInterval: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  wordCountMilestone: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  wordCountMilestoneInterval: { ui: [W, D, M], consumers: 'core/src/shell/goals/prefs.ts', status: 'wired' },
  notificationPosition: {
    ui: [W, D],
    consumers: 'core/src/shell/toasts/ToastHost.tsx, core/src/shell/toasts/notify.ts',
    status: 'wired',
  },
  notificationDurationMs: {
    ui: [W, D],
    consumers: 'core/src/shell/toasts/ToastHost.tsx, core/src/shell/toasts/notify.ts',
    status: 'wired',
  },
  notificationSound: {
    ui: [W, D],
    consumers: 'core/src/shell/toasts/ToastHost.tsx, core/src/shell/toasts/notify.ts',
    status: 'wired',
  },
};

const goals: Record<string, EntryNotes> = {
  dailyWordCountGoal: {
    ui: [W, D, M],
    consumers:
      'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts, core/src/shell/goals/tracker.ts',
    status: 'wired',
  },
  dailySessionGoal: {
    ui: [W, D, M],
    consumers:
      'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts, core/src/shell/goals/tracker.ts',
    status: 'wired',
  },
  weeklySongGoal: {
    ui: [W, D, M],
    consumers:
      'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts, core/src/shell/goals/tracker.ts',
    status: 'wired',
  },
  weeklyWordCountGoal: {
    ui: [W, D],
    consumers:
      'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts, core/src/shell/goals/tracker.ts',
    status: 'wired',
  },
  streakTracking: {
    ui: [W, D, M],
    consumers: 'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts',
    status: 'wired',
  },
  streakUnit: {
    ui: [W, D],
    consumers: 'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts',
    status: 'wired',
  },
  showMotivationalMessages: {
    ui: [W, D, M],
    consumers: 'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts',
    status: 'wired',
  },
  showProgressBar: {
    ui: [W, D],
    consumers: 'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts',
    status: 'wired',
  },
  showProgressOnSidebar: {
    ui: [W, D],
    consumers: 'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts',
    status: 'wired',
  },
  celebrationAnimations: {
    ui: [W, D],
    consumers: 'core/src/shell/goals/GoalsWidget.tsx, core/src/shell/goals/prefs.ts',
    status: 'wired',
  },
  goalResetDay: {
    ui: [W, D],
    consumers: 'core/src/shell/goals/prefs.ts, core/src/shell/goals/tracker.ts',
    status: 'wired',
  },
  sessionIdleTimeoutMinutes: {
    ui: [W, D],
    consumers: 'core/src/shell/goals/prefs.ts, desktop/web/src/frame/use-save-handler.ts',
    status: 'wired',
  },
};

const privacy: Record<string, EntryNotes> = {
  sessionTimeoutMinutes: { ui: [D, M], consumers: 'desktop/web/src/App.tsx', status: 'wired' },
  biometricUnlock: {
    ui: [M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
};

const advanced: Record<string, EntryNotes> = {
  showVadDebugOverlay: { ui: [W, D], consumers: 'core/src/editor/use-editor-dictation.ts', status: 'wired' },
};

const ai: Record<string, EntryNotes> = {
  enabled: {
    ui: [W, D, M],
    consumers:
      'core/src/audio/MetronomePanel.tsx, core/src/audio/metronome-settings.ts, core/src/audio/use-dictation.ts',
    status: 'wired',
  },
  inlineSuggestions: {
    ui: [W, D],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  inlineSuggestionDelay: {
    ui: [W, D],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  prefetchSuggestions: {
    ui: [W, D],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  autoRhymeSuggestions: { ui: [W, D], consumers: 'core/src/words/RhymePanel.tsx', status: 'wired' },
  preferredTone: {
    ui: [W, D, M],
    consumers: '',
    status: 'wired',
    note: 'Stored and synchronised; no reader in the desktop page yet.',
  },
  preferredLanguage: {
    ui: [W, D, M],
    consumers: 'core/src/words/RhymePanel.tsx, service/src/ai/prompts.ts, service/src/routers/ai.ts',
    status: 'wired',
  },
};

const versions: Record<string, EntryNotes> = {
  maxVersionsPerSong: {
    ui: [W, D],
    consumers: 'service/src/db/settings.ts, service/src/db/songs.ts',
    status: 'wired',
  },
  autoPrune: {
    ui: [W, D],
    consumers: 'service/src/db/settings.ts, service/src/db/songs.ts',
    status: 'wired',
  },
  minCharDiffForVersion: {
    ui: [W, D],
    consumers: 'service/src/db/settings.ts, service/src/db/songs.ts',
    status: 'wired',
  },
  minSecondsBetweenVersions: {
    ui: [W, D],
    consumers: 'service/src/db/settings.ts, service/src/db/songs.ts',
    status: 'wired',
  },
};

const skins: Record<string, EntryNotes> = {
  activeSkinId: { ui: [W, D], consumers: 'core/src/shell/skins/SkinProvider.tsx', status: 'wired' },
  customSkins: { ui: [W, D], consumers: 'core/src/shell/skins/SkinProvider.tsx', status: 'wired' },
};

const SECTIONS = {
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

export const SETTINGS_CATALOGUE: readonly SettingsCatalogueEntry[] = Object.entries(SECTIONS).flatMap(
  ([category, entries]) => Object.entries(entries).map(([field, notes]) => ({ category, field, ...notes })),
);
