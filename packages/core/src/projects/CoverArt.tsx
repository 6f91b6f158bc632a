import type { CSSProperties } from 'react';

import type { ProjectCover } from './cover';

export interface CoverArtProps {
  cover: ProjectCover;
  /** Edge length in pixels. */
  size: number;
  /** Corner radius in pixels; by default in proportion to the size. */
  radius?: number;
  className?: string;
  /** Accessible label. */
  title?: string;
}

/** A square tile: the cover's gradient with its glyph in the middle. */
export function CoverArt({ cover, size, radius, className, title }: CoverArtProps) {
  const style: CSSProperties = {
    width: size,
    height: size,
    borderRadius: radius ?? Math.round(size * 0.18),
    background: `linear-gradient(${cover.angle}deg, ${cover.gradientFrom}, ${cover.gradientTo})`,
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    flexShrink: 0,
    overflow: 'hidden',
  };
  return (
    <span
      className={className ? `cover-art ${className}` : 'cover-art'}
      role="img"
      aria-label={title ?? 'Project cover'}
      style={style}
    >
      <span
        className="cover-art-glyph"
        aria-hidden="true"
        style={{
          fontSize: Math.round(size * 0.5),
          lineHeight: 1,
          textShadow: '0 1px 2px rgba(0, 0, 0, 0.25)',
        }}
      >
        {cover.glyph}
      </span>
    </span>
  );
}
