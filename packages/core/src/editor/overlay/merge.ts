// Overlapping marks become one run of spans: where class spans overlap, a segment carries all their classes and
// styles; a replacement span (a whitespace marker) cuts the segment it lies in.
import type { Decoration } from './decorations';

/** Merged class lists by the lists they merge, so that segments of the same overlap share one. */
type ClassCache = Map<string, string[]>;

function segment(start: number, end: number, active: readonly Decoration[], cache: ClassCache): Decoration {
  if (active.length === 1) {
    const only = active[0]!;
    return only.style
      ? { start, end, classes: only.classes, style: only.style }
      : { start, end, classes: only.classes };
  }
  let key = '';
  let style: Record<string, string> | undefined;
  let styles = 0;
  for (const span of active) {
    key += span.classes.join(' ') + '|';
    if (span.style) {
      // One style wins as it is; only several are merged into a new one.
      style = styles === 0 ? span.style : { ...style, ...span.style };
      styles += 1;
    }
  }
  let classes = cache.get(key);
  if (classes === undefined) {
    classes = [];
    for (const span of active)
      for (const name of span.classes) if (!classes.includes(name)) classes.push(name);
    cache.set(key, classes);
  }
  return style ? { start, end, classes, style } : { start, end, classes };
}

function sweep(spans: readonly Decoration[]): Decoration[] {
  // Each event as one number, so that a plain numeric sort orders them: by position, ends before starts, then in
  // input order. A text has far fewer than 2^53 / (2 * spans) characters.
  const count = spans.length;
  const codes = new Float64Array(count * 2);
  let used = 0;
  for (let i = 0; i < count; i += 1) {
    const span = spans[i]!;
    if (span.end <= span.start) continue;
    codes[used++] = (span.start * 2 + 1) * count + i;
    codes[used++] = span.end * 2 * count + i;
  }
  const events = codes.subarray(0, used).sort();
  const segments: Decoration[] = [];
  const cache: ClassCache = new Map();
  // In the order the spans became active: later ones win on style.
  const active: Decoration[] = [];
  let position = 0;
  for (let e = 0; e < used; e += 1) {
    const code = events[e]!;
    const order = code % count;
    const rest = (code - order) / count;
    const isStart = rest % 2 === 1;
    const at = (rest - (isStart ? 1 : 0)) / 2;
    if (at > position && active.length > 0) segments.push(segment(position, at, active, cache));
    position = at;
    const span = spans[order]!;
    if (isStart) active.push(span);
    else active.splice(active.indexOf(span), 1);
  }
  return segments;
}

const piece = (segment: Decoration, start: number, end: number): Decoration =>
  segment.style
    ? { start, end, classes: segment.classes, style: segment.style }
    : { start, end, classes: segment.classes };

export function mergeDecorations(decorations: readonly Decoration[]): Decoration[] {
  const replacements: Decoration[] = [];
  const classSpans: Decoration[] = [];
  for (const decoration of decorations)
    (decoration.replacement !== undefined ? replacements : classSpans).push(decoration);
  const segments = sweep(classSpans);
  if (replacements.length === 0) return segments;
  // Usually in text order already, as the steps make them line by line.
  const inOrder = replacements.every((cut, i) => i === 0 || replacements[i - 1]!.start <= cut.start);
  const cuts = inOrder ? replacements : [...replacements].sort((a, b) => a.start - b.start || a.end - b.end);

  // Segments do not overlap and are in order, so one walk over both lists finds the segment that wholly holds
  // each replacement span, as a search per span would, and keeps the parts around it.
  const out: Decoration[] = [];
  let next = 0;
  for (const segment of segments) {
    while (next < cuts.length && cuts[next]!.start < segment.start) out.push(cuts[next++]!);
    let from = segment.start;
    while (next < cuts.length && cuts[next]!.start < segment.end) {
      const cut = cuts[next]!;
      if (cut.end > segment.end) break;
      if (cut.start > from) out.push(piece(segment, from, cut.start));
      out.push(cut);
      from = Math.max(from, cut.end);
      next += 1;
    }
    if (from < segment.end) out.push(piece(segment, from, segment.end));
  }
  while (next < cuts.length) out.push(cuts[next++]!);
  // The walk keeps text order; sorting is needed only when spans overlapped in ways the walk does not expect.
  for (let i = 1; i < out.length; i += 1) {
    const a = out[i - 1]!;
    const b = out[i]!;
    if (a.start > b.start || (a.start === b.start && a.end > b.end))
      return out.sort((x, y) => x.start - y.start || x.end - y.end);
  }
  return out;
}
