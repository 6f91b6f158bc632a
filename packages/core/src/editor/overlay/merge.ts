// Overlapping marks become one run of spans: where class spans overlap, a segment carries all their classes and
// styles; a replacement span (a whitespace marker) cuts the segment it lies in.
import type { Decoration } from './decorations';

interface Event {
  at: number;
  isEnd: boolean;
  order: number;
  span: Decoration;
}

function sweep(spans: readonly Decoration[]): Decoration[] {
  const events: Event[] = [];
  spans.forEach((span, i) => {
    if (span.end <= span.start) return;
    events.push({ at: span.start, isEnd: false, order: i, span });
    events.push({ at: span.end, isEnd: true, order: i, span });
  });
  events.sort((a, b) => a.at - b.at || Number(b.isEnd) - Number(a.isEnd) || a.order - b.order);
  const segments: Decoration[] = [];
  // In the order the spans became active: later ones win on style.
  const active: Decoration[] = [];
  let position = 0;
  for (const event of events) {
    if (event.at > position && active.length > 0) {
      const classes: string[] = [];
      let style: Record<string, string> | undefined;
      for (const span of active) {
        for (const name of span.classes) if (!classes.includes(name)) classes.push(name);
        if (span.style) style = { ...style, ...span.style };
      }
      segments.push(
        style
          ? { start: position, end: event.at, classes, style }
          : { start: position, end: event.at, classes },
      );
    }
    position = event.at;
    if (event.isEnd) active.splice(active.indexOf(event.span), 1);
    else active.push(event.span);
  }
  return segments;
}

const piece = (segment: Decoration, start: number, end: number): Decoration => ({ ...segment, start, end });

export function mergeDecorations(decorations: readonly Decoration[]): Decoration[] {
  const replacements: Decoration[] = [];
  const classSpans: Decoration[] = [];
  for (const decoration of decorations)
    (decoration.replacement !== undefined ? replacements : classSpans).push(decoration);
  const segments = sweep(classSpans);
  if (replacements.length === 0) return segments;
  const cuts = [...replacements].sort((a, b) => a.start - b.start || a.end - b.end);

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
  return out.sort((a, b) => a.start - b.start || a.end - b.end);
}
