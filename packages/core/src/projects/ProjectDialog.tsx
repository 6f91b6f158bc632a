// Creates a project, or edits one's name, type, description, target and cover.
import { TRPCClientError } from '@trpc/client';
import { useState, type FormEvent } from 'react';

import { serviceErrorCode, trpc } from '../api';
import { CoverArt } from './CoverArt';
import { CoverEditor } from './CoverEditor';
import { defaultCover, type ProjectCover } from './cover';
import { Modal } from './Modal';
import { projectKeys, useRefresh, type ProjectDetail } from './queries';
import { PROJECT_TYPES, PROJECT_TYPE_LABELS, type ProjectType } from './types';

export const DUPLICATE_NAME_TEXT = 'A project with that name already exists.';
export const STALE_EDIT_TEXT =
  'This project was updated elsewhere — reopen it to see the latest changes before editing again.';

export type ProjectDialogProps =
  | { mode: 'create'; onClose(): void; onCreated(id: string): void }
  | { mode: 'edit'; project: ProjectDetail; onClose(): void };

/** The typed target: a whole number within 1..500, or none when the field is empty. */
export function targetFromField(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const value = Math.round(Number(text));
  if (!Number.isFinite(value)) return undefined;
  return Math.min(500, Math.max(1, value));
}

function failureText(error: unknown, mode: 'create' | 'edit'): string {
  if (serviceErrorCode(error) === 'CONFLICT') {
    if (mode === 'create') return DUPLICATE_NAME_TEXT;
    return error instanceof TRPCClientError && error.message === 'DUPLICATE_NAME'
      ? DUPLICATE_NAME_TEXT
      : STALE_EDIT_TEXT;
  }
  return mode === 'create'
    ? 'Could not create the project. Please try again.'
    : 'Could not save changes. Please try again.';
}

export function ProjectDialog(props: ProjectDialogProps) {
  const editing = props.mode === 'edit' ? props.project : null;
  const [name, setName] = useState(editing?.name ?? '');
  const [type, setType] = useState<ProjectType>(editing?.type ?? 'album');
  const [description, setDescription] = useState(editing?.description ?? '');
  const [target, setTarget] = useState(editing?.targetCount != null ? String(editing.targetCount) : '');
  const [cover, setCover] = useState<ProjectCover | null>(editing?.cover ?? null);
  const [coverOpen, setCoverOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const refresh = useRefresh();
  const create = trpc.project.create.useMutation();
  const update = trpc.project.update.useMutation();
  const sending = create.isPending || update.isPending;

  const trimmed = name.trim();
  const shownCover = cover ?? defaultCover(trimmed === '' ? 'project' : trimmed);
  const canSubmit = trimmed !== '' && !sending;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!canSubmit) return;
    setError(null);
    const targetCount = targetFromField(target);
    const text = description.trim();
    try {
      if (props.mode === 'create') {
        const created = await create.mutateAsync({
          name: trimmed,
          type,
          ...(text !== '' ? { description: text } : {}),
          ...(targetCount !== undefined ? { targetCount } : {}),
          cover: shownCover,
        });
        await refresh(projectKeys.list);
        props.onCreated(created.id);
        props.onClose();
      } else {
        const project = props.project;
        // Empty fields go as null, so that clearing one clears it on the service.
        await update.mutateAsync({
          id: project.id,
          baseUpdatedAt: new Date(project.updatedAt).toISOString(),
          data: {
            name: trimmed,
            type,
            description: text === '' ? null : text,
            targetCount: targetCount ?? null,
            cover: shownCover,
          },
        });
        await refresh(projectKeys.detail(project.id), projectKeys.list, projectKeys.songList);
        props.onClose();
      }
    } catch (caught) {
      setError(failureText(caught, props.mode));
    }
  };

  const resetSeed = editing?.id ?? (trimmed === '' ? 'project' : trimmed);
  // The cover editor is a dialog of its own: this one steps aside while it is open, keeping its fields.
  return (
    <>
      {!coverOpen && (
        <Modal
          prefix="cpd"
          title={editing ? 'Edit details' : 'New project'}
          label={editing ? 'Edit project' : 'New project'}
          onCancel={props.onClose}
          busy={sending}
        >
          <form className="cpd-form" onSubmit={(event) => void submit(event)}>
            <div className="cpd-cover">
              {editing ? (
                <button
                  type="button"
                  className="cpd-cover-btn"
                  aria-label="Change cover"
                  onClick={() => setCoverOpen(true)}
                >
                  <CoverArt cover={shownCover} size={96} />
                </button>
              ) : (
                <CoverArt cover={shownCover} size={96} />
              )}
            </div>
            <label className="cpd-field">
              <span>Name</span>
              <input
                className="cpd-name"
                type="text"
                value={name}
                maxLength={120}
                placeholder="My Album"
                autoFocus
                onChange={(event) => setName(event.target.value)}
              />
            </label>
            <fieldset className="cpd-types" role="radiogroup" aria-label="Type">
              <legend>Type</legend>
              {PROJECT_TYPES.map((value) => (
                <label key={value} className="cpd-type">
                  <input
                    type="radio"
                    name="cpd-type"
                    value={value}
                    checked={type === value}
                    onChange={() => setType(value)}
                  />
                  {PROJECT_TYPE_LABELS[value]}
                </label>
              ))}
            </fieldset>
            <label className="cpd-field">
              <span>
                Description <span className="cpd-optional">(optional)</span>
              </span>
              <textarea
                className="cpd-description"
                value={description}
                maxLength={500}
                onChange={(event) => setDescription(event.target.value)}
              />
            </label>
            <label className="cpd-field">
              <span>
                Target count <span className="cpd-optional">(optional)</span>
              </span>
              <input
                className="cpd-target"
                type="text"
                inputMode="numeric"
                placeholder="e.g. 12"
                value={target}
                onChange={(event) => setTarget(event.target.value.replace(/\D/g, ''))}
              />
            </label>
            {error && (
              <p className="cpd-error" role="alert">
                {error}
              </p>
            )}
            <div className="pp-modal-footer">
              <button type="button" className="pp-btn" disabled={sending} onClick={props.onClose}>
                Cancel
              </button>
              <button type="submit" className="pp-btn pp-btn--primary cpd-submit" disabled={!canSubmit}>
                {editing ? (sending ? 'Saving…' : 'Save changes') : sending ? 'Creating…' : 'Create project'}
              </button>
            </div>
          </form>
        </Modal>
      )}
      {coverOpen && (
        <CoverEditor
          cover={shownCover}
          resetSeed={resetSeed}
          onChange={setCover}
          onClose={() => setCoverOpen(false)}
        />
      )}
    </>
  );
}
