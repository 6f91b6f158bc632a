// The card shown while a song or project file is imported; it cannot be dismissed.
import { Loader2 } from 'lucide-react';

import '../io/file-dialogs.css';

export interface ImportProgressProps {
  label?: string;
  current: number;
  total: number;
}

export function ImportProgress({ label = 'song', current, total }: ImportProgressProps) {
  return (
    <div className="import-progress-backdrop">
      <div className="import-progress-card" role="status" aria-live="polite" data-testid="import-progress">
        <Loader2 className="import-progress-spinner" size={22} aria-hidden="true" />
        <strong className="import-progress-title">Importing {label}</strong>
        <span className="import-progress-detail">
          {total > 0 ? `Restoring recordings (${current} of ${total})…` : `Creating ${label}…`}
        </span>
      </div>
    </div>
  );
}
