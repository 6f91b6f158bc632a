import type { SectionValues } from '../../../prefs';
import { DISCONNECTED_MICROPHONE, type MicrophoneEntry } from './microphones';
import type { ChoiceOption, RowSpec } from './row-table';

type Recording = SectionValues<'recording'>;

export const LOADING_DEVICES = 'Loading devices…';

/**
 * "System Default", then each microphone; a stored id that is no longer listed stays stored and shows as one
 * more option that cannot be chosen again (while the list is still loading, it is not known to be gone).
 */
export function microphoneOptions(
  microphones: readonly MicrophoneEntry[],
  storedId: string,
  loading = false,
): ChoiceOption[] {
  const options: ChoiceOption[] = [{ value: '', label: 'System Default' }];
  for (const microphone of microphones) {
    options.push({
      value: microphone.deviceId,
      label: microphone.isDefault ? `${microphone.label} (default)` : microphone.label,
    });
  }
  if (storedId !== '' && !microphones.some((microphone) => microphone.deviceId === storedId)) {
    options.push({ value: storedId, label: loading ? LOADING_DEVICES : DISCONNECTED_MICROPHONE, disabled: true });
  }
  return options;
}

/** The rows down to the detector choice; the Silero tuning follows them. */
export function inputRows(
  microphones: readonly MicrophoneEntry[],
  loading: boolean,
  storedId: string,
): RowSpec<Recording>[] {
  return [
    { header: 'Input Device' },
    {
      type: 'select',
      label: 'Microphone',
      key: 'inputDeviceId',
      description: loading ? LOADING_DEVICES : undefined,
      options: microphoneOptions(microphones, storedId, loading),
    },
    { header: 'Capture Quality' },
    {
      type: 'select',
      label: 'Quality Preset',
      key: 'quality',
      options: [
        { value: 'low', label: 'Low (saves space)' },
        { value: 'medium', label: 'Medium' },
        { value: 'high', label: 'High (recommended)' },
        { value: 'lossless', label: 'Lossless (largest)' },
      ],
    },
    {
      type: 'select',
      label: 'Sample Rate',
      key: 'sampleRate',
      options: [
        { value: 22050, label: '22 050 Hz' },
        { value: 44100, label: '44 100 Hz (CD quality)' },
        { value: 48000, label: '48 000 Hz (broadcast)' },
        { value: 96000, label: '96 000 Hz (pro)' },
      ],
    },
    {
      type: 'select',
      label: 'Channels',
      key: 'channels',
      options: [
        { value: 'mono', label: 'Mono' },
        { value: 'stereo', label: 'Stereo' },
      ],
    },
    { header: 'Input Processing' },
    { type: 'toggle', label: 'Noise Suppression', key: 'noiseSuppression' },
    { type: 'toggle', label: 'Echo Cancellation', key: 'echoCancellation' },
    { type: 'toggle', label: 'Auto Gain Control', key: 'autoGainControl' },
    {
      type: 'slider',
      label: 'Input Gain',
      key: 'inputGain',
      description: '100 = unity; captured into the recording',
      min: 0,
      max: 200,
      step: 5,
      format: (v) => `${v}%`,
    },
    {
      type: 'slider',
      label: 'Max Duration',
      key: 'maxDurationMinutes',
      description: 'Auto-stop after this many minutes (0 = unlimited)',
      min: 0,
      max: 120,
      step: 5,
      format: (v) => (v === 0 ? 'Unlimited' : `${v} min`),
    },
    {
      type: 'toggle',
      label: 'Auto-label Recordings',
      key: 'autoLabel',
      description: 'Name new recordings from the format below',
    },
    {
      type: 'text',
      label: 'Label Format',
      key: 'autoLabelFormat',
      description: 'Tokens: {song} {date} {time} {count}',
      placeholder: '{song}_{date}',
      indent: true,
      muted: (p) => !p.autoLabel,
    },
    { header: 'Silence' },
    { type: 'toggle', label: 'Trim Silence', key: 'silenceTrimming' },
    {
      type: 'slider',
      label: 'Silence Threshold',
      key: 'silenceThresholdDb',
      min: -60,
      max: -10,
      step: 1,
      format: (v) => `${v} dB`,
      indent: true,
      muted: (p) => !p.silenceTrimming,
    },
    { header: 'Transcription' },
    {
      type: 'toggle',
      label: 'Auto-transcribe',
      key: 'autoTranscribe',
      description: 'Transcribe automatically after recording stops',
    },
    {
      type: 'toggle',
      label: 'Insert at Cursor',
      key: 'insertTranscriptionAtCursor',
      description: 'Automatically insert transcription into the lyric editor at the cursor position',
      indent: true,
      muted: (p) => !p.autoTranscribe,
    },
    {
      type: 'select',
      label: 'Transcription Language',
      key: 'transcriptionLanguage',
      indent: true,
      muted: (p) => !p.autoTranscribe,
      options: [
        { value: 'auto', label: 'Auto-detect' },
        { value: 'en', label: 'English' },
        { value: 'es', label: 'Spanish' },
        { value: 'fr', label: 'French' },
        { value: 'de', label: 'German' },
        { value: 'ja', label: 'Japanese' },
        { value: 'ko', label: 'Korean' },
        { value: 'zh', label: 'Chinese' },
      ],
    },
    {
      type: 'toggle',
      label: 'Voice Commands',
      key: 'enableVoiceCommands',
      description: "Convert spoken commands like 'new line' and 'period' to their text equivalents",
    },
    { header: 'Realtime Dictation' },
    {
      type: 'select',
      label: 'VAD Engine',
      key: 'vadEngine',
      description:
        'Voice-activity detector gating realtime transcription. Silero is the default neural engine with tighter boundaries and lower latency; Energy is the safe built-in fallback that needs no extra model file.',
      options: [
        { value: 'energy', label: 'Energy (safe fallback)' },
        { value: 'silero', label: 'Silero (tighter boundaries, lower latency)' },
      ],
    },
  ];
}

/** The rows between the Silero tuning and the hardware row. */
export const SESSION_ROWS: readonly RowSpec<Recording>[] = [
  { header: 'Session' },
  {
    type: 'toggle',
    label: 'Keep Recordings After Session',
    key: 'keepRecordingsAfterSession',
    description:
      "When disabled, your recordings are deleted from this computer when you sign out or close the app; other accounts' recordings are kept",
  },
  { header: 'Playback' },
  {
    type: 'slider',
    label: 'Default Playback Speed',
    key: 'defaultPlaybackSpeed',
    min: 0.25,
    max: 4,
    step: 0.25,
    format: (v) => `${v}×`,
  },
  {
    type: 'toggle',
    label: 'Pitch Preservation',
    key: 'pitchPreservation',
    description: 'Preserve pitch when changing speed',
  },
  {
    type: 'select',
    label: 'Waveform Style',
    key: 'visualizerStyle',
    options: [
      { value: 'bars', label: 'Bars' },
      { value: 'line', label: 'Line' },
      { value: 'filled', label: 'Filled' },
      { value: 'mirror', label: 'Mirror' },
    ],
  },
  { header: 'Hardware Acceleration' },
];

/** The rows after the hardware row; the model manager's row follows them. */
export const OFFLINE_ROWS: readonly RowSpec<Recording>[] = [
  { header: 'Offline Transcription' },
  {
    type: 'select',
    label: 'Whisper Model',
    key: 'whisperModel',
    description:
      'Applies to batch transcription (recordings and auto-transcribe). Realtime dictation always uses Tiny English for latency. Falls back to the best downloaded model when the selected one is missing.',
    options: [
      { value: 'auto', label: 'Auto (best downloaded)' },
      { value: 'tiny.en', label: 'Tiny (English)' },
      { value: 'tiny', label: 'Tiny (Multilingual)' },
      { value: 'base.en', label: 'Base (English)' },
      { value: 'base', label: 'Base (Multilingual)' },
      { value: 'small', label: 'Small (English)' },
      { value: 'medium', label: 'Medium (Multilingual)' },
    ],
  },
];

export const MODELS_ROW_DESCRIPTION =
  'Download a model to transcribe recordings entirely on-device — no API key or internet required.';
