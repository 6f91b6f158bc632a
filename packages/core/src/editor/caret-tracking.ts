// The editor keeps its text area and last caret in refs for handlers and effects; views that take them as props
// get rendered copies through these hooks.
import { useCallback, useState, type RefObject } from 'react';

/** A rendered copy of a number kept in `ref` (which starts at `initial`), and a setter that writes both. */
export function useRenderedRef(ref: RefObject<number>, initial: number): [number, (value: number) => void] {
  const [value, setValue] = useState(initial);
  const set = useCallback(
    (next: number) => {
      ref.current = next;
      setValue(next);
    },
    [ref],
  );
  return [value, set];
}

/** The element bound to `ref`, as state, and the callback ref that binds it. */
export function useBoundElement<T extends HTMLElement>(
  ref: RefObject<T | null>,
): [T | null, (element: T | null) => void] {
  const [element, setElement] = useState<T | null>(null);
  const bind = useCallback(
    (next: T | null) => {
      ref.current = next;
      setElement(next);
    },
    [ref],
  );
  return [element, bind];
}
