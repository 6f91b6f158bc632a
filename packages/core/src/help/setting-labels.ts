// The settings reference's label and description of every preference, by "<section>.<key>".

export interface SettingLabel {
  label: string;
  description: string;
}

export const SETTING_LABELS: Readonly<Record<string, SettingLabel>> = {
  'general.language': {
    label: 'App Language',
    description:
      'Language of the interface, set as the language of the application window. The settings offer English, Spanish, French and German.',
  },
  'general.startupBehavior': {
    label: 'On Launch',
    description:
      'What opens when Versari starts: the song you had open last, a new song, Your Songs, or your recent songs.',
  },
  'general.autoSave': {
    label: 'Auto-save',
    description:
      'Saves your changes automatically while you write, so leaving a song never needs a Save first.',
  },
  'general.autoSaveIntervalSeconds': {
    label: 'Auto-save Interval',
    description:
      'While you keep typing without a pause, the longest time between automatic saves, in seconds (5–600). No desktop control.',
  },
  'general.autoSaveOnIdle': {
    label: 'Save When Idle',
    description:
      'Waits for a pause in typing of Idle Save Delay before an automatic save; when off, auto-save runs 1.5 seconds after the last change.',
  },
  'general.autoSaveIdleSeconds': {
    label: 'Idle Save Delay',
    description: 'Seconds without typing before the idle save runs (1–60 in Settings).',
  },
  'general.defaultNewSongTemplate': {
    label: 'New Song Template',
    description: 'Scaffold a new song starts with: Blank, Verse / Chorus, Haiku or Sonnet.',
  },
  'general.fileNamingConvention': {
    label: 'Export File Name',
    description: 'Template for exported file names. Tokens: {title}, {date}, {bpm}, {key}, {genre}.',
  },
  'general.spellCheck': {
    label: 'Spell Check',
    description: 'Underlines misspelled words in the lyrics editor.',
  },
  'general.spellCheckLanguage': {
    label: 'Spell Check Language',
    description: 'Language the lyrics editor checks spelling in.',
  },
  'general.autoCapitalize': {
    label: 'Auto-capitalize',
    description:
      'Asks the text input to capitalise the first letter of each new line, where the system supports it.',
  },
  'general.confirmBeforeDelete': {
    label: 'Confirm Before Delete',
    description: 'Asks before a song is deleted or moved to Recently Deleted.',
  },
  'general.confirmBeforeDiscard': {
    label: 'Confirm Before Discard',
    description: 'Asks before you leave a song with unsaved changes; when off, unsaved changes are dropped.',
  },
  'general.trashEnabled': {
    label: 'Recently Deleted',
    description: 'Keeps deleted songs and projects in Recently Deleted so they can be restored.',
  },
  'general.trashRetentionDays': {
    label: 'Keep Deleted Items For',
    description:
      'How long items stay in Recently Deleted before they are permanently removed. Shortening this purges older items at the next check.',
  },
  'appearance.theme': {
    label: 'Theme',
    description: 'Dark, light, or follow the colour scheme of your desktop.',
  },
  'appearance.accentColor': {
    label: 'Accent Color',
    description: 'Primary colour of buttons, highlights and active items, as #RRGGBB.',
  },
  'appearance.backgroundVariant': {
    label: 'Background Style',
    description: 'Background of the window: a solid colour, a gradient, a noise texture or a mesh gradient.',
  },
  'appearance.backgroundColor': {
    label: 'Background Color',
    description: 'Background colour used by the solid style, as #RRGGBB.',
  },
  'appearance.gradientStartColor': {
    label: 'Gradient Start Color',
    description: 'First colour of the gradient background, as #RRGGBB.',
  },
  'appearance.gradientEndColor': {
    label: 'Gradient End Color',
    description: 'Second colour of the gradient background, as #RRGGBB.',
  },
  'appearance.gradientAngle': {
    label: 'Gradient Angle',
    description: 'Direction of the gradient background, in degrees (0–360).',
  },
  'appearance.editorFontFamily': {
    label: 'Editor Font',
    description: 'Font of the lyrics editor: system default, monospaced, serif or humanist sans.',
  },
  'appearance.editorFontSize': {
    label: 'Editor Font Size',
    description: 'Size of the lyrics text, in pixels (10–40).',
  },
  'appearance.uiFontFamily': {
    label: 'Interface Font',
    description: 'Font of menus, buttons and panels: system default or monospaced.',
  },
  'appearance.uiFontSize': {
    label: 'Interface Font Size',
    description: 'Size of the interface text, in pixels (11–24).',
  },
  'appearance.lineHeight': {
    label: 'Line Height',
    description: 'Line height of the lyrics editor, as a multiple of the font size (1–3).',
  },
  'appearance.letterSpacing': {
    label: 'Letter Spacing',
    description: 'Extra spacing between characters in the editor (em × 100, e.g. 30 = 0.03em; −50–200).',
  },
  'appearance.uiDensity': {
    label: 'Interface Density',
    description: 'Spacing of the interface: compact, comfortable or spacious.',
  },
  'appearance.sidebarWidth': {
    label: 'Sidebar Width',
    description: 'Width of the left sidebar, in pixels (160–380).',
  },
  'appearance.rightPanelWidth': {
    label: 'Right Panel Width',
    description: 'Width of the tools panel beside the editor, in pixels (240–480).',
  },
  'appearance.borderRadiusStyle': {
    label: 'Corner Style',
    description: 'Shape of corners on buttons, cards and panels: sharp, rounded or pill.',
  },
  'appearance.shadowIntensity': {
    label: 'Shadow Intensity',
    description: 'Strength of the shadows under raised elements: none, subtle, medium or strong.',
  },
  'appearance.glassEffects': {
    label: 'Glass Effects',
    description: 'Blurs what lies behind panels and dialogs; turning it off can make the window faster.',
  },
  'appearance.motionPreference': {
    label: 'Motion Preference',
    description:
      'How much the interface animates: full, reduced (also following your desktop setting) or none.',
  },
  'appearance.animationSpeed': {
    label: 'Animation Speed',
    description: 'Speed of interface animations: instant, fast, normal or slow.',
  },
  'appearance.scrollbarStyle': {
    label: 'Scrollbar Style',
    description: 'When scrollbars show: auto-hide, overlay on hover, always, or hidden.',
  },
  'appearance.scrollbarThickness': {
    label: 'Scrollbar Thickness',
    description: 'Thickness of scrollbars, in pixels (4–16).',
  },
  'appearance.uiSaturation': {
    label: 'Interface Saturation',
    description: 'Colour saturation of the whole interface, in per cent (50–200; 100 is unchanged).',
  },
  'appearance.uiBrightness': {
    label: 'Interface Brightness',
    description: 'Brightness of the whole interface, in per cent (50–150; 100 is unchanged).',
  },
  'editor.wordWrap': {
    label: 'Word Wrap',
    description: 'Wraps long lines at the edge of the editor instead of scrolling sideways.',
  },
  'editor.showLineNumbers': {
    label: 'Line Numbers',
    description: 'Shows line numbers in a gutter on the left of the lyrics.',
  },
  'editor.showWordCount': {
    label: 'Word Count',
    description: 'Shows the number of words under the song title.',
  },
  'editor.showCharacterCount': {
    label: 'Character Count',
    description: 'Shows the number of characters under the song title.',
  },
  'editor.showSyllableCount': {
    label: 'Syllable Count',
    description: 'Shows the estimated number of syllables under the song title.',
  },
  'editor.showLineCount': {
    label: 'Line Count',
    description: 'Shows the number of lines under the song title.',
  },
  'editor.showReadingTime': {
    label: 'Reading Time',
    description: 'Shows how long the lyrics take to read aloud, estimated from the word count.',
  },
  'editor.cursorStyle': {
    label: 'Cursor Style',
    description:
      "Shape of the caret in the lyrics editor: beam, block or underline. This build's web engine cannot draw the other shapes yet, so here the caret stays a beam.",
  },
  'editor.cursorBlink': {
    label: 'Cursor Blink',
    description:
      "Makes the caret blink. This build's web engine blinks it as the system's own setting says instead.",
  },
  'editor.cursorColorMode': {
    label: 'Cursor Color',
    description:
      'Caret colour: automatic (highest contrast with the editor background), the accent colour, or Custom Cursor Color.',
  },
  'editor.cursorColor': {
    label: 'Custom Cursor Color',
    description: 'Caret color as #RRGGBB. Applied only when Cursor Color is set to Custom.',
  },
  'editor.typewriterMode': {
    label: 'Typewriter Mode',
    description: 'Keeps the line with the caret in the vertical centre of the editor while you type.',
  },
  'editor.focusMode': {
    label: 'Focus Mode',
    description: 'Dims every stanza (block of lines between empty lines) except the one with the caret.',
  },
  'editor.focusModeOpacity': {
    label: 'Focus Dim Level',
    description: 'Opacity of the dimmed stanzas in focus mode, in per cent (20–80).',
  },
  'editor.tabWidth': {
    label: 'Tab Width',
    description: 'Width of an indent, in spaces: 2, 4 or 8.',
  },
  'editor.indentStyle': {
    label: 'Indent Style',
    description: 'Whether Tab inserts spaces or a tab character.',
  },
  'editor.defaultVerseLabel': {
    label: 'Verse Label',
    description: 'Word that makes a section header a verse, as in [Verse 2] (1–40 characters).',
  },
  'editor.defaultChorusLabel': {
    label: 'Chorus Label',
    description: 'Word that makes a section header a chorus (1–40 characters).',
  },
  'editor.defaultBridgeLabel': {
    label: 'Bridge Label',
    description: 'Word that makes a section header a bridge (1–40 characters).',
  },
  'editor.defaultPreChorusLabel': {
    label: 'Pre-Chorus Label',
    description: 'Word that makes a section header a pre-chorus (1–40 characters).',
  },
  'editor.defaultOutroLabel': {
    label: 'Outro Label',
    description: 'Word that makes a section header an outro (1–40 characters).',
  },
  'editor.showStructureLabels': {
    label: 'Structure Labels',
    description:
      'Puts a short mark for each section header in the line-number gutter, such as V2 for [Verse 2].',
  },
  'editor.rhymeHighlighting': {
    label: 'Rhyme Highlighting',
    description:
      'Colours words that rhyme with each other in the lyrics; the rhyme data comes from the service.',
  },
  'editor.rhymeHighlightColor': {
    label: 'Rhyme Highlight Color',
    description: 'Base colour of rhyme highlights, as #RRGGBB.',
  },
  'editor.syllableStressHighlighting': {
    label: 'Syllable Stress',
    description: 'Marks the stressed syllables of each word; the stress data comes from the service.',
  },
  'editor.sectionColorCoding': {
    label: 'Section Color Coding',
    description: 'Tints verse, chorus and bridge sections in different colours.',
  },
  'editor.currentLineHighlight': {
    label: 'Current Line Highlight',
    description: 'Highlights the line the caret is on.',
  },
  'editor.matchingWordHighlight': {
    label: 'Highlight Matching Words',
    description: 'Highlights every occurrence of the word you have selected.',
  },
  'editor.showWhitespace': {
    label: 'Show Whitespace',
    description: 'Shows spaces and tabs as faint marks.',
  },
  'editor.showLineEndings': {
    label: 'Show Line Endings',
    description: 'Shows a mark at the end of each line.',
  },
  'editor.preserveIndentOnNewLine': {
    label: 'Preserve Indent on New Line',
    description: 'Starts a new line with the indent of the line before. No settings control; on by default.',
  },
  'editor.trimTrailingWhitespace': {
    label: 'Trim Trailing Whitespace',
    description: 'Removes spaces at the ends of lines when the song is saved.',
  },
  'editor.insertFinalNewline': {
    label: 'Insert Final Newline',
    description: 'Ends the lyrics with a line break when the song is saved.',
  },
  'editor.fontLigatures': {
    label: 'Font Ligatures',
    description: 'Lets the editor font join letter pairs such as "fi" into ligatures.',
  },
  'editor.subpixelRendering': {
    label: 'Subpixel Text Rendering',
    description: 'Subpixel smoothing of the editor text. No settings control.',
  },
  'rhyme.primaryLanguage': {
    label: 'Rhyme Language',
    description:
      'Language of rhyme look-ups. Stored and synchronised; the rhyme dictionary answers in English.',
  },
  'rhyme.maxResultsPerType': {
    label: 'Results Per Type',
    description: 'Most results shown per rhyme type in the Rhyme Dictionary (5–100).',
  },
  'rhyme.maxTotalResults': {
    label: 'Maximum Total Results',
    description: 'Most results in one rhyme search altogether (10–500).',
  },
  'rhyme.showRhymeTypeLabels': {
    label: 'Rhyme Type Labels',
    description: 'Shows a header over each group of rhymes, such as perfect or near rhymes.',
  },
  'rhyme.showConfidenceScores': {
    label: 'Confidence Scores',
    description: 'Shows how closely each result rhymes, as a score.',
  },
  'rhyme.showSyllableCount': {
    label: 'Syllable Count',
    description: 'Shows the syllable count of each result.',
  },
  'rhyme.showDefinitions': {
    label: 'Show Definitions',
    description: 'Shows a short definition and part of speech under each result.',
  },
  'rhyme.hideObscureWords': {
    label: 'Hide Obscure Words',
    description: 'Hides uncommon words from the results by default.',
  },
  'rhyme.displayMode': {
    label: 'Group Results By',
    description: 'Groups results by rhyme type, by syllable count, or not at all.',
  },
  'rhyme.sortOrder': {
    label: 'Sort Order',
    description: 'Order of results within a group: relevance, frequency, syllables or alphabetical.',
  },
  'rhyme.debouncedSearchMs': {
    label: 'Search Debounce',
    description:
      'Pause after you stop typing before the Rhyme Dictionary searches, in milliseconds (100–2000).',
  },
  'rhyme.useDatamuseApi': {
    label: 'Use Datamuse API',
    description: 'Allows an online word service as a fallback source of rhymes where the service offers one.',
  },
  'rhyme.useCmuDictionary': {
    label: 'Use CMU Dictionary',
    description: 'Uses the CMU pronouncing dictionary to find rhymes.',
  },
  'rhyme.cacheResults': {
    label: 'Cache Results',
    description: 'Keeps recent rhyme results so that repeated searches answer at once.',
  },
  'rhyme.cacheExpiryHours': {
    label: 'Cache Expiry',
    description: 'How long cached rhyme results are kept, in hours (1–168).',
  },
  'lexiloom.showVulgar': {
    label: 'Show Vulgar Slang',
    description: 'Includes explicit and offensive terms in the Slang tab.',
  },
  'metronome.defaultBpm': {
    label: 'Default Tempo',
    description: "Tempo a new song's metronome starts at, in beats per minute (20–300).",
  },
  'metronome.defaultTimeSignatureBeats': {
    label: 'Beats Per Bar',
    description: 'Beats per bar for new songs (the top number of the time signature).',
  },
  'metronome.defaultTimeSignatureUnit': {
    label: 'Beat Note Value',
    description: 'Note value of one beat for new songs (the bottom number: 1, 2, 4, 8 or 16).',
  },
  'metronome.defaultSound': {
    label: 'Click Sound',
    description: 'Sound of the click: click, beep, digital, woodblock, cowbell, hi-hat, rimshot or clave.',
  },
  'metronome.defaultVolume': {
    label: 'Click Volume',
    description: 'Volume of the click, from 0 (silent) to 1 (full).',
  },
  'metronome.defaultSwingPercent': {
    label: 'Swing',
    description:
      'How far every second eighth note is delayed, in per cent (0–100; 0 is straight, 100 a triplet feel). Heard with the eighth subdivision.',
  },
  'metronome.defaultCountInBars': {
    label: 'Count-in',
    description: 'Bars counted in before playing starts: none, 1 or 2.',
  },
  'metronome.defaultSubdivisionMode': {
    label: 'Subdivision',
    description: 'Clicks per beat: quarter, eighth, sixteenth notes or triplets.',
  },
  'metronome.autoStartWithSong': {
    label: 'Auto-start With Song',
    description: 'Starts playing when you open a song whose metronome is switched on.',
  },
  'metronome.continueInBackground': {
    label: 'Continue in Background',
    description: 'Keeps the metronome playing while the window is hidden or minimised.',
  },
  'metronome.audibleDuringRecording': {
    label: 'Audible During Recording',
    description: 'Keeps the click audible while you record.',
  },
  'metronome.visualBeatIndicator': {
    label: 'Visual Beat Indicator',
    description: 'Shows a light that pulses on each beat.',
  },
  'metronome.flashScreenOnBeat': {
    label: 'Flash Screen on Beat',
    description: 'Flashes the window briefly on each beat.',
  },
  'metronome.flashColor': {
    label: 'Flash Color',
    description: 'Colour of the beat flash, as #RRGGBB.',
  },
  'metronome.hapticFeedback': {
    label: 'Haptic Feedback',
    description: 'Vibrates on each beat on devices that can vibrate; computers ignore it.',
  },
  'metronome.hapticOnAccentOnly': {
    label: 'Accent Beat Only',
    description: 'Limits vibration to the first beat of each bar.',
  },
  'metronome.tapTempoTouchCount': {
    label: 'Tap Tempo Taps',
    description: 'Taps needed before tap tempo sets a tempo (2–8).',
  },
  'metronome.bpmNudgeStep': {
    label: 'Tempo Step',
    description:
      'Beats per minute added or taken away by the step buttons and the scroll wheel: 1, 2, 5 or 10.',
  },
  'metronome.bpmScrollSensitivity': {
    label: 'Scroll Sensitivity',
    description: 'Multiplier for scrolling over the tempo display (0.1–5).',
  },
  'recording.quality': {
    label: 'Recording Quality',
    description: 'Bit rate preset of recordings: low, medium, high or lossless.',
  },
  'recording.sampleRate': {
    label: 'Sample Rate',
    description: 'Sample rate asked of the microphone, in hertz (22 050 to 96 000).',
  },
  'recording.channels': {
    label: 'Channels',
    description: 'Records in mono or stereo.',
  },
  'recording.noiseSuppression': {
    label: 'Noise Suppression',
    description: 'Asks the system to reduce background noise while recording.',
  },
  'recording.echoCancellation': {
    label: 'Echo Cancellation',
    description: 'Asks the system to cancel echo from your speakers while recording.',
  },
  'recording.autoGainControl': {
    label: 'Auto Gain Control',
    description: 'Lets the system adjust the microphone level automatically.',
  },
  'recording.inputGain': {
    label: 'Input Gain',
    description: 'Gain applied to the microphone signal, in per cent (0–200; 100 is unchanged).',
  },
  'recording.silenceTrimming': {
    label: 'Silence Trimming',
    description: 'Cuts silence from the start and end of a recording when it stops.',
  },
  'recording.silenceThresholdDb': {
    label: 'Silence Threshold',
    description: 'Level below which sound counts as silence for trimming, in decibels (−60 to −10).',
  },
  'recording.maxDurationMinutes': {
    label: 'Max Duration',
    description: 'Stops a recording automatically after this many minutes (0–120; 0 never stops).',
  },
  'recording.autoLabel': {
    label: 'Auto-label Recordings',
    description: 'Names new recordings from Label Format.',
  },
  'recording.autoLabelFormat': {
    label: 'Label Format',
    description: 'Template for auto-generated recording names. Tokens: {song}, {date}, {count}, {time}.',
  },
  'recording.autoTranscribe': {
    label: 'Auto-transcribe',
    description: 'Transcribes a recording into text when it stops, using a downloaded speech model.',
  },
  'recording.insertTranscriptionAtCursor': {
    label: 'Insert at Cursor',
    description: 'Puts that transcription into the lyrics at the caret.',
  },
  'recording.transcriptionLanguage': {
    label: 'Transcription Language',
    description: 'Language spoken in recordings and dictation, or automatic detection.',
  },
  'recording.whisperModel': {
    label: 'Whisper Model',
    description: 'Speech model used to transcribe recordings; Auto takes the best one downloaded.',
  },
  'recording.dictationEngine': {
    label: 'Dictation Engine',
    description:
      'Dictation engine of the mobile app. The desktop app always dictates with its own speech models.',
  },
  'recording.enableVoiceCommands': {
    label: 'Voice Commands',
    description: 'Turns spoken commands such as "new line" or "scratch that" into edits while dictating.',
  },
  'recording.vadEngine': {
    label: 'Voice Detection',
    description: 'How dictation tells speech from silence: a simple energy detector or the Silero model.',
  },
  'recording.silero': {
    label: 'Silero Tuning',
    description:
      'Tuning of the Silero speech detector: thresholds and timings in milliseconds. Change only when dictation cuts you off or waits too long.',
  },
  'recording.keepRecordingsAfterSession': {
    label: 'Keep Recordings After Session',
    description:
      'Retain recordings between sessions; turn off to delete your recordings on this computer when you sign out or the app closes.',
  },
  'recording.inputDeviceId': {
    label: 'Microphone',
    description: 'Microphone to record and dictate from; empty uses the system default input.',
  },
  'recording.defaultPlaybackSpeed': {
    label: 'Playback Speed',
    description: 'Speed recordings play back at (0.25–4; 1 is normal).',
  },
  'recording.pitchPreservation': {
    label: 'Pitch Preservation',
    description: 'Keeps the pitch of a recording when it plays faster or slower.',
  },
  'recording.visualizerStyle': {
    label: 'Visualizer Style',
    description: 'Look of the level display while recording: bars, line, filled or mirror.',
  },
  'sync.autoBackup': {
    label: 'Auto-backup',
    description: 'Backs up your songs on the schedule of Backup Frequency.',
  },
  'sync.backupFrequency': {
    label: 'Backup Frequency',
    description: 'When backups run: real-time, on every save, hourly, daily, weekly, or only by hand.',
  },
  'sync.backupProvider': {
    label: 'Backup Provider',
    description:
      'Destination chosen for backups: Local folder, Dropbox, OneDrive, Google Drive or iCloud Drive.',
  },
  'sync.backupLocationPath': {
    label: 'Backup Folder',
    description:
      'Backup folder: an absolute path for Local folder, or a folder inside the provider (up to 500 characters).',
  },
  'sync.backupRetentionCount': {
    label: 'Backups to Keep',
    description: 'Backup snapshots kept per song (1–100); the service removes older ones.',
  },
  'sync.syncOnStartup': {
    label: 'Sync on Startup',
    description: 'Brings your preferences up to date with the service at start. No settings control.',
  },
  'sync.syncOnExit': {
    label: 'Sync on Exit',
    description: 'Sends preference changes to the service when the app closes. No settings control.',
  },
  'sync.wifiOnlySync': {
    label: 'Wi-Fi Only Sync',
    description: 'Mobile setting: sync only on Wi-Fi. The desktop app ignores it.',
  },
  'sync.conflictResolution': {
    label: 'Conflict Resolution',
    description: 'How the service settles two edits of the same song. No settings control.',
  },
  'sync.includeVoiceNotes': {
    label: 'Include Voice Notes',
    description: "Puts a song's recordings into its exported song file.",
  },
  'sync.includePreferences': {
    label: 'Sync Preferences',
    description: 'Synchronises these preferences with your account.',
  },
  'sync.connectedCloudApp': {
    label: 'Connected Cloud App',
    description: 'A companion cloud service for sharing; the service uses it.',
  },
  'sync.cloudRelayMode': {
    label: 'Cloud Relay Mode',
    description: 'Copies successful backups to the companion cloud service: off, by hand or automatically.',
  },
  'sync.exportIncludeMetadata': {
    label: 'Include Metadata in Exports',
    description: 'Puts tempo, key and genre into exported song files.',
  },
  'notifications.enabled': {
    label: 'Enable Notifications',
    description: 'Master switch for every notice Versari shows in its window.',
  },
  'notifications.backupCompleteNotification': {
    label: 'Backup Complete Notification',
    description: 'Shows a notice when a backup has finished.',
  },
  'notifications.autoSaveNotification': {
    label: 'Auto-save Notification',
    description: 'Shows a notice each time a song is saved automatically.',
  },
  'notifications.syncErrorNotification': {
    label: 'Sync Error Notification',
    description: 'Shows a notice when songs or settings could not be synchronised.',
  },
  'notifications.versionSavedNotification': {
    label: 'Version Saved Notification',
    description: 'Shows a notice when a new version of a song is recorded.',
  },
  'notifications.dailyWritingReminder': {
    label: 'Daily Writing Reminder',
    description: 'Reminds you to write once a day at Daily Reminder Time.',
  },
  'notifications.dailyReminderTime': {
    label: 'Daily Reminder Time',
    description: 'Time of the daily reminder, as HH:MM in 24-hour time.',
  },
  'notifications.weeklyProgressReport': {
    label: 'Weekly Progress Report',
    description: "Shows a summary of your week's writing on Weekly Report Day.",
  },
  'notifications.weeklyReportDay': {
    label: 'Weekly Report Day',
    description: 'Day of the week the progress report appears.',
  },
  'notifications.songMilestoneNotification': {
    label: 'Song Milestone Notification',
    description: 'Celebrates every so many songs you create.',
  },
  'notifications.songMilestoneInterval': {
    label: 'Song Milestone Interval',
    description: 'Songs between song milestones (1–100 in Settings).',
  },
  'notifications.wordCountMilestone': {
    label: 'Word Count Milestone Notification',
    description: 'Celebrates every so many words you write.',
  },
  'notifications.wordCountMilestoneInterval': {
    label: 'Word Count Milestone Interval',
    description: 'Words between word milestones (1000–100000 in Settings).',
  },
  'notifications.notificationPosition': {
    label: 'Notification Position',
    description: 'Corner or edge of the window where notices appear.',
  },
  'notifications.notificationDurationMs': {
    label: 'Notification Duration',
    description: 'How long a notification stays on screen, in milliseconds (2000–10000).',
  },
  'notifications.notificationSound': {
    label: 'Notification Sound',
    description: 'Plays a short tone with each notice.',
  },
  'goals.dailyWordCountGoal': {
    label: 'Daily Word Goal',
    description: 'Words to write each day; 0 turns the goal off.',
  },
  'goals.dailySessionGoal': {
    label: 'Daily Session Goal',
    description: 'Minutes of writing each day (0–240 in Settings); 0 turns the goal off.',
  },
  'goals.weeklySongGoal': {
    label: 'Weekly Song Goal',
    description: 'Songs to create each week (0–20 in Settings); 0 turns the goal off.',
  },
  'goals.weeklyWordCountGoal': {
    label: 'Weekly Word Goal',
    description: 'Words to write each week (0–50000 in Settings); 0 turns the goal off.',
  },
  'goals.streakTracking': {
    label: 'Streak Tracking',
    description: 'Counts how many days (or sessions) in a row you have written.',
  },
  'goals.streakUnit': {
    label: 'Streak Unit',
    description: 'What a streak counts: calendar days or writing sessions.',
  },
  'goals.showMotivationalMessages': {
    label: 'Motivational Messages',
    description: 'Shows an encouraging message when you reach a goal.',
  },
  'goals.showProgressBar': {
    label: 'Progress Bar',
    description: 'Shows progress bars in the goals widget.',
  },
  'goals.showProgressOnSidebar': {
    label: 'Sidebar Progress',
    description: 'Shows your goal progress in the sidebar.',
  },
  'goals.celebrationAnimations': {
    label: 'Celebration Animations',
    description: 'Plays a short animation when you reach a goal.',
  },
  'goals.goalResetDay': {
    label: 'Week Starts On',
    description: 'Day the goal week starts: Monday or Sunday.',
  },
  'goals.sessionIdleTimeoutMinutes': {
    label: 'Session Idle Timeout',
    description: 'Minutes without writing that end a writing session (5–120).',
  },
  'privacy.sessionTimeoutMinutes': {
    label: 'Auto-lock Timeout',
    description: 'Minutes of inactivity before the session locks; 0 never locks.',
  },
  'privacy.biometricUnlock': {
    label: 'Biometric Unlock',
    description: 'Unlocks the mobile app with a fingerprint or face. Not used on the desktop.',
  },
  'advanced.showVadDebugOverlay': {
    label: 'VAD Debug Overlay',
    description:
      'Shows a live readout of the speech detector over the editor while you dictate (Silero detector only).',
  },
  'ai.enabled': {
    label: 'Enable AI Assist',
    description: 'Master switch for every AI Assist feature; they also need a service that offers AI.',
  },
  'ai.inlineSuggestions': {
    label: 'Inline Suggestions',
    description: 'Tab at the end of a line offers up to three AI continuations.',
  },
  'ai.inlineSuggestionDelay': {
    label: 'Suggestion Delay',
    description: 'Pause after typing before suggestions are fetched ahead, in milliseconds (300–2000).',
  },
  'ai.prefetchSuggestions': {
    label: 'Prefetch Suggestions',
    description: 'Fetches suggestions during a typing pause so that Tab shows them at once.',
  },
  'ai.autoRhymeSuggestions': {
    label: 'AI Rhyme Suggestions',
    description: 'Adds AI results to the Rhyme Dictionary.',
  },
  'ai.preferredTone': {
    label: 'Preferred Tone',
    description: 'Tone AI Assist writes in, such as natural, poetic, raw or playful.',
  },
  'ai.preferredLanguage': {
    label: 'Preferred Language',
    description: 'Language AI Assist answers in; empty follows the language of your lyrics.',
  },
  'versions.maxVersionsPerSong': {
    label: 'Versions Per Song',
    description: 'Most versions to keep per song; 0 keeps them all.',
  },
  'versions.autoPrune': {
    label: 'Auto-prune Versions',
    description: 'Deletes the oldest versions when a save goes over the limit.',
  },
  'versions.minCharDiffForVersion': {
    label: 'Minimum Change for a Version',
    description:
      'Characters that must change before a save records a new version (0–500; 0 turns the check off).',
  },
  'versions.minSecondsBetweenVersions': {
    label: 'Minimum Time Between Versions',
    description: 'Seconds that must pass between two recorded versions (0–600; 0 turns the check off).',
  },
  'skins.activeSkinId': {
    label: 'Active Skin',
    description: 'The skin applied to the interface.',
  },
  'skins.customSkins': {
    label: 'Custom Skins',
    description: 'Skins you saved, duplicated or imported.',
  },
};
