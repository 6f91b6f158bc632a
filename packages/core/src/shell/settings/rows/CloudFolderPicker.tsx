// A folder in a storage provider: browsed, created and deleted in place, then chosen.
import {
  ArrowLeft,
  ChevronRight,
  FolderOpen,
  FolderPlus,
  LoaderCircle,
  LogIn,
  Trash2,
} from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { ConfirmDialog } from '../../dialogs/ConfirmDialog';
import './folder-picker.css';

export interface FolderEntry {
  id: string;
  name: string;
}

export interface CloudFolderPickerProps {
  /** A "/"-separated path; the empty text is the root. */
  value: string;
  providerLabel: string;
  requiresAuth: boolean;
  isAuthenticated: boolean;
  onAuthenticate(): void;
  onChange(path: string): void;
  onListDirectories(path: string): Promise<FolderEntry[]>;
  onCreateDirectory(path: string): Promise<unknown>;
  onDeleteDirectory(path: string): Promise<unknown>;
}

const segmentsOf = (path: string) => path.split('/').filter((segment) => segment !== '');
const childPath = (segments: readonly string[], name: string) =>
  segments.length === 0 ? name : `${segments.join('/')}/${name}`;
const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function CloudFolderPicker(props: CloudFolderPickerProps) {
  const { value, providerLabel, requiresAuth, isAuthenticated } = props;
  const [open, setOpen] = useState(false);
  const [segments, setSegments] = useState<string[]>([]);
  const [entries, setEntries] = useState<FolderEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const newNameRef = useRef<HTMLInputElement | null>(null);
  // Only the latest listing is shown: a slow answer for a folder already left is dropped.
  const listing = useRef(0);

  useEffect(() => {
    if (creating) newNameRef.current?.focus();
  }, [creating]);

  const load = async (path: string[]) => {
    const ticket = ++listing.current;
    setLoading(true);
    setError(null);
    try {
      const found = await props.onListDirectories(path.join('/'));
      if (ticket === listing.current) setEntries(found);
    } catch (failure) {
      if (ticket === listing.current) {
        setError(messageOf(failure, 'Failed to load folders'));
        setEntries([]);
      }
    } finally {
      if (ticket === listing.current) setLoading(false);
    }
  };

  const goTo = (path: string[]) => {
    setSegments(path);
    void load(path);
  };

  const runThenReload = async (operation: () => Promise<unknown>, fallback: string) => {
    setLoading(true);
    setError(null);
    try {
      await operation();
    } catch (failure) {
      setError(messageOf(failure, fallback));
      setLoading(false);
      return false;
    }
    await load(segments);
    return true;
  };

  const create = async () => {
    const name = newName.trim();
    if (name === '') return;
    const done = await runThenReload(
      () => props.onCreateDirectory(childPath(segments, name)),
      'Failed to create folder',
    );
    if (done) {
      setNewName('');
      setCreating(false);
    }
  };

  const cancelCreate = () => {
    setCreating(false);
    setNewName('');
  };

  const confirmDelete = () => {
    const name = pendingDelete;
    setPendingDelete(null);
    if (name === null) return;
    void runThenReload(
      () => props.onDeleteDirectory(childPath(segments, name)),
      'Failed to delete folder',
    );
  };

  if (!open) {
    const needsAuth = requiresAuth && !isAuthenticated;
    return (
      <div className="folder-picker-collapsed">
        <button
          type="button"
          className="folder-picker-trigger"
          onClick={() => {
            if (needsAuth) {
              props.onAuthenticate();
              return;
            }
            setOpen(true);
            goTo(segmentsOf(value));
          }}
        >
          <FolderOpen size={14} aria-hidden="true" />
          <span className="folder-picker-value">{value || `Select folder in ${providerLabel}…`}</span>
          {needsAuth && <LogIn size={14} className="folder-picker-auth-icon" aria-hidden="true" />}
        </button>
      </div>
    );
  }

  const here = segments.join('/');
  return (
    <div className="folder-picker-open">
      <div className="folder-picker-breadcrumbs">
        <button type="button" className="folder-picker-crumb" onClick={() => goTo([])}>
          {providerLabel}
        </button>
        {segments.map((segment, index) => (
          <span key={`${index}:${segment}`} className="folder-picker-crumb-wrap">
            <ChevronRight size={12} aria-hidden="true" />
            <button
              type="button"
              className="folder-picker-crumb"
              onClick={() => goTo(segments.slice(0, index + 1))}
            >
              {segment}
            </button>
          </span>
        ))}
      </div>
      <div className="folder-picker-list" role="listbox" aria-label="Folder navigation">
        {loading && (
          <div className="folder-picker-loading">
            <LoaderCircle size={14} className="folder-picker-spinner" aria-hidden="true" /> Loading…
          </div>
        )}
        {error && <div className="folder-picker-error">{error}</div>}
        {!loading && segments.length > 0 && (
          <button type="button" className="folder-picker-item" onClick={() => goTo(segments.slice(0, -1))}>
            <ArrowLeft size={14} aria-hidden="true" /> Back
          </button>
        )}
        {!loading &&
          entries.map((entry) => (
            <div key={entry.id} className="folder-picker-item-row">
              <button
                type="button"
                className="folder-picker-item"
                onClick={() => goTo([...segments, entry.name])}
              >
                <FolderOpen size={14} aria-hidden="true" />
                <span className="folder-picker-item-name">{entry.name}</span>
                <ChevronRight size={14} aria-hidden="true" />
              </button>
              <button
                type="button"
                className="folder-picker-delete"
                title="Delete folder"
                aria-label="Delete folder"
                onClick={() => setPendingDelete(entry.name)}
              >
                <Trash2 size={14} aria-hidden="true" />
              </button>
            </div>
          ))}
        {!loading && !error && entries.length === 0 && (
          <div className="folder-picker-empty">No folders found</div>
        )}
      </div>
      {creating && (
        <div className="folder-picker-new-folder">
          <input
            ref={newNameRef}
            type="text"
            className="folder-picker-new-folder-input"
            placeholder="New folder name"
            value={newName}
            onChange={(event) => setNewName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                void create();
              } else if (event.key === 'Escape') {
                // Closes the input, not the dialog around the picker.
                event.preventDefault();
                event.stopPropagation();
                event.nativeEvent.stopImmediatePropagation();
                cancelCreate();
              }
            }}
          />
          <button type="button" disabled={newName.trim() === ''} onClick={() => void create()}>
            Create
          </button>
          <button type="button" onClick={cancelCreate}>
            Cancel
          </button>
        </div>
      )}
      <div className="folder-picker-actions">
        <button type="button" className="folder-picker-new" onClick={() => setCreating(true)}>
          <FolderPlus size={14} aria-hidden="true" /> New Folder
        </button>
        <div className="folder-picker-actions-right">
          <button type="button" onClick={() => setOpen(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="folder-picker-select"
            onClick={() => {
              props.onChange(here);
              setOpen(false);
            }}
          >
            Select &quot;{here === '' ? 'Root' : here}&quot;
          </button>
        </div>
      </div>
      {pendingDelete !== null && (
        <ConfirmDialog
          title="Delete folder?"
          message={`Delete the folder "${pendingDelete}" in ${providerLabel}? Everything inside it is deleted too.`}
          confirmLabel="Delete"
          danger
          onConfirm={confirmDelete}
          onCancel={() => setPendingDelete(null)}
        />
      )}
    </div>
  );
}
