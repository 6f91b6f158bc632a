import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { CoverArt } from '../../projects/CoverArt';
import type { ProjectCover } from '../../projects/cover';
import type { ProjectScope } from './views';
import './nav.css';

/** A project as the scope picker lists it. */
export interface ScopeProject {
  id: string;
  name: string;
  /** null for a cover the service's answer did not carry in a readable form: the plain dot stands in. */
  cover: ProjectCover | null;
}

export interface ProjectScopeOptionProps {
  label: string;
  swatch?: ProjectCover;
  active: boolean;
  onClick(): void;
}

export function ProjectScopeOption({ label, swatch, active, onClick }: ProjectScopeOptionProps) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={active}
      className={active ? 'scope-option scope-option-active' : 'scope-option'}
      onClick={onClick}
    >
      {swatch ? (
        <CoverArt cover={swatch} size={16} radius={4} />
      ) : (
        <span className="scope-dot" aria-hidden="true" />
      )}
      <span className="scope-option-label">{label}</span>
      {active && <Check size={13} />}
    </button>
  );
}

export interface ProjectScopePickerProps {
  projects: readonly ScopeProject[];
  scope: ProjectScope;
  onChange(scope: ProjectScope): void;
  hasUnfiled: boolean;
}

export function ProjectScopePicker({ projects, scope, onChange, hasUnfiled }: ProjectScopePickerProps) {
  const [open, setOpen] = useState(false);
  const triggerRef = useRef<HTMLButtonElement | null>(null);
  const selected = scope === 'all' || scope === 'unfiled' ? undefined : projects.find((p) => p.id === scope);
  const label = scope === 'unfiled' ? 'Unfiled' : (selected?.name ?? 'All songs');

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      setOpen(false);
      triggerRef.current?.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open]);

  const choose = (next: ProjectScope) => {
    setOpen(false);
    onChange(next);
  };

  return (
    <div className="scope-wrap">
      <button
        ref={triggerRef}
        type="button"
        className="scope-trigger"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        {selected?.cover && <CoverArt cover={selected.cover} size={16} radius={4} />}
        <span className="scope-label">{label}</span>
        <ChevronDown size={14} />
      </button>
      {open && (
        <>
          <div className="scope-overlay" aria-hidden="true" onClick={() => setOpen(false)} />
          <div className="scope-popover" role="listbox" aria-label="Filter by project">
            <ProjectScopeOption label="All songs" active={scope === 'all'} onClick={() => choose('all')} />
            {projects.map((project) => (
              <ProjectScopeOption
                key={project.id}
                label={project.name}
                {...(project.cover ? { swatch: project.cover } : {})}
                active={scope === project.id}
                onClick={() => choose(project.id)}
              />
            ))}
            {hasUnfiled && (
              <ProjectScopeOption
                label="Unfiled"
                active={scope === 'unfiled'}
                onClick={() => choose('unfiled')}
              />
            )}
          </div>
        </>
      )}
    </div>
  );
}
