// Line diff of two lyrics texts: a greedy walk that looks a few lines ahead to resynchronise. Shared by the page's
// compare view and the service's change counts, so it imports nothing.

export type DiffLineType = 'unchanged' | 'added' | 'removed';

export interface DiffLine {
  type: DiffLineType;
  text: string;
  /** 1-based number in the earlier text; absent for added lines. */
  previousLineNumber?: number;
  /** 1-based number in the later text; absent for removed lines. */
  nextLineNumber?: number;
}

export interface LineDiff {
  summary: { addedLines: number; removedLines: number; unchangedLines: number };
  lines: DiffLine[];
}

/** How many following lines are searched to find where the two texts meet again. */
export const DIFF_LOOKAHEAD = 8;

// The empty text has no lines rather than one empty line; CR stays in the line.
function splitLines(text: string): string[] {
  return text === '' ? [] : text.split('\n');
}

function findAhead(lines: readonly string[], from: number, wanted: string): number | undefined {
  const end = Math.min(lines.length, from + DIFF_LOOKAHEAD + 1);
  for (let k = from + 1; k < end; k++) {
    if (lines[k] === wanted) return k;
  }
  return undefined;
}

export function diffLines(previous: string, next: string): LineDiff {
  const before = splitLines(previous);
  const after = splitLines(next);
  const lines: DiffLine[] = [];
  const summary = { addedLines: 0, removedLines: 0, unchangedLines: 0 };
  let i = 0;
  let j = 0;

  const added = (): void => {
    lines.push({ type: 'added', text: after[j]!, nextLineNumber: j + 1 });
    summary.addedLines++;
    j++;
  };
  const removed = (): void => {
    lines.push({ type: 'removed', text: before[i]!, previousLineNumber: i + 1 });
    summary.removedLines++;
    i++;
  };

  while (i < before.length || j < after.length) {
    if (i >= before.length) {
      added();
      continue;
    }
    if (j >= after.length) {
      removed();
      continue;
    }
    const a = before[i]!;
    const b = after[j]!;
    if (a === b) {
      lines.push({ type: 'unchanged', text: a, previousLineNumber: i + 1, nextLineNumber: j + 1 });
      summary.unchangedLines++;
      i++;
      j++;
      continue;
    }
    const inPrevious = findAhead(before, i, b);
    const inNext = findAhead(after, j, a);
    // An insertion wins a tie with a deletion of the same length.
    if (inNext !== undefined && (inPrevious === undefined || inNext - j <= inPrevious - i)) {
      while (j < inNext) added();
    } else if (inPrevious !== undefined) {
      while (i < inPrevious) removed();
    } else {
      removed();
      added();
    }
  }
  return { summary, lines };
}
