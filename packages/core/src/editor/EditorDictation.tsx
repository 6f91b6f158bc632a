// The editor's dictation controls: the Dictate/Stop button in the header, and over the text area the error and
// notice lines, the preview at the caret and the voice-activity overlay.
import { X } from 'lucide-react';

import { DictationPreview } from '../audio/DictationPreview';
import { InputLevelMeter } from '../audio/InputLevelMeter';
import { VadDebugOverlay } from '../audio/VadDebugOverlay';
import type { EditorDictation } from './use-editor-dictation';

import './editor-dictation.css';

export function DictateButton({ dictation }: { dictation: EditorDictation }) {
  const active = dictation.isActive;
  const stopping = dictation.isStopping;
  return (
    <>
      <button
        type="button"
        className={active ? 'dictate-button recording' : 'dictate-button'}
        title={active ? 'Stop dictation' : 'Start real-time dictation with voice commands'}
        disabled={stopping}
        onClick={dictation.toggle}
      >
        {active ? 'Stop' : 'Dictate'}
      </button>
      {active && (
        <span className="dictate-listening" role="status">
          {!stopping && <InputLevelMeter subscribe={dictation.subscribeLevel} />}
          {stopping ? 'Stopping…' : 'Listening…'}
        </span>
      )}
    </>
  );
}

function DictationLine({
  className,
  role,
  onDismiss,
  children,
}: {
  className: string;
  role: 'alert' | 'status';
  onDismiss: () => void;
  children: string;
}) {
  return (
    <div className={className} role={role}>
      <span>{children}</span>
      <button
        type="button"
        className="editor-transcription-error-dismiss"
        aria-label="Dismiss"
        title="Dismiss"
        onClick={onDismiss}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

export function DictationLayers({
  dictation,
  textarea,
  cursorPosition,
}: {
  dictation: EditorDictation;
  textarea: HTMLTextAreaElement | null;
  /** The last caret, or the end of the text when none was seen. */
  cursorPosition: number;
}) {
  return (
    <>
      {dictation.error !== null && (
        <DictationLine className="editor-transcription-error" role="alert" onDismiss={dictation.dismissError}>
          {dictation.error}
        </DictationLine>
      )}
      {dictation.notice !== null && (
        <DictationLine
          className="editor-transcription-notice"
          role="status"
          onDismiss={dictation.dismissNotice}
        >
          {dictation.notice}
        </DictationLine>
      )}
      <DictationPreview
        text={dictation.partialText}
        textarea={textarea}
        cursorPosition={cursorPosition}
        visible={dictation.isActive}
        commands={dictation.lastCommands}
      />
      <VadDebugOverlay
        visible={dictation.overlayVisible}
        diagnostic={dictation.latestDiagnostic}
        recentBoundaries={dictation.recentBoundaries}
      />
    </>
  );
}
