// A project's ordered entries: open, pin, remove, and reorder by mouse or from the keyboard on a row's handle.
import { ExternalLink, GripVertical, Pin, X } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';

import type { ServiceProjectEntry } from '../api';
import { moveItem } from './stats';

export interface TrackListProps {
  projectId: string;
  entries: readonly ServiceProjectEntry[];
  itemPlural: string;
  onOpenSong(songId: string): void;
  onPin(entry: ServiceProjectEntry): void;
  onRemove(songId: string): void;
  /** Sends the new order; a rejection drops the pending order, so the service's shows again. */
  onReorder(orderedSongIds: string[]): Promise<void>;
}

const titleOf = (entry: ServiceProjectEntry) => entry.song.title || 'Untitled';

export function TrackList({
  projectId,
  entries,
  itemPlural,
  onOpenSong,
  onPin,
  onRemove,
  onReorder,
}: TrackListProps) {
  const [pending, setPending] = useState<string[] | null>(null);
  const [grabbed, setGrabbed] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  // Set by a drop on a row: a drag that ends without one puts the order back, so the screen never shows an
  // order the service was not sent.
  const dropped = useRef(false);
  const [announcement, setAnnouncement] = useState('');
  const handles = useRef(new Map<string, HTMLElement>());

  // A new project or a new list from the service drops what was pending.
  const identity = `${projectId}\n${entries.map((e) => e.song.id).join('\n')}`;
  const [seen, setSeen] = useState(identity);
  if (identity !== seen) {
    setSeen(identity);
    setPending(null);
    setGrabbed(null);
  }

  const byId = new Map(entries.map((e) => [e.song.id, e]));
  const order = (pending ?? entries.map((e) => e.song.id)).filter((id) => byId.has(id));
  const rows = order.map((id) => byId.get(id)!);

  useLayoutEffect(() => {
    if (grabbed !== null) handles.current.get(grabbed)?.focus();
  }, [grabbed, pending]);

  const send = (next: string[]) => {
    onReorder(next).catch(() => setPending(null));
  };

  const onHandleKey = (event: KeyboardEvent, songId: string) => {
    const index = order.indexOf(songId);
    const total = order.length;
    if (event.key === ' ' || event.key === 'Enter') {
      event.preventDefault();
      if (grabbed !== songId) {
        setGrabbed(songId);
        setAnnouncement(
          `Grabbed ${titleOf(byId.get(songId)!)}. Use arrow keys to move, space to drop, escape to cancel.`,
        );
        return;
      }
      setGrabbed(null);
      setAnnouncement(`Dropped at position ${index + 1}.`);
      send(order);
      return;
    }
    if (grabbed !== songId) return;
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      const to = event.key === 'ArrowUp' ? index - 1 : index + 1;
      if (to < 0 || to >= total) return;
      setPending(moveItem(order, index, to));
      setAnnouncement(`Moved to position ${to + 1} of ${total}.`);
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setGrabbed(null);
      setPending(null);
      setAnnouncement('Reorder cancelled.');
    }
  };

  return (
    <>
      <div className="pp-live" role="status" aria-live="polite">
        {announcement}
      </div>
      {rows.length === 0 ? (
        <p className="pp-tracks-empty">No {itemPlural} yet. Add some to get started.</p>
      ) : (
        <ol className="pp-tracks">
          {rows.map((entry, index) => {
            const id = entry.song.id;
            const title = titleOf(entry);
            const pinned = entry.membership.pinnedVersion;
            return (
              <li
                key={id}
                className={grabbed === id ? 'pp-track pp-track--grabbed' : 'pp-track'}
                data-song-id={id}
                draggable
                onDragStart={(event) => {
                  dropped.current = false;
                  setDragged(id);
                  event.dataTransfer?.setData('text/plain', id);
                }}
                onDragOver={(event) => {
                  if (dragged === null) return;
                  event.preventDefault();
                  const from = order.indexOf(dragged);
                  if (from !== index) setPending(moveItem(order, from, index));
                }}
                onDrop={(event) => {
                  event.preventDefault();
                  if (dragged !== null) {
                    dropped.current = true;
                    send(order);
                  }
                  setDragged(null);
                }}
                onDragEnd={() => {
                  if (!dropped.current) setPending(null);
                  setDragged(null);
                }}
              >
                <span
                  ref={(el) => {
                    if (el) handles.current.set(id, el);
                    else handles.current.delete(id);
                  }}
                  className="pp-track-handle"
                  role="button"
                  tabIndex={0}
                  aria-pressed={grabbed === id}
                  aria-label={`Reorder ${title} (position ${index + 1} of ${rows.length})`}
                  onKeyDown={(event) => onHandleKey(event, id)}
                >
                  <GripVertical size={16} aria-hidden="true" />
                </span>
                <span className="pp-track-number">{index + 1}</span>
                <span className="pp-track-title">{title}</span>
                {pinned && (
                  <span className="pp-track-pin" title={`Pinned to Version ${pinned.versionNumber}`}>
                    v{pinned.versionNumber}
                  </span>
                )}
                <span className="pp-track-actions">
                  <button
                    type="button"
                    title="Open in editor"
                    aria-label="Open in editor"
                    onClick={() => onOpenSong(id)}
                  >
                    <ExternalLink size={15} aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    title="Pin version…"
                    aria-label="Pin version…"
                    onClick={() => onPin(entry)}
                  >
                    <Pin size={15} aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    title="Remove from project"
                    aria-label="Remove from project"
                    onClick={() => onRemove(id)}
                  >
                    <X size={15} aria-hidden="true" />
                  </button>
                </span>
              </li>
            );
          })}
        </ol>
      )}
    </>
  );
}
