// Chooses songs of the library to add to a project, in the order they were ticked.
import { useState } from 'react';

import { Modal } from './Modal';

export interface AddSongsDialogProps {
  allSongs: readonly { id: string; title: string }[];
  memberIds: readonly string[];
  itemPlural: string;
  onAdd(songIds: string[]): void;
  onCancel(): void;
}

export function AddSongsDialog({ allSongs, memberIds, itemPlural, onAdd, onCancel }: AddSongsDialogProps) {
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const members = new Set(memberIds);
  const needle = query.trim().toLowerCase();
  const shown = allSongs.filter((song) => (song.title || 'Untitled').toLowerCase().includes(needle));
  const toggle = (id: string) =>
    setChosen((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));
  const title = `Add ${itemPlural}`;
  return (
    <Modal prefix="spd" title={title} label={title} onCancel={onCancel}>
      <input
        className="spd-search"
        type="search"
        placeholder="Search songs…"
        aria-label="Search songs…"
        value={query}
        autoFocus
        onChange={(event) => setQuery(event.target.value)}
      />
      {shown.length === 0 ? (
        <p className="spd-empty">No songs match.</p>
      ) : (
        <ul className="spd-list">
          {shown.map((song) => {
            const added = members.has(song.id);
            return (
              <li key={song.id} className="spd-row">
                <label>
                  <input
                    type="checkbox"
                    checked={added || chosen.includes(song.id)}
                    disabled={added}
                    onChange={() => toggle(song.id)}
                  />
                  <span className="spd-title">{song.title || 'Untitled'}</span>
                  {added && <span className="spd-added">Added</span>}
                </label>
              </li>
            );
          })}
        </ul>
      )}
      <div className="pp-modal-footer">
        <button type="button" className="pp-btn" onClick={onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="pp-btn pp-btn--primary spd-add"
          disabled={chosen.length === 0}
          onClick={() => onAdd(chosen)}
        >
          {chosen.length === 0 ? 'Add' : `Add ${chosen.length}`}
        </button>
      </div>
    </Modal>
  );
}
