// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { render, step, type Rendered } from '../shell/toasts/renderForTest';
import { useAutoSave } from './use-auto-save';

let view: Rendered | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

function Saver({ values: [text, settings], onFire }: { values: string[]; onFire: () => void }) {
  const restartKey = { text: text!, title: 'Song', settings: settings!, songId: 's1', settled: 0 };
  useAutoSave({ active: true, delayMs: 1000, intervalMs: 60_000, restartKey, onFire });
  return null;
}

test.each([
  ['equal values of a new render keep the wait', ['text', '{"bpm":90}'], 1],
  ['a changed metronome setting starts it anew', ['text', '{"bpm":96}'], 0],
  ['a changed text starts it anew', ['text!', '{"bpm":90}'], 0],
])('%s', (_case, next, firedBy1000) => {
  const onFire = vi.fn();
  view = render(<Saver values={['text', '{"bpm":90}']} onFire={onFire} />);
  step(() => vi.advanceTimersByTime(600));
  view.rerender(<Saver values={[...next]} onFire={onFire} />);
  step(() => vi.advanceTimersByTime(400));
  expect(onFire).toHaveBeenCalledTimes(firedBy1000);
  step(() => vi.advanceTimersByTime(600));
  expect(onFire).toHaveBeenCalledTimes(1);
});
