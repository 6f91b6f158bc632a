import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { SONG_TEMPLATE_IDS, SONG_TEMPLATE_LABELS, type SongTemplateId } from '../../editor/song-templates';
import './nav.css';

export interface NewSongTemplateMenuProps {
  /** The preference's value; an id this version does not know marks no item. */
  defaultTemplate: string;
  onSelect(templateId: SongTemplateId): void;
}

export function NewSongTemplateMenu({ defaultTemplate, onSelect }: NewSongTemplateMenuProps) {
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLDivElement | null>(null);
  const triggerRef = useRef<HTMLButtonElement | null>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !wrapRef.current?.contains(event.target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      setOpen(false);
      triggerRef.current?.focus();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div ref={wrapRef} className="new-song-template-wrap">
      <button
        ref={triggerRef}
        type="button"
        className="new-song-template-trigger"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label="Choose a starting template"
        onClick={() => setOpen((was) => !was)}
      >
        <ChevronDown size={14} />
      </button>
      {open && (
        <div className="new-song-template-menu" role="menu" aria-label="Starting template">
          {SONG_TEMPLATE_IDS.map((id) => (
            <button
              key={id}
              type="button"
              role="menuitem"
              className="new-song-template-menu-item"
              onClick={() => {
                setOpen(false);
                onSelect(id);
              }}
            >
              <span className="new-song-template-menu-item-label">{SONG_TEMPLATE_LABELS[id]}</span>
              {id === defaultTemplate && <Check size={13} className="new-song-template-check" />}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
