// A PDF page's text items as the lines of a lyric sheet.

/** What the text items of the PDF library carry that the lines need. */
export interface PdfTextItem {
  str: string;
  /** The library's mark that a line ends after this item. */
  hasEOL?: boolean;
  /** The item's transform; [4] and [5] are where its baseline starts. */
  transform?: readonly number[];
  height?: number;
}

// A gap between baselines this much wider than the page's usual one is a gap between sections.
const SECTION_GAP = 1.5;

/**
 * Items on one baseline make one line, joined by single spaces; a line ends where the library marks one or the
 * baseline moves. A gap between lines wider than the page's usual spacing becomes one blank line.
 */
export function pageLines(items: readonly PdfTextItem[]): string {
  const lines: { text: string; y: number | null }[] = [];
  let parts: string[] = [];
  let y: number | null = null;
  let height = 0;
  const end = () => {
    const text = parts.join(' ').replace(/\s+/g, ' ').trim();
    if (text !== '') lines.push({ text, y });
    parts = [];
    y = null;
  };
  for (const item of items) {
    const baseline = item.transform?.[5];
    if (item.str.trim() !== '' && baseline !== undefined) {
      if (y !== null && Math.abs(baseline - y) > Math.max(1, height / 2)) end();
      if (y === null) {
        y = baseline;
        height = item.height ?? 0;
      }
    }
    parts.push(item.str);
    if (item.hasEOL) end();
  }
  end();

  const gaps = lines
    .slice(1)
    .map((line, i) => (line.y !== null && lines[i]!.y !== null ? lines[i]!.y! - line.y : null))
    .filter((gap): gap is number => gap !== null && gap > 0)
    .sort((a, b) => a - b);
  // The lower median: on a short page the one wide gap must not count as the usual one.
  const usual = gaps[Math.floor((gaps.length - 1) / 2)];
  return lines
    .map((line, i) => {
      const above = i > 0 ? lines[i - 1]!.y : null;
      const wide =
        usual !== undefined && above !== null && line.y !== null && above - line.y > usual * SECTION_GAP;
      return wide ? `\n${line.text}` : line.text;
    })
    .join('\n');
}
