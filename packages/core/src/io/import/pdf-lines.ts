// A PDF's text items as the lines of a lyric sheet: lines and stanza gaps from the layout, page furniture (running
// headers, footers, page numbers) found by where it stands, and stanzas carried over page breaks.

/** What the text items of the PDF library carry that the lines need. */
export interface PdfTextItem {
  str: string;
  /** The library's mark that a line ends after this item. */
  hasEOL?: boolean;
  /** The item's transform; [4] and [5] are where its baseline starts. */
  transform?: readonly number[];
  height?: number;
  /** The item's advance along the baseline. */
  width?: number;
}

/** A page of the text layer, in the library's units (points, the origin at the bottom left). */
export interface PdfTextPage {
  items: readonly PdfTextItem[];
  width: number;
  height: number;
}

interface Line {
  text: string;
  /** Baseline; null when no item said where it was. */
  y: number | null;
  x0: number | null;
  x1: number | null;
  size: number;
}

// A gap between baselines this much wider than the page's usual one is a gap between sections.
const SECTION_GAP = 1.5;
// Pieces closer than this share of the type size touch: the text had no space there.
const TOUCHING = 0.1;
// A page number alone, as a footer or header sets it: "7", "- 7 -", "Page 7 of 9", "7 / 9".
const PAGE_NUMBER = /^(?:[-–—]\s*)?(?:page\s+)?\d+(?:\s*(?:of|\/)\s*\d+)?(?:\s*[-–—])?$/i;
// Furniture stands this near the page's top or bottom edge (a share of its height).
const BAND = 0.15;

function linesOf(items: readonly PdfTextItem[]): Line[] {
  const lines: Line[] = [];
  let text = '';
  let y: number | null = null;
  let x0: number | null = null;
  let x1: number | null = null;
  let size = 0;
  const end = () => {
    const clean = text.replace(/\s+/g, ' ').trim();
    if (clean !== '') lines.push({ text: clean, y, x0, x1, size });
    text = '';
    y = null;
    x0 = null;
    x1 = null;
  };
  for (const item of items) {
    const baseline = item.transform?.[5];
    const x = item.transform?.[4];
    if (item.str.trim() !== '' && baseline !== undefined) {
      if (y !== null && Math.abs(baseline - y) > Math.max(1, size / 2)) end();
      if (y === null) {
        y = baseline;
        size = item.height ?? 0;
      }
    }
    // A piece that starts where the one before it ended continues its word ("“" and "Wildflower").
    const touching =
      x !== undefined && x1 !== null && item.width !== undefined && Math.abs(x - x1) <= size * TOUCHING;
    text += text === '' || touching ? item.str : ` ${item.str}`;
    if (item.str.trim() !== '' && x !== undefined) {
      x0 ??= x;
      x1 = item.width !== undefined ? x + item.width : null;
    }
    if (item.hasEOL) end();
  }
  end();
  return lines;
}

/** The lower median of the gaps between baselines: on a short page the one wide gap must not count as usual. */
function usualGap(pages: readonly Line[][]): number | undefined {
  const gaps = pages
    .flatMap((lines) =>
      lines
        .slice(1)
        .map((line, i) => (line.y !== null && lines[i]!.y !== null ? lines[i]!.y! - line.y : null)),
    )
    .filter((gap): gap is number => gap !== null && gap > 0)
    .sort((a, b) => a - b);
  return gaps[Math.floor((gaps.length - 1) / 2)];
}

const samePlace = (a: Line, b: Line) =>
  a.y !== null && b.y !== null && Math.abs(a.y - b.y) <= Math.max(1, a.size * TOUCHING);
const digitless = (text: string) => text.replace(/\d+/g, '#');

// The words of a line, for telling a lyric from a header that repeats it: case and punctuation aside.
const words = (text: string) =>
  text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();

interface LaidPage {
  lines: Line[];
  height: number;
  width: number;
  /** The topmost line dropped as a running header, if any. */
  header?: Line;
  /** The lowest line dropped as a running footer or page number, if any. */
  footer?: Line;
}

/**
 * Drops the running headers and footers: a page's first or last line near the page's edge that is a page number
 * alone, or whose text (its numbers aside) stands at the same place on two pages or more, set apart from the lyrics
 * by its type size or a gap wider than a stanza's lines have. A header that repeats a lyric of the song goes only
 * from the top and only when every page carries it. Up to two lines at each end, for a header of a title and a
 * page line. Nothing else is dropped: a lyric of numbers, or a section label that happens to open every page in the
 * lyrics' own type and spacing, stays.
 */
function dropFurniture(pages: readonly LaidPage[]): void {
  const withText = pages.filter((page) => page.lines.length > 0);
  // The lyrics' own spacing: the gaps next to a page's first and last line may be a header's or a footer's.
  const usual =
    usualGap(withText.map((page) => page.lines.slice(1, -1))) ?? usualGap(withText.map((page) => page.lines));
  const sizes = withText.flatMap((page) => page.lines.map((line) => line.size)).sort((a, b) => a - b);
  const bodySize = sizes[Math.floor(sizes.length / 2)] ?? 0;
  for (let round = 0; round < 2; round++) {
    for (const end of ['first', 'last'] as const) {
      const pick = (lines: Line[]) => (end === 'first' ? lines[0] : lines.at(-1));
      const nearEdge = (line: Line, height: number) =>
        line.y !== null && (end === 'first' ? line.y > height * (1 - BAND) : line.y < height * BAND);
      const apart = (lines: Line[]) => {
        const line = pick(lines)!;
        const neighbour = end === 'first' ? lines[1] : lines.at(-2);
        if (neighbour === undefined || line.y === null || neighbour.y === null) return false;
        if (bodySize > 0 && Math.abs(line.size - bodySize) > bodySize * TOUCHING) return true;
        return usual !== undefined && Math.abs(line.y - neighbour.y) > usual * SECTION_GAP;
      };
      const drop = withText.map((page) => {
        const line = pick(page.lines);
        if (!line || !nearEdge(line, page.height)) return false;
        if (PAGE_NUMBER.test(line.text)) return true;
        const twins = withText.filter((other) => {
          const there = pick(other.lines);
          return (
            there !== undefined &&
            nearEdge(there, other.height) &&
            samePlace(line, there) &&
            digitless(there.text) === digitless(line.text)
          );
        });
        if (twins.length < 2 || !twins.every((twin) => apart(twin.lines))) return false;
        const candidates = new Set(twins.map((twin) => pick(twin.lines)));
        const lyric = withText.some((other) =>
          other.lines.some((there) => !candidates.has(there) && words(there.text) === words(line.text)),
        );
        return !lyric || (end === 'first' && twins.length === withText.length);
      });
      withText.forEach((page, i) => {
        if (!drop[i]) return;
        if (end === 'first') {
          page.header ??= page.lines.shift();
        } else {
          page.footer ??= page.lines.pop();
        }
      });
    }
  }
}

// The advance of text in a proportional type, in em, roughly, by the letters' shapes.
const NARROW = /[ijlt'’.,:;!|]/;
const SLIM = /[frI()\-"“”‘]/;
const WIDE = /[mwMW]/;
function advance(text: string): number {
  let sum = 0;
  for (const ch of text) {
    if (ch === ' ') sum += 0.25;
    else if (NARROW.test(ch)) sum += 0.28;
    else if (SLIM.test(ch)) sum += 0.33;
    else if (WIDE.test(ch)) sum += ch === 'm' || ch === 'w' ? 0.75 : 0.9;
    else if (/[acesz]/.test(ch)) sum += 0.44;
    else if (/\p{Lu}/u.test(ch)) sum += 0.68;
    else sum += 0.5;
  }
  return sum;
}

/**
 * A line the layout wrapped: it would have taken the next line's first word had the column been wider, and the
 * next line goes on in lower case at the usual spacing. The column's right edge mirrors its left one.
 */
function wrapped(line: Line, next: Line, rightEdge: number | null, usual: number | undefined): boolean {
  if (rightEdge === null || usual === undefined || line.x1 === null || next.x0 === null || next.x1 === null)
    return false;
  if (line.y === null || next.y === null || line.y - next.y > usual * 1.2) return false;
  if (!/^\p{Ll}/u.test(next.text)) return false;
  const firstWord = next.text.split(' ')[0] ?? '';
  // The word's share of the next line's width by the shapes of its letters: an average letter would make a word
  // of round letters after a line of slim ones ("gone in the blue") look as if it had fitted.
  const word = ((next.x1 - next.x0) * advance(` ${firstWord}`)) / advance(next.text);
  return line.x1 + word > rightEdge;
}

/**
 * The text of the document's pages in order. A page given as a string (recognised from a drawing) stands as it is,
 * between blank lines. Lines on one baseline are one line; a gap wider than the document's usual spacing is a blank
 * line; a stanza that runs on over a page break stays one (the page was full and the next one starts at its top).
 */
export function documentText(pages: readonly (PdfTextPage | string)[]): string {
  const laid = pages.map((page): LaidPage | string =>
    typeof page === 'string' ? page : { lines: linesOf(page.items), height: page.height, width: page.width },
  );
  const textPages = laid.filter((page): page is Exclude<typeof page, string> => typeof page !== 'string');
  dropFurniture(textPages);
  const usual = usualGap(textPages.map((page) => page.lines));
  const positioned = textPages.filter(
    (page) => page.lines.length > 0 && page.lines.every((l) => l.y !== null),
  );
  const top = Math.max(...positioned.map((page) => page.lines[0]!.y!));
  // A footer alone that stands at the page's bottom margin (not below it, in the margin) lifts the lyrics' end by
  // its own height and spacing, which nothing on the page tells: the lowest last line of the pages before the last
  // that carry such a footer is taken as where a full page ends.
  const inFrame = (page: LaidPage) =>
    !page.header &&
    page.footer?.y != null &&
    page.footer.y > page.height - top - page.lines[0]!.size * 0.8 - page.footer.size / 2;
  const footedEnd = Math.min(
    ...positioned
      .slice(0, -1)
      .filter(inFrame)
      .map((page) => page.lines.at(-1)!.y!),
  );
  const left = Math.min(...positioned.flatMap((page) => page.lines.map((l) => l.x0 ?? Infinity)));

  /** Whether a stanza runs on from `before`'s last line to `after`'s first. */
  const runsOn = (before: (typeof textPages)[number], after: (typeof textPages)[number]) => {
    if (usual === undefined || !positioned.includes(before) || !positioned.includes(after)) return false;
    const last = before.lines.at(-1)!;
    const first = after.lines[0]!;
    // The next page starts lower than the document's top line: an empty line stands above it.
    if (top - first.y! > usual / 2) return false;
    // Where a full page's last line stands: as far from the bottom as the first line is from the top, a footer
    // lifting the end as a header lowers the start. A header alone lowers only the start: then the page's margin
    // is where the header stands.
    const header = before.footer ? undefined : before.header;
    let bottom =
      header?.y != null
        ? before.height - header.y - header.size * 0.8 + last.size * 0.1
        : before.height - top - last.size * 0.8;
    if (inFrame(before) && Number.isFinite(footedEnd)) bottom = Math.max(bottom, footedEnd - usual / 2);
    return last.y! - bottom < usual;
  };

  const out: string[] = [];
  let previous: (typeof textPages)[number] | string | null = null;
  for (const page of laid) {
    if (typeof page === 'string') {
      if (page === '') continue;
      out.push(out.length ? `\n\n${page}` : page);
      previous = page;
      continue;
    }
    if (page.lines.length === 0) continue;
    const rightEdge = Number.isFinite(left) ? page.width - left : null;
    page.lines.forEach((line, i) => {
      const above = i > 0 ? page.lines[i - 1]! : null;
      let joint: string;
      if (above === null) {
        if (out.length === 0) joint = '';
        else if (previous !== null && typeof previous !== 'string' && runsOn(previous, page)) {
          const last = previous.lines.at(-1)!;
          // The page's top is where the previous page's bottom would have been.
          const shifted = { ...line, y: last.y! - usual! };
          joint = wrapped(last, shifted, rightEdge, usual) ? ' ' : '\n';
        } else joint = '\n\n';
      } else {
        const wide =
          usual !== undefined &&
          above.y !== null &&
          line.y !== null &&
          above.y - line.y > usual * SECTION_GAP;
        joint = wide ? '\n\n' : wrapped(above, line, rightEdge, usual) ? ' ' : '\n';
      }
      out.push(joint + line.text);
    });
    previous = page;
  }
  return out.join('');
}

/** One page alone: its lines and gaps, nothing dropped. */
export function pageLines(items: readonly PdfTextItem[]): string {
  const lines = linesOf(items);
  const usual = usualGap([lines]);
  return lines
    .map((line, i) => {
      const above = i > 0 ? lines[i - 1]!.y : null;
      const wide =
        usual !== undefined && above !== null && line.y !== null && above - line.y > usual * SECTION_GAP;
      return wide ? `\n${line.text}` : line.text;
    })
    .join('\n');
}
