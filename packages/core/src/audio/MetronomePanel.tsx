// The metronome control: compact above the lyrics, expanded in the recorder. It owns one engine and one sound
// output for its life and edits a working copy of the song's settings.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type Ref,
} from 'react';

import { usePreferences } from '../prefs';
import { rangeFillStyle } from '../shell/theme/range-fill';
import {
  MetronomeEngine,
  type MetronomeConfig,
  type MetronomeState,
  type MetronomeTick,
} from './metronome-engine';
import {
  metronomePrefsToSettings,
  parseMetronomeSettings,
  type MetronomeSettings,
} from './metronome-settings';
import {
  METRONOME_SOUNDS,
  TIME_SIGNATURES,
  defaultAccentPattern,
  findSound,
  tempoMarking,
} from './metronome-tables';
import { TapTempo } from './tap-tempo';
import { WebAudioSink, type MetronomeAudioOutput } from './web-audio-sink';
import './metronome-panel.css';

/** Makes the panel's sound output; the page's Web Audio by default, a recording fake in tests. */
export const MetronomeOutputContext = createContext<() => MetronomeAudioOutput>(() => new WebAudioSink());

/** What the recorder asks of its metronome before a take. */
export interface MetronomeHandle {
  /** Whether a take would wait for a count-in now: one is set and the metronome is on and not yet sounding. */
  countsIn(): boolean;
  /**
   * Starts the metronome when its count-in is set, so the count-in's end starts the take; false when there is no
   * count-in to wait for (none set, the metronome off or already sounding, or no audio to count on).
   */
  startCountIn(): Promise<boolean>;
}

export interface MetronomePanelProps {
  /** The song's stored block; one that is absent or invalid is seeded from the preferences instead. */
  settings?: Record<string, unknown> | null;
  onSettingsChange?: (settings: MetronomeSettings) => void;
  onCountInComplete?: () => void;
  compact?: boolean;
  autoStartKey?: string | null;
  handle?: Ref<MetronomeHandle>;
}

const MIN_BPM = 20;
const MAX_BPM = 300;
const SAMPLES_BASE = '/sounds';
const FLASH_MS = 120;
const HIGHLIGHT_MAX_MS = 200;
const VIBRATE_MS = 20;

const SUBDIVISIONS: { value: MetronomeSettings['subdivisionMode']; label: string }[] = [
  { value: 'quarter', label: 'Quarter' },
  { value: 'eighth', label: 'Eighth' },
  { value: 'sixteenth', label: 'Sixteenth' },
  { value: 'triplet', label: 'Triplet' },
];
const COUNT_INS: { value: MetronomeSettings['countInBars']; label: string }[] = [
  { value: 0, label: 'Off' },
  { value: 1, label: '1 Bar' },
  { value: 2, label: '2 Bars' },
];

const clampBpm = (bpm: number) => Math.min(MAX_BPM, Math.max(MIN_BPM, bpm));

function engineConfig(settings: MetronomeSettings): Partial<MetronomeConfig> {
  const key = `${settings.timeSignatureBeats}/${settings.timeSignatureUnit}`;
  const signature = TIME_SIGNATURES.find((s) => s.key === key);
  return {
    bpm: settings.bpm,
    timeSignature: signature
      ? { beats: signature.beats, subdivision: signature.subdivision }
      : { beats: settings.timeSignatureBeats, subdivision: settings.timeSignatureUnit },
    subdivisionMode: settings.subdivisionMode,
    soundId: settings.soundId,
    volume: settings.volume,
    swingPercent: settings.swingPercent,
    audibleDuringRecording: settings.audibleDuringRecording,
    countInBars: settings.countInBars,
    accentPattern: { pattern: [...settings.accentPattern] },
  };
}

/** WebKitGTK offers no vibration; where there is none, haptics are skipped. */
function vibrate(ms: number): void {
  const nav = globalThis.navigator as (Navigator & { vibrate?: (ms: number) => boolean }) | undefined;
  if (typeof nav?.vibrate === 'function') nav.vibrate(ms);
}

export function MetronomePanel({
  settings: stored,
  onSettingsChange,
  onCountInComplete,
  compact = false,
  autoStartKey,
  handle,
}: MetronomePanelProps) {
  const prefs = usePreferences().preferences.metronome;
  const seed = () => parseMetronomeSettings(stored) ?? metronomePrefsToSettings(prefs);

  const [settings, setSettings] = useState<MetronomeSettings>(seed);
  const [bpmText, setBpmText] = useState(() => String(settings.bpm));
  // A new block from the song replaces the working copy.
  const [storedSeen, setStoredSeen] = useState(stored);
  if (stored !== storedSeen) {
    const next = seed();
    setStoredSeen(stored);
    setSettings(next);
    setBpmText(String(next.bpm));
  }

  const [expanded, setExpanded] = useState(!compact);
  const [engineState, setEngineState] = useState<MetronomeState>('stopped');
  const [activeBeat, setActiveBeat] = useState(-1);
  const [inCountIn, setInCountIn] = useState(false);
  const [countInNumber, setCountInNumber] = useState(0);
  const [editingBpm, setEditingBpm] = useState(false);
  const [flashOn, setFlashOn] = useState(false);

  const createOutput = useContext(MetronomeOutputContext);
  const [{ engine, output }] = useState(() => {
    const made = { engine: new MetronomeEngine(), output: createOutput() };
    made.engine.setAudioSink(made.output);
    return made;
  });
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const latest = { prefs, settings, onSettingsChange, onCountInComplete };
  const current = useRef(latest);
  useLayoutEffect(() => {
    current.current = latest;
  });

  // A start that was waiting for the audio when the panel went must not begin a metronome nobody can stop.
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    engine.setAudioSink(output);
    output.loadSamples(SAMPLES_BASE).catch(() => undefined);
    return () => {
      mounted.current = false;
      engine.stop();
      output.close();
      if (highlightTimer.current) clearTimeout(highlightTimer.current);
      if (flashTimer.current) clearTimeout(flashTimer.current);
    };
  }, [engine, output]);

  useEffect(() => {
    engine.setVisualCallback((tick: MetronomeTick) => {
      const { prefs: p } = current.current;
      setActiveBeat(tick.beatIndex);
      setInCountIn(tick.isCountIn);
      if (tick.isCountIn) setCountInNumber(tick.beatIndex + 1);
      if (highlightTimer.current) clearTimeout(highlightTimer.current);
      highlightTimer.current = setTimeout(
        () => setActiveBeat(-1),
        Math.min(HIGHLIGHT_MAX_MS, engine.getSecondsPerBeat() * 500),
      );
      if (p.flashScreenOnBeat) {
        setFlashOn(true);
        if (flashTimer.current) clearTimeout(flashTimer.current);
        flashTimer.current = setTimeout(() => setFlashOn(false), FLASH_MS);
      }
      if (p.hapticFeedback && (!p.hapticOnAccentOnly || tick.accentLevel === 2)) vibrate(VIBRATE_MS);
    });
    engine.setOnStateChange((state) => {
      setEngineState(state);
      if (state === 'stopped') {
        setActiveBeat(-1);
        setInCountIn(false);
        setCountInNumber(0);
      }
    });
    engine.setOnCountInComplete(() => {
      setInCountIn(false);
      setCountInNumber(0);
      onCountInComplete?.();
    });
  }, [engine, onCountInComplete]);

  useEffect(() => {
    engine.updateConfig(engineConfig(settings));
  }, [engine, settings]);

  const change = useCallback(
    (patch: Partial<MetronomeSettings>) => {
      const next = { ...current.current.settings, ...patch };
      current.current = { ...current.current, settings: next };
      setSettings(next);
      // Switching off silences a running metronome; nothing on screen could stop it otherwise.
      if (patch.enabled === false) engine.stop();
      current.current.onSettingsChange?.(next);
    },
    [engine],
  );

  const togglePlay = async () => {
    if (engine.getState() !== 'stopped') {
      engine.stop();
      return;
    }
    try {
      await output.ensureContext();
      if (mounted.current) engine.start();
    } catch (error) {
      if (mounted.current) console.error('The metronome could not start', error);
    }
  };

  useImperativeHandle(
    handle,
    () => ({
      countsIn() {
        const { settings: s } = current.current;
        return s.enabled && s.countInBars > 0 && engine.getState() !== 'playing';
      },
      async startCountIn() {
        const { settings: s } = current.current;
        if (!s.enabled || s.countInBars === 0) return false;
        if (engine.getState() === 'counting-in') return true;
        if (engine.getState() !== 'stopped') return false;
        try {
          await output.ensureContext();
        } catch (error) {
          console.error('The metronome could not start', error);
          return false;
        }
        if (!mounted.current || engine.getState() !== 'stopped') return false;
        engine.start();
        return true;
      },
    }),
    [engine, output],
  );

  // Once per new key, and only when the platform lets the audio run without a gesture.
  const lastKey = useRef<string | null>(null);
  useEffect(() => {
    if (!autoStartKey) {
      lastKey.current = null;
      return;
    }
    if (autoStartKey === lastKey.current) return;
    lastKey.current = autoStartKey;
    if (!current.current.prefs.autoStartWithSong || engine.getState() !== 'stopped') return;
    output
      .ensureContext()
      .then((context) => {
        if (mounted.current && context.state === 'running' && engine.getState() === 'stopped') engine.start();
      })
      .catch(() => undefined);
  }, [autoStartKey, engine, output]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.hidden && !current.current.prefs.continueInBackground) engine.stop();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [engine]);

  const tapTempo = useMemo(
    () => new TapTempo({ minTaps: prefs.tapTempoTouchCount }),
    [prefs.tapTempoTouchCount],
  );
  const setBpm = (bpm: number) => {
    change({ bpm });
    setBpmText(String(bpm));
  };
  const onTap = () => {
    const bpm = tapTempo.tap(performance.now());
    if (bpm !== null) setBpm(bpm);
  };
  const step = prefs.bpmNudgeStep;
  const nudge = (by: number) => setBpm(clampBpm(current.current.settings.bpm + by));

  const finishEditing = () => {
    setEditingBpm(false);
    const typed = Number.parseInt(bpmText, 10);
    if (typed >= MIN_BPM && typed <= MAX_BPM) setBpm(typed);
    else setBpmText(String(current.current.settings.bpm));
  };

  // React's wheel listener is passive; the page must not scroll while the tempo changes.
  const [display, setDisplay] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!display) return undefined;
    const onWheel = (event: WheelEvent) => {
      // A sideways scroll is not a tempo change.
      if (event.deltaY === 0) return;
      event.preventDefault();
      const { prefs: p, settings: s } = current.current;
      const by = Math.max(1, Math.round(p.bpmNudgeStep * p.bpmScrollSensitivity));
      const bpm = clampBpm(s.bpm + (event.deltaY < 0 ? by : -by));
      change({ bpm });
      setBpmText(String(bpm));
    };
    display.addEventListener('wheel', onWheel, { passive: false });
    return () => display.removeEventListener('wheel', onWheel);
  }, [display, change]);

  const ids = useId();
  const running = engineState !== 'stopped';
  const signatureKey = `${settings.timeSignatureBeats}/${settings.timeSignatureUnit}`;
  const knownSignature = TIME_SIGNATURES.some((s) => s.key === signatureKey);
  const soundLabel = findSound(settings.soundId)?.label ?? settings.soundId;
  const marking = tempoMarking(settings.bpm);
  const showBody = expanded && settings.enabled;

  return (
    <div className={expanded ? 'metronome-panel' : 'metronome-panel compact'}>
      {prefs.flashScreenOnBeat && (
        <div
          className={flashOn ? 'flash-overlay flash-overlay-active' : 'flash-overlay'}
          style={{ backgroundColor: prefs.flashColor }}
          aria-hidden="true"
        />
      )}
      <div className="metronome-header">
        <button
          type="button"
          className={settings.enabled ? 'metronome-toggle on' : 'metronome-toggle off'}
          title={settings.enabled ? 'Disable metronome' : 'Enable metronome'}
          aria-pressed={settings.enabled}
          onClick={() => change({ enabled: !settings.enabled })}
        />
        <span className="metronome-title">Metronome</span>
        {!expanded && settings.enabled && (
          <span className="metronome-summary">
            {settings.bpm} BPM · {signatureKey} · {soundLabel}
          </span>
        )}
        {settings.enabled && (
          <button
            type="button"
            className={running ? 'metronome-play-btn playing' : 'metronome-play-btn'}
            title={running ? 'Stop' : 'Start'}
            aria-label={running ? 'Stop' : 'Start'}
            onClick={() => void togglePlay()}
          >
            {running ? '■' : '▶'}
          </button>
        )}
        <button
          type="button"
          className="metronome-expand-btn"
          title={expanded ? 'Collapse' : 'Expand'}
          aria-label={expanded ? 'Collapse' : 'Expand'}
          aria-expanded={expanded}
          onClick={() => setExpanded((e) => !e)}
        >
          {expanded ? '▴' : '▾'}
        </button>
      </div>
      {expanded && !settings.enabled && (
        <p className="metronome-off-note">
          The metronome is off. Switch it on to set its tempo, sound and count-in.
        </p>
      )}
      {showBody && (
        <div className="metronome-body">
          {prefs.visualBeatIndicator && (
            <div className="beat-indicator" aria-hidden="true">
              {Array.from({ length: settings.timeSignatureBeats }, (_, i) => {
                const level = settings.accentPattern[i] ?? 1;
                const classes = ['beat-dot'];
                if (i === 0) classes.push('downbeat');
                if (i === activeBeat) classes.push(inCountIn ? 'count-in-active' : 'active');
                if (level === 2) classes.push('accented');
                if (level === 0) classes.push('muted');
                return <span key={i} className={classes.join(' ')} />;
              })}
            </div>
          )}
          {inCountIn && countInNumber > 0 && (
            <div key={countInNumber} className="count-in-display">
              {countInNumber}
            </div>
          )}
          <div className="bpm-control">
            <button
              type="button"
              className="bpm-step-btn"
              title={`Decrease BPM (-${step})`}
              aria-label={`Decrease BPM (-${step})`}
              onClick={() => nudge(-step)}
            >
              −
            </button>
            <div className="bpm-display" title="Scroll to nudge BPM" ref={setDisplay}>
              {editingBpm ? (
                <input
                  className="bpm-input"
                  type="text"
                  inputMode="numeric"
                  maxLength={3}
                  autoFocus
                  aria-label="Tempo in BPM"
                  value={bpmText}
                  onChange={(event) => setBpmText(event.target.value.replace(/[^0-9]/g, '').slice(0, 3))}
                  onBlur={finishEditing}
                  onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
                    if (event.key === 'Enter') finishEditing();
                  }}
                />
              ) : (
                <button
                  type="button"
                  className="bpm-edit-button"
                  aria-label={`Tempo ${settings.bpm} BPM. Activate to type an exact value.`}
                  onClick={() => {
                    setBpmText(String(settings.bpm));
                    setEditingBpm(true);
                  }}
                >
                  {settings.bpm}
                </button>
              )}
              <span className="bpm-unit">BPM</span>
              {marking && <span className="bpm-marking">{marking}</span>}
            </div>
            <button
              type="button"
              className="bpm-step-btn"
              title={`Increase BPM (+${step})`}
              aria-label={`Increase BPM (+${step})`}
              onClick={() => nudge(step)}
            >
              +
            </button>
            <button type="button" className="tap-tempo-btn" title="Tap tempo" onClick={onTap}>
              TAP
            </button>
          </div>
          <div className="metronome-controls">
            <div className="metronome-control-group">
              <label className="metronome-control-label" htmlFor={`${ids}-signature`}>
                Time Signature
              </label>
              <select
                id={`${ids}-signature`}
                className="metronome-select"
                value={knownSignature ? signatureKey : ''}
                onChange={(event) => {
                  const chosen = TIME_SIGNATURES.find((s) => s.key === event.target.value);
                  if (!chosen) return;
                  change({
                    timeSignatureBeats: chosen.beats,
                    timeSignatureUnit: chosen.subdivision as MetronomeSettings['timeSignatureUnit'],
                    accentPattern: defaultAccentPattern(chosen),
                  });
                }}
              >
                {!knownSignature && <option value="" disabled hidden />}
                {TIME_SIGNATURES.map((s) => (
                  <option key={s.key} value={s.key}>
                    {s.key}
                  </option>
                ))}
              </select>
            </div>
            <div className="metronome-control-group">
              <label className="metronome-control-label" htmlFor={`${ids}-sound`}>
                Sound
              </label>
              <select
                id={`${ids}-sound`}
                className="metronome-select"
                value={settings.soundId}
                onChange={(event) => change({ soundId: event.target.value as MetronomeSettings['soundId'] })}
              >
                {METRONOME_SOUNDS.map((sound) => (
                  <option key={sound.id} value={sound.id}>
                    {sound.label}
                  </option>
                ))}
              </select>
            </div>
            <div className="metronome-control-group">
              <label className="metronome-control-label" htmlFor={`${ids}-subdivision`}>
                Subdivision
              </label>
              <select
                id={`${ids}-subdivision`}
                className="metronome-select"
                value={settings.subdivisionMode}
                onChange={(event) =>
                  change({ subdivisionMode: event.target.value as MetronomeSettings['subdivisionMode'] })
                }
              >
                {SUBDIVISIONS.map((s) => (
                  <option key={s.value} value={s.value}>
                    {s.label}
                  </option>
                ))}
              </select>
            </div>
            <div className="metronome-control-group">
              <label className="metronome-control-label" htmlFor={`${ids}-count-in`}>
                Count-in
              </label>
              <select
                id={`${ids}-count-in`}
                className="metronome-select"
                value={settings.countInBars}
                onChange={(event) =>
                  change({ countInBars: Number(event.target.value) as MetronomeSettings['countInBars'] })
                }
              >
                {COUNT_INS.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </div>
          </div>
          <div className="metronome-control-group metronome-slider-group">
            <label className="metronome-control-label" htmlFor={`${ids}-volume`}>
              Volume
            </label>
            <input
              id={`${ids}-volume`}
              className="metronome-slider"
              type="range"
              min={0}
              max={100}
              value={Math.round(settings.volume * 100)}
              style={rangeFillStyle(settings.volume * 100, 0, 100)}
              onChange={(event) => change({ volume: Number(event.target.value) / 100 })}
            />
            <span className="metronome-slider-value">{Math.round(settings.volume * 100)}%</span>
          </div>
          <div className="metronome-control-group metronome-slider-group">
            <label className="metronome-control-label" htmlFor={`${ids}-swing`}>
              Swing
            </label>
            <input
              id={`${ids}-swing`}
              className="metronome-slider"
              type="range"
              min={0}
              max={100}
              value={settings.swingPercent}
              style={rangeFillStyle(settings.swingPercent, 0, 100)}
              onChange={(event) => change({ swingPercent: Number(event.target.value) })}
            />
            <span className="metronome-slider-value">{settings.swingPercent}%</span>
          </div>
          <div className="metronome-options">
            <label>
              <input
                type="checkbox"
                checked={settings.audibleDuringRecording}
                onChange={(event) => change({ audibleDuringRecording: event.target.checked })}
              />
              Audible during recording
            </label>
            {running && (
              <span
                className={
                  engineState === 'counting-in' ? 'metronome-state counting-in' : 'metronome-state playing'
                }
              >
                {engineState === 'counting-in' ? 'Count-in...' : 'Playing'}
              </span>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
