// The lines recognised on a page as lyrics: a blank line where the gap above a line is wider than the page's usual
// spacing, as on a PDF page, rather than where the recogniser guessed a paragraph.

/** One recognised line: its text and where its baseline starts, in image pixels from the top. */
export interface OcrLine {
  text: string;
  baseline: number;
}

// A gap between lines this much wider than the page's usual one is a gap between sections.
const SECTION_GAP = 1.5;

export function ocrLinesText(lines: readonly OcrLine[]): string {
  const kept = lines
    .map((line) => ({ text: line.text.replace(/\s+/g, ' ').trim(), baseline: line.baseline }))
    .filter((line) => line.text !== '');
  const gaps = kept
    .slice(1)
    .map((line, i) => line.baseline - kept[i]!.baseline)
    .filter((gap) => gap > 0)
    .sort((a, b) => a - b);
  // The lower median: on a short page the one wide gap must not count as the usual one.
  const usual = gaps[Math.floor((gaps.length - 1) / 2)];
  return kept
    .map((line, i) => {
      const wide =
        i > 0 && usual !== undefined && line.baseline - kept[i - 1]!.baseline > usual * SECTION_GAP;
      return wide ? `\n${line.text}` : line.text;
    })
    .join('\n');
}
