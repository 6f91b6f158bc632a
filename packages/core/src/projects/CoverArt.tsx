import type { CSSProperties } from 'react';

import { drawableCover, type ProjectCover } from './cover';

export interface CoverArtProps {
  /** A record that is not a good cover is drawn as the cover derived from `seed`. */
  cover: ProjectCover | null | undefined;
  /** The project's id, or another text the fallback cover is derived from. */
  seed?: string;
  /** Edge length in pixels. */
  size: number;
  /** Corner radius in pixels; by default in proportion to the size. */
  radius?: number;
  className?: string;
  /** Accessible label. */
  title?: string;
}

/** A square tile: the cover's gradient with its glyph in the middle. */
export function CoverArt({ cover: given, seed = 'project', size, radius, className, title }: CoverArtProps) {
  // Colours go into a style: only a record that passes the checks is drawn as it is.
  const cover = drawableCover(given, seed);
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
