// One saved version against the current lyrics, line by line: what restoring it would take away and bring back.
import { diffLines, type DiffLine } from '@versari/text-diff';
import { useMemo } from 'react';

const MARKS: Record<DiffLine['type'], string> = { removed: '-', added: '+', unchanged: '·' };

export interface CompareViewProps {
  versionNumber: number;
  lyrics: string;
  currentLyrics: string;
  restoring: boolean;
  onRestore(): void;
}

export function CompareView({ versionNumber, lyrics, currentLyrics, restoring, onRestore }: CompareViewProps) {
  const diff = useMemo(() => diffLines(lyrics, currentLyrics), [lyrics, currentLyrics]);
  const { addedLines, removedLines, unchangedLines } = diff.summary;
  return (
    <section className="vh-compare" aria-label={`Comparing version ${versionNumber}`}>
      <div className="vh-compare-head">
        <div>
          <h4 className="vh-compare-title">Comparing version {versionNumber} to current lyrics</h4>
          <p className="vh-compare-summary">
            {addedLines} added · {removedLines} removed · {unchangedLines} unchanged
          </p>
        </div>
        <button
          type="button"
          className="vh-btn vh-restore"
          disabled={restoring || lyrics === currentLyrics}
          onClick={onRestore}
        >
          Restore
        </button>
      </div>
      <div className="vh-diff">
        {diff.lines.map((line, index) => (
          <div key={index} className={`vh-diff-line vh-diff-line--${line.type}`}>
            <span className="vh-diff-mark" aria-hidden="true">
              {MARKS[line.type]}
            </span>
            <span className="vh-diff-numbers">
              {line.previousLineNumber ?? '—'} / {line.nextLineNumber ?? '—'}
            </span>
            <span className="vh-diff-text">{line.text === '' ? ' ' : line.text}</span>
          </div>
        ))}
      </div>
    </section>
  );
}
