// The live partial text, or a flash of the commands just recognised, shown under the editor's caret.
import { getCaretCoordinates, type CaretCoordinates } from '../editor/caret-geometry';
import type { VoiceCommandMatch } from './dictation-text';

import './dictation.css';

export interface DictationPreviewProps {
  text: string;
  textarea: HTMLTextAreaElement | null;
  cursorPosition: number;
  visible: boolean;
  commands?: VoiceCommandMatch[];
}

const CARET_GAP = 4;

/** The glyph a recognised command flashes as. */
export function commandGlyph(command: VoiceCommandMatch): string {
  if (command.replacement === '\n') return '\u21B5';
  if (command.replacement === '\n\n') return '\u00B6';
  if (command.replacement !== '') return command.replacement;
  const trigger = command.trigger.toLowerCase();
  if (trigger.includes('scratch')) return '\u2715';
  if (trigger.includes('backspace') || trigger.includes('delete')) return '\u232B';
  return command.trigger;
}

function measure(textarea: HTMLTextAreaElement, position: number): CaretCoordinates | null {
  try {
    const caret = getCaretCoordinates(textarea, position);
    return Number.isFinite(caret.top) && Number.isFinite(caret.left) && Number.isFinite(caret.height)
      ? caret
      : null;
  } catch {
    return null;
  }
}

export function DictationPreview({
  text,
  textarea,
  cursorPosition,
  visible,
  commands = [],
}: DictationPreviewProps) {
  if (!visible || textarea === null || (text === '' && commands.length === 0)) return null;
  const caret = measure(textarea, cursorPosition);
  if (caret === null) return null;
  const style = { top: `${caret.top + caret.height + CARET_GAP}px`, left: `${caret.left}px` };

  if (text !== '') {
    return (
      <div className="dictation-preview" style={style}>
        {text}
      </div>
    );
  }
  // A new key for each new set of commands restarts the flash.
  const key = commands.map((c) => `${c.startIndex}:${c.trigger}`).join('|');
  return (
    <div key={key} className="dictation-preview dictation-preview--flash" style={style}>
      {commands.map((command, i) => (
        <span key={i} className="dictation-preview__glyph">
          {commandGlyph(command)}
        </span>
      ))}
    </div>
  );
}
