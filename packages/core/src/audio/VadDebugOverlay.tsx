// Developer readout of the Silero detector: the speech probability, its state and the latest speech edges.
import { VAD_STATE_LABELS } from './dictation-text';
import type { VadDataEvent, VadDiagnosticDataEvent } from './native-transcriber';

import './dictation.css';

export interface VadDebugOverlayProps {
  visible: boolean;
  diagnostic: VadDiagnosticDataEvent | null;
  recentBoundaries: VadDataEvent[];
}

const BOUNDARY_MARKS: Readonly<Record<string, string>> = { speech_start: '\u25B6', speech_end: '\u25A0' };
const ACTIVE_STATES = new Set(['speaking', 'speaking_maybe']);

export function VadDebugOverlay({ visible, diagnostic, recentBoundaries }: VadDebugOverlayProps) {
  if (!visible) return null;
  const raw = diagnostic?.pSpeech ?? 0;
  const p = Number.isFinite(raw) ? raw : 0;
  const state = diagnostic?.state ?? 'idle';
  const label = diagnostic === null ? '\u2014' : (VAD_STATE_LABELS[state] ?? state);
  const width = Math.min(Math.max(p * 100, 0), 100);
  const barClass = ACTIVE_STATES.has(state) ? 'vad-overlay-bar vad-overlay-bar--active' : 'vad-overlay-bar';

  return (
    <div className="vad-overlay" aria-hidden="true">
      <div className="vad-overlay-row">
        <span className="vad-overlay-label">P(speech)</span>
        <span className="vad-overlay-track">
          <span className={barClass} style={{ width: `${width}%` }} />
        </span>
        <span className="vad-overlay-value">{p.toFixed(2)}</span>
        <span className="vad-overlay-state" data-state={state}>
          {label}
        </span>
      </div>
      <div className="vad-overlay-row">
        <span className="vad-overlay-label">boundaries</span>
        {recentBoundaries.length === 0 ? (
          <span className="vad-overlay-empty">(none yet)</span>
        ) : (
          recentBoundaries.map((b, i) => (
            <span
              key={i}
              className={`vad-overlay-boundary vad-overlay-boundary--${b.type}`}
              title={`${b.type} @ ${new Date(b.timestamp).toLocaleTimeString()}`}
            >
              {BOUNDARY_MARKS[b.type] ?? '\u00B7'}
            </span>
          ))
        )}
      </div>
    </div>
  );
}
