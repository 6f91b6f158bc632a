// The inline AI candidates under the caret: numbered rows, or "Thinking…" while the first answer is on its way.
import { useMemo } from 'react';

import { dropdownPosition, getCaretCoordinates } from './caret-geometry';
import { INLINE_CANDIDATES } from './use-inline-suggestion';
import './inline-suggestion.css';

export interface InlineSuggestionPopoverProps {
  candidates: readonly string[];
  isLoading: boolean;
  selectedIndex: number;
  textarea: HTMLTextAreaElement | null;
  anchorPos: number;
  visible: boolean;
  onSelect(index: number): void;
  onHover(index: number): void;
}

export function InlineSuggestionPopover(props: InlineSuggestionPopoverProps) {
  const { candidates, isLoading, selectedIndex, textarea, anchorPos, visible, onSelect, onHover } = props;
  const showing = visible && textarea !== null && (candidates.length > 0 || isLoading);
  // Measured once per opening and anchor, never per frame.
  const position = useMemo(
    () =>
      showing && textarea
        ? dropdownPosition(
            getCaretCoordinates(textarea, anchorPos),
            INLINE_CANDIDATES,
            textarea.parentElement,
          )
        : null,
    [showing, textarea, anchorPos],
  );
  if (!showing || !position) return null;
  return (
    <div
      className="inline-suggestion-popover__container"
      style={{ top: `${position.top}px`, left: `${position.left}px` }}
    >
      <ul className="inline-suggestion-popover" role="listbox" aria-label="AI suggestion candidates">
        {candidates.length === 0 ? (
          <li className="inline-suggestion-popover__skeleton">
            <span className="inline-suggestion-popover__dots" aria-hidden="true">
              <span />
              <span />
              <span />
            </span>
            Thinking…
          </li>
        ) : (
          candidates.map((candidate, index) => (
            <li
              key={`${index}-${candidate}`}
              role="option"
              aria-selected={index === selectedIndex}
              className={
                index === selectedIndex
                  ? 'inline-suggestion-popover__item inline-suggestion-popover__item--selected'
                  : 'inline-suggestion-popover__item'
              }
              onMouseDown={(event) => {
                event.preventDefault();
                onSelect(index);
              }}
              onMouseEnter={() => onHover(index)}
            >
              <span className="inline-suggestion-popover__number">{index + 1}.</span>
              <span className="inline-suggestion-popover__text">{candidate}</span>
            </li>
          ))
        )}
      </ul>
      <div className="inline-suggestion-popover__footer" role="note">
        <span>
          <kbd>1</kbd>
          <kbd>2</kbd>
          <kbd>3</kbd>
          {' or '}
          <kbd>↑↓</kbd>
          {' + '}
          <kbd>Enter</kbd>
        </span>
        <span>
          <kbd>Esc</kbd>
          {' to dismiss'}
        </span>
      </div>
    </div>
  );
}
