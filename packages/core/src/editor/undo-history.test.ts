import { describe, expect, test } from 'vitest';

import {
  emptyHistory,
  record,
  redo,
  typingOf,
  undo,
  undoKeyOf,
  UNDO_LIMIT,
  type History,
  type Snapshot,
} from './undo-history';

const at = (text: string, start: number, end = start): Snapshot => ({ text, start, end });

/**
 * Replays changes as the text area reports them: each entry is the text after it, the caret before it (the
 * selection when a pair) and whether it is the editor's own edit; the caret after is where the change ended.
 */
interface Change {
  to: string;
  from: number | readonly number[];
  edit?: boolean;
  input?: string;
}
function replay(changes: Change[]) {
  let history: History = emptyHistory;
  let text = '';
  for (const change of changes) {
    const [start = 0, end = start] = typeof change.from === 'number' ? [change.from] : change.from;
    const before = at(text, start, end);
    const caret = change.to.length - (text.length - end);
    const after = at(change.to, caret);
    history = record(history, before, after, change.edit ? null : typingOf(before, change.to, change.input));
    text = change.to;
  }
  return history;
}

/** The texts Ctrl+Z walks back through, newest first. */
function undoTrail(history: History): string[] {
  const trail: string[] = [];
  for (let step = undo(history); step; step = undo(step.history)) trail.push(step.to.text);
  return trail;
}

const typed = (word: string, from = '', start = from.length) =>
  [...word].map((_, i) => ({
    to: from.slice(0, start) + word.slice(0, i + 1) + from.slice(start),
    from: start + i,
  }));

describe('steps', () => {
  test.each([
    { what: 'a typed word is one step', changes: typed('love'), trail: [''] },
    {
      what: 'a Tab after typing is a step of its own',
      changes: [...typed('love'), { to: 'love  ', from: 4, edit: true }],
      trail: ['love', ''],
    },
    {
      what: 'typing after a pick starts a new step',
      changes: [...typed('my'), { to: 'my heart', from: 2, edit: true }, ...typed('s', 'my heart')],
      trail: ['my heart', 'my', ''],
    },
    {
      what: 'a typed line break stands alone, and the typing on either side of it',
      changes: [...typed('la'), { to: 'la\n', from: 2 }, ...typed('di', 'la\n')],
      trail: ['la\n', 'la', ''],
    },
    {
      what: 'backspaces in a row are one step, apart from the typing before them',
      changes: [...typed('heart'), { to: 'hear', from: 5 }, { to: 'hea', from: 4 }],
      trail: ['heart', ''],
    },
    {
      what: 'typing somewhere else starts a new step',
      changes: [...typed('ab'), { to: 'xab', from: 0 }, { to: 'xyab', from: 1 }],
      trail: ['ab', ''],
    },
    {
      what: 'a character typed over a selection begins the run of the ones after it',
      changes: [...typed('old'), { to: 'n', from: [0, 3] }, { to: 'ne', from: 1 }, { to: 'new', from: 2 }],
      trail: ['old', ''],
    },
    {
      what: 'a paste is a step of its own',
      changes: [...typed('a'), { to: 'ab', from: 1, input: 'insertFromPaste' }, { to: 'abc', from: 2 }],
      trail: ['ab', 'a', ''],
    },
  ])('$what', ({ changes, trail }) => {
    expect(undoTrail(replay(changes))).toEqual(trail);
  });

  test('undo puts the caret back where the step began; redo where it ended', () => {
    const history = replay([...typed('love'), { to: 'love  ', from: 4, edit: true }]);
    const tab = undo(history)!;
    expect(tab.to).toEqual(at('love', 4));
    const word = undo(tab.history)!;
    expect(word.to).toEqual(at('', 0));
    const again = redo(word.history)!;
    expect(again.to).toEqual(at('love', 4));
    expect(redo(again.history)!.to).toEqual(at('love  ', 6));
    expect(redo(redo(again.history)!.history)).toBeNull();
  });

  test('a change after an undo ends redo, and typing after an undo does not join the undone step', () => {
    const history = replay(typed('ab'));
    const back = undo(history)!;
    const typedAgain = record(back.history, at('', 0), at('c', 1), 'insert');
    expect(redo(typedAgain)).toBeNull();
    expect(undoTrail(record(typedAgain, at('c', 1), at('cd', 2), 'insert'))).toEqual(['']);
  });

  test('nothing to undo or redo answers none; a change that changes nothing is no step', () => {
    expect(undo(emptyHistory)).toBeNull();
    expect(redo(emptyHistory)).toBeNull();
    expect(record(emptyHistory, at('a', 1), at('a', 0), null)).toBe(emptyHistory);
  });

  test(`only the newest ${UNDO_LIMIT} steps are kept`, () => {
    let history: History = emptyHistory;
    for (let i = 0; i < UNDO_LIMIT + 5; i += 1)
      history = record(history, at(`${i}`, 0), at(`${i + 1}`, 0), null);
    const trail = undoTrail(history);
    expect(trail).toHaveLength(UNDO_LIMIT);
    expect(trail.at(-1)).toBe('5');
  });
});

test.each([
  { key: 'z', ctrlKey: true, which: 'undo' },
  { key: 'Z', ctrlKey: true, shiftKey: true, which: 'redo' },
  { key: 'y', ctrlKey: true, which: 'redo' },
  { key: 'z', metaKey: true, which: 'undo' },
  { key: 'я', code: 'KeyZ', ctrlKey: true, which: 'undo' },
  { key: 'z', which: null },
  { key: 'z', ctrlKey: true, altKey: true, which: null },
  { key: 'Y', ctrlKey: true, shiftKey: true, which: null },
  { key: 'x', ctrlKey: true, which: null },
])('$key with ctrl $ctrlKey shift $shiftKey meta $metaKey alt $altKey: $which', ({ which, ...key }) => {
  expect(undoKeyOf({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...key })).toBe(which);
});
