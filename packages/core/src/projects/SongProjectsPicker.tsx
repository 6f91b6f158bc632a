// The row "Projects:" above the editor: the open song's projects, and a popover that files it into others,
// creating one on the way.
import { Check, Plus, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import { serviceErrorCode, trpc } from '../api';
import { notify } from '../shell/toasts/notify';
import { CoverArt } from './CoverArt';
import { defaultCover } from './cover';
import { MEMBERSHIP_FAILED, projectKeys, useProjectList, useRefresh } from './queries';
import { DUPLICATE_NAME_TEXT } from './ProjectDialog';
import './projects.css';

export interface SongProjectsPickerProps {
  songId: string;
  memberProjectIds: readonly string[];
}

export function SongProjectsPicker({ songId, memberProjectIds }: SongProjectsPickerProps) {
  const { projects } = useProjectList();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const add = trpc.project.addSong.useMutation();
  const remove = trpc.project.removeSong.useMutation();
  const create = trpc.project.create.useMutation();
  const refresh = useRefresh();
  const root = useRef<HTMLDivElement | null>(null);
  const addButton = useRef<HTMLButtonElement | null>(null);
  const search = useRef<HTMLInputElement | null>(null);
  const members = new Set(memberProjectIds);

  useLayoutEffect(() => {
    if (open) search.current?.focus();
  }, [open]);

  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const afterChange = () => refresh(projectKeys.songList, projectKeys.list);
  const change = (projectId: string, member: boolean) => {
    const call = member ? remove.mutateAsync({ projectId, songId }) : add.mutateAsync({ projectId, songId });
    call.catch(() => notify('info', MEMBERSHIP_FAILED)).finally(() => void afterChange());
  };

  const trimmed = text.trim();
  const needle = trimmed.toLowerCase();
  const shown = projects.filter((p) => p.name.toLowerCase().includes(needle));
  const exact = projects.some((p) => p.name.toLowerCase() === needle);

  const createProject = async () => {
    try {
      const { id } = await create.mutateAsync({ name: trimmed, type: 'album', cover: defaultCover(trimmed) });
      setText('');
      setError(null);
      change(id, false);
    } catch (caught) {
      setError(
        serviceErrorCode(caught) === 'CONFLICT'
          ? DUPLICATE_NAME_TEXT
          : 'Could not create the project. Please try again.',
      );
    }
  };

  return (
    <div className="pmp-row" ref={root}>
      <span className="pmp-label">Projects:</span>
      {projects
        .filter((p) => members.has(p.id))
        .map((p) => (
          <span key={p.id} className="pmp-chip">
            <CoverArt cover={p.cover} seed={p.id} size={16} />
            <span className="pmp-chip-name">{p.name}</span>
            <button
              type="button"
              className="pmp-chip-remove"
              aria-label={`Remove from ${p.name}`}
              onClick={() => change(p.id, true)}
            >
              <X size={12} aria-hidden="true" />
            </button>
          </span>
        ))}
      <div className="pmp-wrap">
        <button
          ref={addButton}
          type="button"
          className="pmp-add"
          aria-haspopup="dialog"
          aria-expanded={open}
          onClick={() => setOpen((value) => !value)}
        >
          <Plus size={14} aria-hidden="true" /> Add
        </button>
        {open && (
          <div
            className="pmp-popover"
            role="dialog"
            aria-label="Add song to projects"
            onKeyDown={(event) => {
              if (event.key !== 'Escape') return;
              event.preventDefault();
              setOpen(false);
              addButton.current?.focus();
            }}
          >
            <input
              ref={search}
              className="pmp-search"
              type="text"
              placeholder="Search or create…"
              aria-label="Search or create…"
              value={text}
              onChange={(event) => {
                setText(event.target.value);
                setError(null);
              }}
            />
            {projects.length === 0 && trimmed === '' ? (
              <p className="pmp-note">No projects yet. Type a name to create one.</p>
            ) : (
              <ul className="pmp-list">
                {shown.map((p) => {
                  const member = members.has(p.id);
                  return (
                    <li key={p.id}>
                      <button
                        type="button"
                        className="pmp-option"
                        aria-pressed={member}
                        onClick={() => change(p.id, member)}
                      >
                        <CoverArt cover={p.cover} seed={p.id} size={16} />
                        <span className="pmp-option-name">{p.name}</span>
                        <span className="pmp-option-count">{p.songCount}</span>
                        {member && <Check size={14} aria-label="In this project" />}
                      </button>
                    </li>
                  );
                })}
                {trimmed !== '' && !exact && (
                  <li>
                    <button
                      type="button"
                      className="pmp-create"
                      disabled={create.isPending}
                      onClick={() => void createProject()}
                    >
                      Create &quot;{trimmed}&quot;
                    </button>
                  </li>
                )}
              </ul>
            )}
            {error && (
              <p className="pmp-error" role="alert">
                {error}
              </p>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
