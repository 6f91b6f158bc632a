// Creates a song inside a project: a title and the template its lyrics start from.
import { useState } from 'react';

import { SongFormDialog } from '../shell/dialogs/SongFormDialog';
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
  const trimmed = title.trim();
  const canSubmit = trimmed !== '' && !isCreating;
  const submit = () => {
    if (canSubmit) onCreate({ title: trimmed, template });
  };

  return (
    <SongFormDialog
      headingId="csd-title"
      heading="New song"
      title={title}
      onTitleChange={setTitle}
      titleMaxLength={TITLE_MAX_LENGTH}
      titleTestId="project.create-song.title"
      selectTitle
      submitLabel={isCreating ? 'Creating…' : 'Create song'}
      submitDisabled={!canSubmit}
      submitTestId="project.create-song.submit"
      onSubmit={submit}
      onCancel={onCancel}
    >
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
    </SongFormDialog>
  );
}
