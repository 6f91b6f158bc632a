// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { defaultPreferences } from '../../prefs';
import { render, type Rendered } from '../../shell/toasts/renderForTest';
import { findSections } from '../sections';
import { LineNumberGutter } from './LineNumberGutter';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const TEXT = 'intro\n[Chorus 2]\nla\n[Hook]\nhey';
const sections = findSections(TEXT, defaultPreferences().editor);
const rows = () => [...view!.container.querySelectorAll<HTMLElement>('.gutter-row')];

test('structure labels: a section start shows its mark, other rows their number, the caret line active', () => {
  view = render(
    <LineNumberGutter
      lineCount={5}
      scrollTop={30}
      editor={{ showStructureLabels: true }}
      sections={sections}
      cursorLine={2}
      lineBox={20}
    />,
  );
  expect(rows().map((row) => [row.textContent, row.className])).toEqual([
    ['1', 'gutter-row line-number'],
    ['C2', 'gutter-row section-label'],
    ['3', 'gutter-row line-number active'],
    ['?', 'gutter-row section-label'],
    ['5', 'gutter-row line-number'],
  ]);
  expect(rows()[1]!.title).toBe('C2');
  const column = view.container.querySelector<HTMLElement>('.gutter-rows')!;
  expect(column.style.transform).toBe('translateY(-30px)');
});

test('without structure labels every row is its number; measured heights size the rows', () => {
  view = render(
    <LineNumberGutter
      lineCount={5}
      scrollTop={0}
      editor={{ showStructureLabels: false }}
      sections={sections}
      cursorLine={null}
      rowHeights={[20, 60, 20, 20, 20]}
      lineBox={20}
    />,
  );
  expect(rows().map((row) => row.textContent)).toEqual(['1', '2', '3', '4', '5']);
  expect(rows().map((row) => row.style.height)).toEqual(['20px', '60px', '20px', '20px', '20px']);
});
