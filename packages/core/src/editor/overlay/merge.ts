// Overlapping marks become one run of spans: where class spans overlap, a segment carries all their classes and
// styles; a replacement span (a whitespace marker, one character) cuts the segment it lies in.
import type { Decoration } from './decorations';

/**
 * The merged class lists of the overlaps seen, as a tree over the active spans' own class lists (each kind of mark
 * shares one), so that segments of the same overlap share one list and finding it builds no key.
 */
interface ClassNode {
  classes: string[] | null;
  next: Map<readonly string[], ClassNode> | null;
}

/**
 * The merged class lists kept from one merge to the next: lines merged one by one share the lists of the same
 * overlap, so what is built from them (the joined class names) is built once, and the lists stay as few as the
 * kinds of overlap there are.
 */
export class MergedClassLists {
  readonly root: ClassNode = { classes: null, next: null };
}

function mergedClasses(active: readonly Decoration[], root: ClassNode): string[] {
  let node = root;
  for (const span of active) {
    node.next ??= new Map();
    let child = node.next.get(span.classes);
    if (child === undefined) {
      child = { classes: null, next: null };
      node.next.set(span.classes, child);
    }
    node = child;
  }
  if (node.classes === null) {
    const classes: string[] = [];
    for (const span of active)
      for (const name of span.classes) if (!classes.includes(name)) classes.push(name);
    node.classes = classes;
  }
  return node.classes;
}

/** Several styles merge, later spans winning; one is taken as it is. */
function mergedStyle(active: readonly Decoration[]): Record<string, string> | undefined {
  let style: Record<string, string> | undefined;
  let styles = 0;
  for (const span of active) {
    if (!span.style) continue;
    style = styles === 0 ? span.style : { ...style, ...span.style };
    styles += 1;
  }
  return style;
}

// Event kinds, in the order they are taken at one position.
const END = 0;
const START = 1;
const CUT = 2;
const KINDS = 3;

/**
 * One sorted sweep over every span's start and end and every marker: the segments come out in text order with the
 * markers in their place, with no list of segments to cut afterwards.
 */
export function mergeDecorations(
  decorations: readonly Decoration[],
  lists: MergedClassLists = new MergedClassLists(),
): Decoration[] {
  const count = decorations.length;
  // Each event as one number, so that a plain numeric sort orders them: by position, then by kind, then in input
  // order. A text has far fewer than 2^53 / (3 * spans) characters.
  const codes = new Float64Array(count * 2);
  let used = 0;
  for (let i = 0; i < count; i += 1) {
    const span = decorations[i]!;
    if (span.replacement !== undefined) codes[used++] = (span.start * KINDS + CUT) * count + i;
    else if (span.end > span.start) {
      codes[used++] = (span.start * KINDS + START) * count + i;
      codes[used++] = (span.end * KINDS + END) * count + i;
    }
  }
  const events = codes.subarray(0, used).sort();
  const out: Decoration[] = [];
  // In the order the spans became active: classes keep that order, and later ones win on style.
  const active: Decoration[] = [];
  const tree = lists.root;
  // What the segments of the current overlap carry; null once it changed.
  let classes: string[] | null = null;
  let style: Record<string, string> | undefined;
  let position = 0;
  for (let e = 0; e < used; e += 1) {
    const code = events[e]!;
    const order = code % count;
    const rest = (code - order) / count;
    const kind = rest % KINDS;
    const at = (rest - kind) / KINDS;
    if (at > position) {
      if (active.length > 0) {
        if (classes === null) {
          classes = active.length === 1 ? active[0]!.classes : mergedClasses(active, tree);
          style = active.length === 1 ? active[0]!.style : mergedStyle(active);
        }
        out.push(
          style ? { start: position, end: at, classes, style } : { start: position, end: at, classes },
        );
      }
      position = at;
    }
    const span = decorations[order]!;
    if (kind === CUT) {
      out.push(span);
      if (span.end > position) position = span.end;
    } else {
      if (kind === START) active.push(span);
      else active.splice(active.indexOf(span), 1);
      classes = null;
    }
  }
  return out;
}
