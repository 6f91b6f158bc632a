// Confirms a parsed project file: what it holds, what was skipped, and whether its recordings come along.
import { useLayoutEffect, useRef, useState } from 'react';

import type { ProjectBundle } from '../io/project-file/build';
import { Modal } from './Modal';
import { PROJECT_TYPE_NOUNS, typeLabel } from './types';

export interface ImportProjectDialogProps {
  bundle: ProjectBundle;
  skippedEntries: number;
  onImport(options: { includeRecordings: boolean }): void;
  onCancel(): void;
}

export function ImportProjectDialog({
  bundle,
  skippedEntries,
  onImport,
  onCancel,
}: ImportProjectDialogProps) {
  const n = bundle.entries.length;
  const nouns = PROJECT_TYPE_NOUNS[bundle.project.type];
  const noun = n === 1 ? nouns.singular : nouns.plural;
  const recordings = bundle.entries.reduce((sum, entry) => sum + entry.recordings.length, 0);
  const [includeRecordings, setIncludeRecordings] = useState(true);
  const importRef = useRef<HTMLButtonElement | null>(null);
  useLayoutEffect(() => importRef.current?.focus(), []);
  return (
    <Modal prefix="import-options" title="Import project" label="Import project" onCancel={onCancel}>
      <p className="import-options-name">{bundle.project.name}</p>
      <p className="import-options-summary">
        {typeLabel(bundle.project.type)} · {n} {noun}
      </p>
      {skippedEntries > 0 && (
        <p className="import-options-skipped">
          {skippedEntries === 1
            ? '1 malformed entry was skipped.'
            : `${skippedEntries} malformed entries were skipped.`}
        </p>
      )}
      {recordings > 0 ? (
        <label className="import-options-check">
          <input
            type="checkbox"
            checked={includeRecordings}
            onChange={(event) => setIncludeRecordings(event.target.checked)}
          />
          <span>
            Import {recordings} {recordings === 1 ? 'recording' : 'recordings'} across {n} {noun}
          </span>
        </label>
      ) : (
        <p className="import-options-none">This project has no embedded recordings.</p>
      )}
      <div className="pp-modal-footer">
        <button type="button" className="pp-btn" onClick={onCancel}>
          Cancel
        </button>
        <button
          ref={importRef}
          type="button"
          className="pp-btn pp-btn--primary"
          onClick={() => onImport({ includeRecordings: includeRecordings && recordings > 0 })}
        >
          Import
        </button>
      </div>
    </Modal>
  );
}
