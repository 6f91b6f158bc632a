// Creates a song inside a project: a title and the template its lyrics start from.
import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';

import { useDialogFocusTrap } from '../shell/dialogs/useDialogFocusTrap';
import { SONG_TEMPLATE_IDS, SONG_TEMPLATE_LABELS, type SongTemplateId } from './song-templates';

export interface NewSongDialogProps {
  defaultTemplate: SongTemplateId;
  onCreate(song: { title: string; template: SongTemplateId }): void;
  onCancel(): void;
  isCreating?: boolean;
  error?: string | null;
}

const TITLE_MAX_LENGTH = 255;

export function NewSongDialog({
  defaultTemplate,
  onCreate,
  onCancel,
  isCreating = false,
  error,
}: NewSongDialogProps) {
  const [title, setTitle] = useState('Untitled Song');
  const [template, setTemplate] = useState<SongTemplateId>(defaultTemplate);
  const trapRef = useDialogFocusTrap<HTMLDivElement>({ open: true });
  const titleRef = useRef<HTMLInputElement | null>(null);
  const latestCancel = useRef(onCancel);
  useLayoutEffect(() => {
    latestCancel.current = onCancel;
  });

  useLayoutEffect(() => {
    titleRef.current?.focus();
    titleRef.current?.select();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      latestCancel.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const trimmed = title.trim();
  const canSubmit = trimmed !== '' && !isCreating;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (canSubmit) onCreate({ title: trimmed, template });
  };

  return (
    <div
      className="csd-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div ref={trapRef} className="csd-dialog" role="dialog" aria-modal="true" aria-labelledby="csd-title">
        <form onSubmit={submit}>
          <div className="csd-header">
            <h2 id="csd-title">New song</h2>
            <button type="button" className="csd-close" aria-label="Cancel" onClick={onCancel}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <label className="csd-field">
            <span>Title</span>
            <input
              ref={titleRef}
              type="text"
              value={title}
              maxLength={TITLE_MAX_LENGTH}
              data-testid="project.create-song.title"
              onChange={(event) => setTitle(event.target.value)}
            />
          </label>
          <div className="csd-field">
            <span id="csd-template-label">Starting template</span>
            <div role="radiogroup" aria-label="Starting template" className="csd-templates">
              {SONG_TEMPLATE_IDS.map((id) => (
                <button
                  key={id}
                  type="button"
                  role="radio"
                  aria-checked={template === id}
                  className={
                    template === id ? 'csd-template-option csd-template-option-active' : 'csd-template-option'
                  }
                  onClick={() => setTemplate(id)}
                >
                  {SONG_TEMPLATE_LABELS[id]}
                </button>
              ))}
            </div>
          </div>
          {error && (
            <div className="csd-error" role="alert" data-testid="project.create-song.error">
              {error}
            </div>
          )}
          <div className="csd-footer">
            <button type="button" onClick={onCancel}>
              Cancel
            </button>
            <button
              type="submit"
              className="primary"
              disabled={!canSubmit}
              data-testid="project.create-song.submit"
            >
              {isCreating ? 'Creating…' : 'Create song'}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
