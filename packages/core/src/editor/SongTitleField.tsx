// The song's title: one line of text that wraps rather than hides its end when the header is narrow (a small
// window or a large interface font), growing up to a few lines and scrolling past them.
import { useCallback, useLayoutEffect, useRef, type ChangeEvent, type KeyboardEvent } from 'react';

export interface SongTitleFieldProps {
  id: string;
  value: string;
  disabled: boolean;
  invalid: boolean;
  describedBy: string | undefined;
  onChange(title: string): void;
}

// A title is one line: line breaks typed or pasted become spaces.
const oneLine = (text: string) => text.replace(/[ \t]*[\r\n]+[ \t]*/g, ' ');

export function SongTitleField({ id, value, disabled, invalid, describedBy, onChange }: SongTitleFieldProps) {
  const ref = useRef<HTMLTextAreaElement>(null);

  const fit = useCallback(() => {
    const field = ref.current;
    if (!field) return;
    field.style.height = 'auto';
    const look = getComputedStyle(field);
    const borders = parseFloat(look.borderTopWidth) + parseFloat(look.borderBottomWidth);
    field.style.height = `${field.scrollHeight + (Number.isNaN(borders) ? 0 : borders)}px`;
  }, []);
  useLayoutEffect(fit, [fit, value]);
  useLayoutEffect(() => {
    const header = ref.current?.parentElement;
    // A narrower header wraps the title onto more lines.
    if (!header || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(fit);
    observer.observe(header);
    return () => observer.disconnect();
  }, [fit]);

  return (
    <textarea
      ref={ref}
      id={id}
      className="song-title-input"
      rows={1}
      placeholder="Song Title"
      aria-label="Song title"
      aria-invalid={invalid}
      aria-describedby={describedBy}
      disabled={disabled}
      value={value}
      onChange={(event: ChangeEvent<HTMLTextAreaElement>) => onChange(oneLine(event.target.value))}
      onKeyDown={(event: KeyboardEvent<HTMLTextAreaElement>) => {
        if (event.key === 'Enter' && !event.nativeEvent.isComposing) event.preventDefault();
      }}
    />
  );
}
