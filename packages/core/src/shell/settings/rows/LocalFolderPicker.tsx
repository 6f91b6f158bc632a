// A folder on this computer: typed, or chosen in the system's folder dialog.
import { useState } from 'react';

import { pickFolder } from '../../../api/bridges';
import './folder-picker.css';

export interface LocalFolderPickerProps {
  value: string;
  onChange(path: string): void;
}

export function LocalFolderPicker({ value, onChange }: LocalFolderPickerProps) {
  const [picking, setPicking] = useState(false);
  const browse = async () => {
    setPicking(true);
    try {
      const path = await pickFolder();
      if (path !== null) onChange(path);
    } catch (error) {
      console.error('[LocalFolderPicker] pick_folder failed:', error);
    } finally {
      setPicking(false);
    }
  };
  return (
    <div className="local-folder-picker">
      <input
        type="text"
        className="local-folder-picker-input"
        aria-label="Backup folder path"
        placeholder="e.g. ~/Documents/Versari Backups"
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
      <button
        type="button"
        className="local-folder-picker-browse"
        disabled={picking}
        onClick={() => void browse()}
      >
        Browse…
      </button>
    </div>
  );
}
