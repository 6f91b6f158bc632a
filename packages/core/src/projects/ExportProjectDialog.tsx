// Export of the open project: the re-importable bundle (with or without its recordings) or the manuscript.
import { useState } from 'react';

import { Modal } from './Modal';

export interface ExportProjectDialogProps {
  exporting: boolean;
  warning: string | null;
  onExport(choice: { format: 'vrsij' | 'manuscript'; includeRecordings: boolean }): void;
  onCancel(): void;
}

export function ExportProjectDialog({ exporting, warning, onExport, onCancel }: ExportProjectDialogProps) {
  const [format, setFormat] = useState<'vrsij' | 'manuscript'>('vrsij');
  const [includeRecordings, setIncludeRecordings] = useState(true);
  return (
    <Modal prefix="ped" title="Export project" label="Export project" onCancel={onCancel} busy={exporting}>
      <div className="ped-choices" role="radiogroup" aria-label="Format">
        <label className="ped-choice">
          <input
            type="radio"
            name="ped-format"
            checked={format === 'vrsij'}
            onChange={() => setFormat('vrsij')}
          />
          <span>
            <strong>Project bundle (.vrsij)</strong>
            <span>Re-importable file with full songs{includeRecordings ? ' and recordings' : ''}.</span>
          </span>
        </label>
        <label className="ped-choice">
          <input
            type="radio"
            name="ped-format"
            checked={format === 'manuscript'}
            onChange={() => setFormat('manuscript')}
          />
          <span>
            <strong>Manuscript (.md)</strong>
            <span>Human-readable Markdown of the lyrics.</span>
          </span>
        </label>
      </div>
      {format === 'vrsij' && (
        <label className="ped-check">
          <input
            type="checkbox"
            checked={includeRecordings}
            onChange={(event) => setIncludeRecordings(event.target.checked)}
          />
          <span>Include audio recordings</span>
        </label>
      )}
      {warning && (
        <p className="ped-warning" role="alert">
          {warning}
        </p>
      )}
      <div className="pp-modal-footer">
        <button type="button" className="pp-btn" onClick={onCancel} disabled={exporting}>
          Cancel
        </button>
        <button
          type="button"
          className="pp-btn pp-btn--primary"
          disabled={exporting}
          onClick={() => onExport({ format, includeRecordings })}
        >
          {exporting ? 'Exporting…' : 'Export'}
        </button>
      </div>
    </Modal>
  );
}
