// Ordered marks turned into what the overlay draws: plain runs of text and styled spans, always as text.
import type { Decoration } from './decorations';

export interface PlainSegment {
  text: string;
}

export interface SpanSegment {
  text: string;
  /** The classes joined by single spaces. */
  className: string;
  style?: Record<string, string>;
  /**
   * The marker drawn for the covered character. The span keeps the character itself, so that it takes the same
   * width as in the text area (a tab its whole stop), and the style sheet draws the marker on top without width.
   */
  replacement?: string;
}

export type OverlaySegment = PlainSegment | SpanSegment;

export const isSpan = (segment: OverlaySegment): segment is SpanSegment => 'className' in segment;

/**
 * What segments built one after another can share: marks of one kind share their class list, so each list is
 * joined once, and every marker of a kind over the same character is one segment.
 */
export class SegmentCache {
  private readonly names = new Map<readonly string[], string>();
  /** By class name, then marker, then covered text: no key text is built per marker. */
  private readonly markers = new Map<string, Map<string, Map<string, SpanSegment>>>();

  className(classes: readonly string[]): string {
    let name = this.names.get(classes);
    if (name === undefined) {
      name = classes.join(' ');
      this.names.set(classes, name);
    }
    return name;
  }

  marker(text: string, className: string, replacement: string): SpanSegment {
    let byMarker = this.markers.get(className);
    if (byMarker === undefined) {
      byMarker = new Map();
      this.markers.set(className, byMarker);
    }
    let byText = byMarker.get(replacement);
    if (byText === undefined) {
      byText = new Map();
      byMarker.set(replacement, byText);
    }
    let segment = byText.get(text);
    if (segment === undefined) {
      segment = { text, className, replacement };
      byText.set(text, segment);
    }
    return segment;
  }
}

/** The segments of `text` between `from` and `to`; decorations outside are skipped and ones across cut. */
export function segmentsBetween(
  text: string,
  decorations: readonly Decoration[],
  from: number,
  to: number,
  cache: SegmentCache = new SegmentCache(),
): OverlaySegment[] {
  const out: OverlaySegment[] = [];
  let cursor = from;
  for (const decoration of decorations) {
    if (decoration.end <= cursor) continue;
    if (decoration.start >= to) break;
    const start = Math.max(decoration.start, cursor);
    const end = Math.min(decoration.end, to);
    if (start > cursor) out.push({ text: text.slice(cursor, start) });
    const className = cache.className(decoration.classes);
    const covered = text.slice(start, end);
    if (decoration.replacement !== undefined && !decoration.style)
      out.push(cache.marker(covered, className, decoration.replacement));
    else {
      const span: SpanSegment = { text: covered, className };
      if (decoration.style) span.style = decoration.style;
      if (decoration.replacement !== undefined) span.replacement = decoration.replacement;
      out.push(span);
    }
    cursor = end;
  }
  if (cursor < to) out.push({ text: text.slice(cursor, to) });
  return out;
}

export function renderOverlaySegments(text: string, decorations: readonly Decoration[]): OverlaySegment[] {
  if (decorations.length === 0) return [{ text }];
  return segmentsBetween(text, decorations, 0, text.length);
}
