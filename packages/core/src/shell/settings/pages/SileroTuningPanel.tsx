// The Silero detector's eight knobs, folded away under one summary. The panel is handed the stored object as it
// is (it may lack fields) and answers every change with a complete one.
import type { SileroTuning } from '../../../prefs';
import { SettingsRow } from '../rows/SettingsRow';
import { DEFAULT_SILERO, completeSilero, isSileroCustomised, withSileroChange, type SileroKey } from './silero';

export interface SileroTuningPanelProps {
  silero: Partial<SileroTuning>;
  enabled: boolean;
  onChange(silero: SileroTuning): void;
}

interface Knob {
  key: SileroKey;
  label: string;
  min: number;
  max: number;
  step: number;
  format(value: number): string;
  description: string;
}

const twoDecimals = (v: number) => v.toFixed(2);
const ms = (v: number) => `${v} ms`;

const KNOBS: readonly Knob[] = [
  {
    key: 'enterThreshold',
    label: 'Enter threshold',
    min: 0.4,
    max: 0.7,
    step: 0.05,
    format: twoDecimals,
    description: 'P(speech) required to leave idle. Higher = more selective (rejects breath + noise).',
  },
  {
    key: 'exitThreshold',
    label: 'Exit threshold',
    min: 0.25,
    max: 0.5,
    step: 0.05,
    format: twoDecimals,
    description: 'P(speech) below which trailing-silence countdown starts. Must be < Enter.',
  },
  {
    key: 'minSpeechMs',
    label: 'Min speech (ms)',
    min: 50,
    max: 400,
    step: 10,
    format: ms,
    description:
      "Minimum contiguous speech before committing SpeechStart. Lower = faster lock-on to real speech (especially with choppy onsets); higher = more conservative. Tuned default is 100 ms — Silero's own noise rejection handles the false-trigger case that longer values used to guard against.",
  },
  {
    key: 'minSilenceMs',
    label: 'Min silence (ms)',
    min: 200,
    max: 1000,
    step: 10,
    format: ms,
    description:
      "Silence required to commit SpeechEnd. THE end-of-phrase latency dial. Tuned default is 700 ms — streaming-mode Silero can show ~512 ms (16 consecutive 32 ms windows) of sub-threshold P(speech) mid-phrase, so the spec's 200-600 ms range split clean-speech fixtures.",
  },
  {
    key: 'preRollMs',
    label: 'Pre-roll (ms)',
    min: 150,
    max: 500,
    step: 10,
    format: ms,
    description: 'Audio retained before SpeechStart. Catches plosive onsets (/t/, /k/, /p/).',
  },
  {
    key: 'postRollMs',
    label: 'Post-roll (ms)',
    min: 100,
    max: 400,
    step: 10,
    format: ms,
    description: 'Audio retained after SpeechEnd. Captures trailing consonants.',
  },
  {
    key: 'maxSpeechMs',
    label: 'Max speech (ms)',
    min: 8000,
    max: 30000,
    step: 500,
    format: (v) => `${(v / 1000).toFixed(1)} s`,
    description: 'Hard cap on a single segment before force-flush. Prevents runaway inference.',
  },
  {
    key: 'partialMs',
    label: 'Partial cadence (ms)',
    min: 500,
    max: 1500,
    step: 50,
    format: ms,
    description: 'Minimum interval between partial inferences. Lower = more flowing text, more CPU.',
  },
];

export function SileroTuningPanel({ silero, enabled, onChange }: SileroTuningPanelProps) {
  const customised = isSileroCustomised(silero);
  const shown = completeSilero(silero);
  const hint = enabled ? (customised ? 'customised' : 'defaults') : 'Silero engine required';
  return (
    <details className="settings-advanced-tuning">
      <summary className="settings-advanced-tuning-summary">
        Advanced tuning — Silero thresholds <span className="settings-advanced-tuning-hint">{hint}</span>
      </summary>
      <div className="settings-advanced-tuning-body">
        <p className="settings-advanced-tuning-note">
          Dictation boundary tuning. Change one knob at a time and re-dogfood. Ranges come from the design spec
          (§3.2); drift outside them and dictation quality degrades predictably. See{' '}
          <code>docs/dev/desktop-dictation.md</code> for a symptom → knob map.
        </p>
        {KNOBS.map((knob) => (
          <SettingsRow
            key={knob.key}
            label={knob.label}
            description={knob.description}
            indent
            muted={!enabled}
            control={{
              type: 'slider',
              value: shown[knob.key],
              min: knob.min,
              max: knob.max,
              step: knob.step,
              format: knob.format,
              disabled: !enabled,
              onChange: (value) => onChange(withSileroChange(silero, knob.key, value)),
            }}
          />
        ))}
        <div className="settings-advanced-tuning-footer">
          <button
            type="button"
            className="settings-advanced-tuning-reset"
            disabled={!enabled || !customised}
            onClick={() => onChange({ ...DEFAULT_SILERO })}
          >
            Reset to defaults
          </button>
        </div>
      </div>
    </details>
  );
}
