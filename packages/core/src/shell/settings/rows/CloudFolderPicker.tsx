// A folder in a storage provider: browsed, created and deleted in place, then chosen.
import {
  ArrowLeft,
  ChevronRight,
  FileText,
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
  /** A file in the folder, such as a backup: listed so the folder's content shows, never entered or deleted. */
  isFile?: boolean;
}

export interface CloudFolderPickerProps {
  /** A "/"-separated path; the empty text is the root. */
  value: string;
  providerLabel: string;
  requiresAuth: boolean;
  isAuthenticated: boolean;
  onAuthenticate(): void;
  onChange(path: string): void;
  /**
   * Each operation also gets the id of the folder it is meant for, from an earlier listing, whenever the
   * picker knows it (never for the root or a folder reached by the stored path alone): a drive that allows
   * two folders of one name cannot tell them apart by the path.
   */
  onListDirectories(path: string, folderId?: string): Promise<FolderEntry[]>;
  onCreateDirectory(path: string, parentId?: string): Promise<unknown>;
  onDeleteDirectory(path: string, folderId?: string): Promise<unknown>;
}

/** One step of the path shown; `id` when it was entered from a listing. */
interface Crumb {
  name: string;
  id?: string;
}

const crumbsOf = (path: string): Crumb[] =>
  path
    .split('/')
    .filter((segment) => segment !== '')
    .map((name) => ({ name }));
const joined = (trail: readonly Crumb[]) => trail.map((crumb) => crumb.name).join('/');
const childPath = (trail: readonly Crumb[], name: string) =>
  trail.length === 0 ? name : `${joined(trail)}/${name}`;
const idOf = (trail: readonly Crumb[]) => trail[trail.length - 1]?.id;
const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function CloudFolderPicker(props: CloudFolderPickerProps) {
  const { value, providerLabel, requiresAuth, isAuthenticated } = props;
  const [open, setOpen] = useState(false);
  const [trail, setTrail] = useState<Crumb[]>([]);
  const [entries, setEntries] = useState<FolderEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const [pendingDelete, setPendingDelete] = useState<{ entry: FolderEntry; trail: Crumb[] } | null>(null);
  // A create or delete in flight: every button waits for it, so a second click starts nothing.
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const newNameRef = useRef<HTMLInputElement | null>(null);
  // The folder on screen. Answers are shown only for it, and a listing only when it is the latest asked:
  // a slow answer for a folder already left is dropped.
  const shown = useRef<Crumb[]>([]);
  const listing = useRef(0);

  useEffect(() => {
    if (creating) newNameRef.current?.focus();
  }, [creating]);

  const load = async (folder: Crumb[]) => {
    const ticket = ++listing.current;
    const current = () => ticket === listing.current && shown.current === folder;
    setLoading(true);
    setError(null);
    try {
      const found = await props.onListDirectories(joined(folder), idOf(folder));
      if (current()) setEntries(found);
    } catch (failure) {
      if (current()) {
        setError(messageOf(failure, 'Failed to load folders'));
        setEntries([]);
      }
    } finally {
      if (current()) setLoading(false);
    }
  };

  const goTo = (folder: Crumb[]) => {
    if (busyNow.current) return;
    shown.current = folder;
    setTrail(folder);
    void load(folder);
  };

  /** Runs a create or delete for the folder it was started in and reloads that folder's listing. */
  const runThenReload = async (folder: Crumb[], operation: () => Promise<unknown>, fallback: string) => {
    if (busyNow.current) return false;
    busyNow.current = true;
    setBusy(true);
    setLoading(true);
    setError(null);
    let done = false;
    try {
      await operation();
      done = true;
    } catch (failure) {
      if (shown.current === folder) {
        setError(messageOf(failure, fallback));
        setLoading(false);
      }
    } finally {
      busyNow.current = false;
      setBusy(false);
    }
    if (done && shown.current === folder) await load(folder);
    return done;
  };

  const create = async () => {
    const name = newName.trim();
    if (name === '' || busyNow.current) return;
    const folder = trail;
    const done = await runThenReload(
      folder,
      () => props.onCreateDirectory(childPath(folder, name), idOf(folder)),
      'Failed to create folder',
    );
    if (done && shown.current === folder) {
      setNewName('');
      setCreating(false);
    }
  };

  const cancelCreate = () => {
    if (busyNow.current) return;
    setCreating(false);
    setNewName('');
  };

  const confirmDelete = () => {
    const pending = pendingDelete;
    setPendingDelete(null);
    if (pending === null || pending.trail !== shown.current) return;
    void runThenReload(
      pending.trail,
      () => props.onDeleteDirectory(childPath(pending.trail, pending.entry.name), pending.entry.id),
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
            goTo(crumbsOf(value));
          }}
        >
          <FolderOpen size={14} aria-hidden="true" />
          <span className="folder-picker-value">{value || `Select folder in ${providerLabel}…`}</span>
          {needsAuth && <LogIn size={14} className="folder-picker-auth-icon" aria-hidden="true" />}
        </button>
      </div>
    );
  }

  const here = joined(trail);
  const folders = entries.filter((entry) => entry.isFile !== true);
  const files = entries.filter((entry) => entry.isFile === true);
  return (
    <div className="folder-picker-open">
      <div className="folder-picker-breadcrumbs">
        <button type="button" className="folder-picker-crumb" disabled={busy} onClick={() => goTo([])}>
          {providerLabel}
        </button>
        {trail.map((crumb, index) => (
          <span key={`${index}:${crumb.name}`} className="folder-picker-crumb-wrap">
            <ChevronRight size={12} aria-hidden="true" />
            <button
              type="button"
              className="folder-picker-crumb"
              disabled={busy}
              onClick={() => goTo(trail.slice(0, index + 1))}
            >
              {crumb.name}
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
        {!loading && trail.length > 0 && (
          <button
            type="button"
            className="folder-picker-item"
            disabled={busy}
            onClick={() => goTo(trail.slice(0, -1))}
          >
            <ArrowLeft size={14} aria-hidden="true" /> Back
          </button>
        )}
        {!loading &&
          folders.map((entry) => (
            <div key={entry.id} className="folder-picker-item-row">
              <button
                type="button"
                className="folder-picker-item"
                disabled={busy}
                onClick={() => goTo([...trail, { name: entry.name, id: entry.id }])}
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
                disabled={busy}
                onClick={() => setPendingDelete({ entry, trail })}
              >
                <Trash2 size={14} aria-hidden="true" />
              </button>
            </div>
          ))}
        {!loading && !error && folders.length === 0 && (
          <div className="folder-picker-empty">No folders found</div>
        )}
        {!loading &&
          files.map((entry) => (
            <div key={entry.id} className="folder-picker-file">
              <FileText size={14} aria-hidden="true" />
              <span className="folder-picker-item-name">{entry.name}</span>
            </div>
          ))}
      </div>
      {creating && (
        <div className="folder-picker-new-folder">
          <input
            ref={newNameRef}
            type="text"
            className="folder-picker-new-folder-input"
            placeholder="New folder name"
            readOnly={busy}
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
          <button type="button" disabled={busy || newName.trim() === ''} onClick={() => void create()}>
            Create
          </button>
          <button type="button" disabled={busy} onClick={cancelCreate}>
            Cancel
          </button>
        </div>
      )}
      <div className="folder-picker-actions">
        <button type="button" className="folder-picker-new" disabled={busy} onClick={() => setCreating(true)}>
          <FolderPlus size={14} aria-hidden="true" /> New Folder
        </button>
        <div className="folder-picker-actions-right">
          <button type="button" disabled={busy} onClick={() => setOpen(false)}>
            Cancel
          </button>
          <button
            type="button"
            className="folder-picker-select"
            disabled={busy}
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
          message={`Delete the folder "${pendingDelete.entry.name}" in ${providerLabel}? Everything inside it is deleted too.`}
          confirmLabel="Delete"
          danger
          onConfirm={confirmDelete}
          onCancel={() => setPendingDelete(null)}
        />
      )}
    </div>
  );
}
