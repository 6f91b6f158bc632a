// The word-completion list under the caret. A mouse-down keeps the focus in the text area and accepts the row.
import { useEffect, useRef } from 'react';

import type { Point } from './caret-geometry';
import './autocomplete.css';

export interface AutocompleteDropdownProps {
  suggestions: readonly string[];
  selectedIndex: number;
  position: Point;
  onSelect(item: string): void;
}

export function AutocompleteDropdown({
  suggestions,
  selectedIndex,
  position,
  onSelect,
}: AutocompleteDropdownProps) {
  const listRef = useRef<HTMLUListElement>(null);
  useEffect(() => {
    const row = listRef.current?.children[selectedIndex];
    // Not every engine (nor the test DOM) scrolls elements.
    if (row && 'scrollIntoView' in row) row.scrollIntoView({ block: 'nearest' });
  }, [selectedIndex, suggestions]);
  if (suggestions.length === 0) return null;
  return (
    <ul
      ref={listRef}
      className="autocomplete-dropdown"
      role="listbox"
      aria-label="Word suggestions"
      style={{ top: `${position.top}px`, left: `${position.left}px` }}
    >
      {suggestions.map((item, index) => (
        <li
          key={`${index}-${item}`}
          id={`autocomplete-option-${index}`}
          role="option"
          aria-selected={index === selectedIndex}
          className={index === selectedIndex ? 'autocomplete-item selected' : 'autocomplete-item'}
          onMouseDown={(event) => {
            event.preventDefault();
            onSelect(item);
          }}
        >
          {item}
        </li>
      ))}
    </ul>
  );
}
