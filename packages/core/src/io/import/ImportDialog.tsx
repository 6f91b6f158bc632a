// The "Import File" dialog: one file dropped or chosen, its text extracted for editing, an AI transcription offered
// for images, and the edited text handed to the editor to append or replace the lyrics.
import { AlertTriangle, FileUp, Loader2, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type DragEvent } from 'react';

import { parseProcedureResult, trpc } from '../../api';
import type { ImportMode } from '../../editor/editor-text';
import { usePreferences } from '../../prefs';
import { useDialogFocusTrap } from '../../shell/dialogs/useDialogFocusTrap';
import type { ImportResult } from './import-result';
import { IMPORT_EXTENSIONS } from './validate';
import './import-dialog.css';

export const AI_IMAGE_TYPES: readonly string[] = ['image/jpeg', 'image/png', 'image/webp'];
/** Below this recognition confidence the AI transcription is offered first. */
export const AI_HINT_CONFIDENCE = 0.6;
/** Per cent below which the confidence label reads as low. */
const LOW_CONFIDENCE_MARK = 70;
const AI_FAILED = 'AI transcription failed. Please try again.';

export type ImportPhase =
  | { kind: 'idle' }
  | { kind: 'processing'; fileName: string }
  | { kind: 'preview'; result: ImportResult; fileName: string }
  | { kind: 'error'; message: string };

/** Extracts a file's text; the signal aborts when the run is abandoned, and the run should then stop. */
export type ImportFileFunction = (file: File, signal: AbortSignal) => Promise<ImportResult>;

export interface ImportDialogProps {
  open: boolean;
  onClose(): void;
  onImport(text: string, mode: ImportMode): void;
  /** Extracts a file's text; by default the importer, loaded with the first file. */
  importFile?: ImportFileFunction;
}

const loadAndImport: ImportFileFunction = async (file, signal) =>
  (await import('./import-file')).importFile(file, signal);

function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read file.'));
    reader.readAsDataURL(file);
  });
}

export function ImportDialog({ open, onClose, onImport, importFile = loadAndImport }: ImportDialogProps) {
  const { preferences } = usePreferences();
  const transcribe = trpc.ai.transcribeImage.useMutation();
  const [phase, setPhase] = useState<ImportPhase>({ kind: 'idle' });
  const [text, setText] = useState('');
  const [mode, setMode] = useState<ImportMode>('append');
  const [file, setFile] = useState<File | null>(null);
  const [onDeviceText, setOnDeviceText] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const [aiRunning, setAiRunning] = useState(false);
  const [aiFailed, setAiFailed] = useState(false);
  const dragDepth = useRef(0);
  // Every reset and every new file moves this on: an answer for an earlier one is dropped.
  const generation = useRef(0);
  // The run in progress: closing, "Change file" or another file stops it, so no recognition goes on unseen.
  const running = useRef<AbortController | null>(null);
  const stopRun = useCallback(() => {
    running.current?.abort();
    running.current = null;
  }, []);
  useEffect(() => stopRun, [stopRun]);
  const chooser = useRef<HTMLInputElement | null>(null);
  const trapRef = useDialogFocusTrap<HTMLDivElement>({ open, onEscape: onClose });

  const reset = useCallback(() => {
    stopRun();
    generation.current += 1;
    setPhase({ kind: 'idle' });
    setText('');
    setFile(null);
    setOnDeviceText(null);
    setAiRunning(false);
    setAiFailed(false);
    dragDepth.current = 0;
    setDragging(false);
  }, [stopRun]);
  useEffect(() => {
    // Closing forgets the file and its text; the mode stays for the next import.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (!open) reset();
  }, [open, reset]);

  if (!open) return null;

  const process = async (chosen: File) => {
    stopRun();
    const run = new AbortController();
    running.current = run;
    const mine = ++generation.current;
    setPhase({ kind: 'processing', fileName: chosen.name });
    setFile(chosen);
    setOnDeviceText(null);
    setAiRunning(false);
    setAiFailed(false);
    try {
      const result = await importFile(chosen, run.signal);
      if (generation.current !== mine) return;
      setText(result.text);
      setPhase({ kind: 'preview', result, fileName: chosen.name });
    } catch (error) {
      if (generation.current !== mine) return;
      const message = error instanceof Error && error.message ? error.message : 'Failed to import file.';
      setPhase({ kind: 'error', message });
    } finally {
      if (running.current === run) running.current = null;
    }
  };

  const transcribeWithAi = async () => {
    if (!file || !AI_IMAGE_TYPES.includes(file.type)) return;
    const mine = generation.current;
    setAiRunning(true);
    setAiFailed(false);
    try {
      const imageBase64 = await readBase64(file);
      const answer = parseProcedureResult(
        'ai.transcribeImage',
        await transcribe.mutateAsync({ imageBase64, mimeType: file.type as 'image/png' }),
      );
      if (generation.current !== mine) return;
      setOnDeviceText((held) => held ?? text);
      setText(answer.text);
    } catch {
      if (generation.current !== mine) return;
      setAiFailed(true);
    } finally {
      if (generation.current === mine) setAiRunning(false);
    }
  };

  const restore = () => {
    if (onDeviceText === null) return;
    setText(onDeviceText);
    setOnDeviceText(null);
  };

  const onDragEnter = (event: DragEvent) => {
    event.preventDefault();
    dragDepth.current += 1;
    if (dragDepth.current === 1) setDragging(true);
  };
  const onDragLeave = (event: DragEvent) => {
    event.preventDefault();
    dragDepth.current = Math.max(0, dragDepth.current - 1);
    if (dragDepth.current === 0) setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    dragDepth.current = 0;
    setDragging(false);
    const dropped = event.dataTransfer.files[0];
    if (dropped) void process(dropped);
  };

  const confirm = () => {
    onImport(text, mode);
    onClose();
  };

  const aiAvailable = preferences.ai.enabled && file !== null && AI_IMAGE_TYPES.includes(file.type);

  return (
    <div
      className="import-dialog-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={trapRef}
        className="import-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="import-dialog-title"
      >
        <div className="import-dialog-header">
          <h2 id="import-dialog-title">Import File</h2>
          <button type="button" className="import-dialog-close" aria-label="Close" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>

        <div className="import-dialog-body">
          {phase.kind === 'idle' && (
            <div
              className={dragging ? 'import-drop dragging' : 'import-drop'}
              role="button"
              tabIndex={0}
              aria-label="Drop file here or click to browse"
              onClick={() => chooser.current?.click()}
              onKeyDown={(event) => {
                if (event.key !== 'Enter') return;
                event.preventDefault();
                chooser.current?.click();
              }}
              onDragEnter={onDragEnter}
              onDragLeave={onDragLeave}
              onDragOver={(event) => event.preventDefault()}
              onDrop={onDrop}
            >
              <FileUp size={32} aria-hidden="true" />
              <p className="import-drop-title">
                {dragging ? 'Drop your file here' : 'Drag & drop your file here'}
              </p>
              <p className="import-drop-browse">or click to browse</p>
              <p className="import-drop-hint">Supports: TXT · MD · LRC · PDF · DOCX · PNG · JPG · WEBP</p>
              <input
                ref={chooser}
                type="file"
                hidden
                accept={IMPORT_EXTENSIONS.join(',')}
                onChange={(event) => {
                  const chosen = event.target.files?.[0];
                  // Cleared so that choosing the same file again is a change too.
                  event.target.value = '';
                  if (chosen) void process(chosen);
                }}
              />
            </div>
          )}

          {phase.kind === 'processing' && (
            <div className="import-processing" role="status">
              <Loader2 className="import-processing-spinner" size={28} aria-hidden="true" />
              <p>{`Processing "${phase.fileName}"…`}</p>
              <p className="import-processing-hint">
                OCR may take a few seconds for scanned documents and images.
              </p>
            </div>
          )}

          {phase.kind === 'error' && (
            <div className="import-error" role="alert">
              <AlertTriangle size={28} aria-hidden="true" />
              <p className="import-error-message">{phase.message}</p>
              <button type="button" className="import-dialog-button" onClick={reset}>
                Try another file
              </button>
            </div>
          )}

          {phase.kind === 'preview' && (
            <div className="import-preview">
              <div className="import-preview-file">
                <span className="import-preview-name" title={phase.fileName}>
                  {phase.fileName}
                </span>
                {phase.result.confidence !== undefined && (
                  <ConfidenceLabel confidence={phase.result.confidence} />
                )}
                <button type="button" className="import-dialog-button import-preview-change" onClick={reset}>
                  Change file
                </button>
              </div>
              {phase.result.warnings.length > 0 && (
                <ul className="import-preview-warnings">
                  {phase.result.warnings.map((warning, index) => (
                    <li key={index}>
                      <AlertTriangle size={14} aria-hidden="true" />
                      <span>{warning}</span>
                    </li>
                  ))}
                </ul>
              )}
              {aiAvailable && phase.result.method === 'image-ocr' && (
                <div className="import-ai">
                  {(phase.result.confidence ?? 0) < AI_HINT_CONFIDENCE && (
                    <p className="import-ai-hint">
                      Low recognition confidence — AI transcription is more accurate, especially for
                      handwriting.
                    </p>
                  )}
                  <div className="import-ai-actions">
                    <button
                      type="button"
                      className={
                        (phase.result.confidence ?? 0) < AI_HINT_CONFIDENCE
                          ? 'import-ai-button import-ai-primary'
                          : 'import-ai-button import-ai-secondary'
                      }
                      disabled={aiRunning}
                      onClick={() => void transcribeWithAi()}
                    >
                      {aiRunning ? 'Transcribing…' : 'Try AI transcription'}
                    </button>
                    {onDeviceText !== null && (
                      <button
                        type="button"
                        className="import-ai-button import-ai-secondary"
                        disabled={aiRunning}
                        onClick={restore}
                      >
                        Restore on-device text
                      </button>
                    )}
                  </div>
                  {aiFailed && (
                    <p className="import-ai-error" role="alert">
                      {AI_FAILED}
                    </p>
                  )}
                  <p className="import-ai-note">This sends the image to the AI service for transcription.</p>
                </div>
              )}
              <textarea
                className="import-preview-text"
                aria-label="Extracted text — edit before importing"
                placeholder="Extracted text will appear here…"
                spellCheck
                value={text}
                onChange={(event) => setText(event.target.value)}
              />
              <div className="import-mode" role="radiogroup" aria-label="Import mode">
                {(
                  [
                    ['append', 'Append to existing lyrics'],
                    ['replace', 'Replace lyrics'],
                  ] as const
                ).map(([value, label]) => (
                  <label
                    key={value}
                    className={mode === value ? 'import-mode-option selected' : 'import-mode-option'}
                  >
                    <input
                      type="radio"
                      name="import-mode"
                      value={value}
                      checked={mode === value}
                      onChange={() => setMode(value)}
                    />
                    <span>{label}</span>
                  </label>
                ))}
              </div>
            </div>
          )}
        </div>

        <div className="import-dialog-footer">
          <button type="button" className="import-dialog-button" onClick={onClose}>
            Cancel
          </button>
          {phase.kind === 'preview' && (
            <button
              type="button"
              className="import-dialog-button import-dialog-confirm"
              disabled={text.trim() === ''}
              onClick={confirm}
            >
              {mode === 'append' ? 'Append to Song' : 'Replace Lyrics'}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

function ConfidenceLabel({ confidence }: { confidence: number }) {
  const percent = Math.round(confidence * 100);
  return (
    <span
      className={
        percent < LOW_CONFIDENCE_MARK ? 'import-preview-confidence low' : 'import-preview-confidence'
      }
    >
      OCR confidence: {percent}%
    </span>
  );
}
