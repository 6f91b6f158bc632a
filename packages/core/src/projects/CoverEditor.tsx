// Edits a cover in place: every choice goes to `onChange` at once; the editor keeps no copy of its own.
import { useState } from 'react';

import { CoverArt } from './CoverArt';
import { COVER_GLYPHS, COVER_PALETTE, cutGlyph, defaultCover, type ProjectCover } from './cover';
import { Modal } from './Modal';

export interface CoverEditorProps {
  cover: ProjectCover;
  resetSeed: string;
  onChange(cover: ProjectCover): void;
  onClose(): void;
}

const pick = <T,>(list: readonly T[]): T => list[Math.floor(Math.random() * list.length)] as T;

export function CoverEditor({ cover, resetSeed, onChange, onClose }: CoverEditorProps) {
  // The custom field shows the glyph; a glyph chosen elsewhere replaces what it holds.
  const [text, setText] = useState(cover.glyph);
  const [shown, setShown] = useState(cover.glyph);
  if (cover.glyph !== shown) {
    setShown(cover.glyph);
    setText(cover.glyph);
  }
  return (
    <Modal prefix="cvp" title="Edit cover" label="Edit cover" onCancel={onClose}>
      <div className="cvp-preview">
        <CoverArt cover={cover} size={88} title="Cover preview" />
      </div>
      <h3 className="cvp-heading">Palette</h3>
      <div className="cvp-swatches">
        {COVER_PALETTE.map((preset, i) => {
          const active =
            preset.gradientFrom === cover.gradientFrom &&
            preset.gradientTo === cover.gradientTo &&
            preset.angle === cover.angle;
          return (
            <button
              key={i}
              type="button"
              className={active ? 'cvp-swatch cvp-swatch--active' : 'cvp-swatch'}
              aria-label={`Palette ${i + 1}`}
              aria-pressed={active}
              style={{
                background: `linear-gradient(${preset.angle}deg, ${preset.gradientFrom}, ${preset.gradientTo})`,
              }}
              onClick={() => onChange({ ...cover, ...preset })}
            />
          );
        })}
      </div>
      <h3 className="cvp-heading">Glyph</h3>
      <div className="cvp-glyphs">
        {COVER_GLYPHS.map((glyph) => (
          <button
            key={glyph}
            type="button"
            className={glyph === cover.glyph ? 'cvp-glyph cvp-glyph--active' : 'cvp-glyph'}
            aria-label={`Glyph ${glyph}`}
            aria-pressed={glyph === cover.glyph}
            onClick={() => onChange({ ...cover, glyph })}
          >
            {glyph}
          </button>
        ))}
      </div>
      <label className="cvp-custom">
        <span>Custom glyph</span>
        <input
          type="text"
          aria-label="Custom glyph"
          placeholder="Or type any emoji"
          value={text}
          onChange={(event) => {
            // Cut here rather than by the field's length limit, which may split an emoji.
            const typed = event.target.value;
            const trimmed = typed.trim();
            if (trimmed === '') {
              setText(typed);
              return;
            }
            const glyph = cutGlyph(trimmed);
            setText(glyph === trimmed ? typed : glyph);
            setShown(glyph);
            onChange({ ...cover, glyph });
          }}
        />
      </label>
      <div className="pp-modal-footer">
        <button
          type="button"
          className="pp-btn"
          onClick={() => onChange({ ...cover, ...pick(COVER_PALETTE), glyph: pick(COVER_GLYPHS) })}
        >
          Shuffle
        </button>
        <button type="button" className="pp-btn" onClick={() => onChange(defaultCover(resetSeed))}>
          Reset
        </button>
        <button type="button" className="pp-btn pp-btn--primary" onClick={onClose}>
          Done
        </button>
      </div>
    </Modal>
  );
}
