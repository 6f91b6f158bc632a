// @vitest-environment happy-dom
import { act, useLayoutEffect, useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../toasts/renderForTest';
import { ConfirmDialog } from './ConfirmDialog';
import { ErrorBoundary } from './ErrorBoundary';
import { MessageDialog } from './MessageDialog';
import { TitleRequiredError } from './title-required';
import { UnsavedChangesDialog } from './UnsavedChangesDialog';
import { useDialogFocusTrap } from './useDialogFocusTrap';
import { useUnsavedChangesGuard, type GuardOptions } from './useUnsavedChangesGuard';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.restoreAllMocks();
});

const flush = () => act(async () => {});
const press = (key: string, shiftKey = false) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, cancelable: true }));
  });
const q = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const buttons = () =>
  [...view!.container.querySelectorAll('.unsaved-changes-footer button')].map((b) => b.textContent);

/** The frame's wiring in small: the guard, its dialog and a title field. */
function GuardedEditor(props: {
  options: Omit<GuardOptions, 'songTitle'>;
  onReady(guard: (a: () => void) => void): void;
}) {
  const { state, guardAction } = useUnsavedChangesGuard({ ...props.options, songTitle: '  Blue  ' });
  const [saving] = useState(false);
  props.onReady((action) => void guardAction(action));
  return (
    <>
      <input id="song-title-input" />
      <UnsavedChangesDialog
        open={state.isDialogOpen}
        reason={state.reason}
        titleInputId="song-title-input"
        songTitle={state.pendingTitle}
        isSaving={saving}
        saveError={state.saveError}
        onSave={() => void state.saveAndProceed()}
        onDiscard={state.discardAndProceed}
        onCancel={state.cancel}
      />
    </>
  );
}

async function guard(options: Partial<Omit<GuardOptions, 'songTitle'>>) {
  let run!: (a: () => void) => void;
  const action = vi.fn();
  view = render(
    <GuardedEditor
      options={{
        isDirty: true,
        titleBlank: false,
        autoSaveEnabled: false,
        confirmBeforeDiscard: true,
        doSave: async () => {},
        ...options,
      }}
      onReady={(g) => (run = g)}
    />,
  );
  await act(async () => run(action));
  return action;
}

describe('unsaved-changes guard', () => {
  test.each([
    ['clean', { isDirty: false }, true, null],
    [
      'blank title, automatic save on: no save attempted',
      { titleBlank: true, autoSaveEnabled: true },
      false,
      'This song needs a title',
    ],
    ['automatic save succeeds', { autoSaveEnabled: true }, true, null],
    [
      'automatic save hits the title rule',
      { autoSaveEnabled: true, doSave: () => Promise.reject(new TitleRequiredError()) },
      false,
      'This song needs a title',
    ],
    [
      'automatic save fails',
      { autoSaveEnabled: true, doSave: () => Promise.reject(new Error('disk full')) },
      false,
      'Unsaved changes',
    ],
    ['no automatic save, no confirmation: edits are lost', { confirmBeforeDiscard: false }, true, null],
    ['confirmation asked', {}, false, 'Unsaved changes'],
  ] as const)('%s', async (_name, options, ran, heading) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const doSave = vi.fn('doSave' in options ? options.doSave : async () => {});
    const action = await guard({ ...options, doSave });
    expect(action).toHaveBeenCalledTimes(ran ? 1 : 0);
    expect(q('.unsaved-changes-title')?.textContent ?? null).toBe(heading);
    if ('titleBlank' in options) expect(doSave).not.toHaveBeenCalled();
  });

  test('a failed save shows its text and offers a retry; the retry runs the action', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const doSave = vi.fn().mockRejectedValueOnce(new Error('disk full')).mockResolvedValue(undefined);
    const action = await guard({ autoSaveEnabled: true, doSave });
    expect(q('[role="alert"]')?.textContent).toBe(
      'Save failed: disk full. Try again, discard your changes, or cancel.',
    );
    expect(q('.unsaved-changes-body')?.textContent).toBe(
      'You have unsaved changes to «Blue». Save before continuing?',
    );
    expect(buttons()).toEqual(['Cancel', 'Discard', 'Retry save']);
    await act(async () => q('.unsaved-changes-btn-primary')!.click());
    expect(action).toHaveBeenCalledTimes(1);
    expect(q('.unsaved-changes-dialog')).toBeNull();
  });

  test('"Enter title" closes the dialog and puts the focus into the title field', async () => {
    await guard({ titleBlank: true });
    expect(buttons()).toEqual(['Discard changes', 'Enter title']);
    expect(document.activeElement?.textContent).toBe('Enter title');
    await act(async () => q('.unsaved-changes-btn-primary')!.click());
    await flush();
    expect(document.activeElement?.id).toBe('song-title-input');
  });

  test('a failing action after discard is logged, not left unhandled', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const run: { current?: (a: () => Promise<void>) => void } = {};
    function Harness() {
      const { state, guardAction } = useUnsavedChangesGuard({
        isDirty: true,
        titleBlank: false,
        songTitle: 'x',
        autoSaveEnabled: false,
        confirmBeforeDiscard: true,
        doSave: async () => {},
      });
      useLayoutEffect(() => {
        run.current = (a) => void guardAction(a);
      });
      return state.isDialogOpen ? <button onClick={state.discardAndProceed}>discard</button> : null;
    }
    view = render(<Harness />);
    await act(async () => run.current!(() => Promise.reject(new Error('navigation broke'))));
    await act(async () => q('button')!.click());
    await flush();
    expect(logged).toHaveBeenCalledWith(
      '[useUnsavedChangesGuard] action after discard failed:',
      expect.any(Error),
    );
  });
});

describe('ConfirmDialog', () => {
  test('while confirming, Escape, the backdrop and every button are inert', async () => {
    const onCancel = vi.fn();
    view = render(
      <ConfirmDialog
        title="Delete?"
        message="Gone for good."
        confirming
        onConfirm={() => {}}
        onCancel={onCancel}
      />,
    );
    press('Escape');
    await act(async () => q('.confirm-dialog-backdrop')!.click());
    expect(onCancel).not.toHaveBeenCalled();
    expect([...view.container.querySelectorAll('button')].every((b) => b.hasAttribute('disabled'))).toBe(
      true,
    );
  });

  test('Escape cancels; the confirm button has the focus; acknowledge shows one button', () => {
    const onCancel = vi.fn();
    view = render(
      <ConfirmDialog
        title="Import failed"
        message="No song."
        acknowledge
        confirmLabel="OK"
        onConfirm={onCancel}
        onCancel={onCancel}
      />,
    );
    expect(document.activeElement?.textContent).toBe('OK');
    expect(q('.confirm-dialog-close')?.getAttribute('aria-label')).toBe('Close');
    expect(view.container.querySelectorAll('.confirm-dialog-footer button')).toHaveLength(1);
    press('Escape');
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

describe('focus trap', () => {
  function Trapped({ withButtons }: { withButtons: boolean }) {
    const ref = useDialogFocusTrap({ open: true });
    return (
      <div ref={ref} tabIndex={-1} className="trapped">
        {withButtons && (
          <>
            <button>one</button>
            <button>two</button>
          </>
        )}
      </div>
    );
  }

  test('without focusable elements Tab keeps the focus on the container', () => {
    view = render(<Trapped withButtons={false} />);
    press('Tab');
    expect(document.activeElement?.className).toBe('trapped');
  });

  test('Tab from the page behind comes back to the first element; Tab on the last wraps', () => {
    const outside = document.createElement('button');
    document.body.appendChild(outside);
    view = render(<Trapped withButtons />);
    expect(document.activeElement?.textContent).toBe('one');
    outside.focus();
    press('Tab');
    expect(document.activeElement?.textContent).toBe('one');
    press('Tab', true);
    expect(document.activeElement?.textContent).toBe('two');
    outside.remove();
  });
});

describe('a dialog opened from inside a dialog', () => {
  function Outer({ onEscape }: { onEscape(): void }) {
    const ref = useDialogFocusTrap({ open: true, onEscape });
    return (
      <div ref={ref} tabIndex={-1} className="outer">
        <button>outer one</button>
        <button>outer two</button>
      </div>
    );
  }

  test('only the innermost answers Tab and Escape; the outer one answers again once it is gone', () => {
    const outerEscape = vi.fn();
    view = render(<Outer onEscape={outerEscape} />);
    const closeInner = vi.fn();
    view.rerender(
      <>
        <Outer onEscape={outerEscape} />
        <MessageDialog title="Settings" message="Import failed: no." onClose={closeInner} />
      </>,
    );
    expect(document.activeElement?.textContent).toBe('OK');
    expect(q('[role="alertdialog"] .confirm-dialog-body')!.textContent).toBe('Import failed: no.');
    press('Tab');
    expect(q('[role="alertdialog"]')!.contains(document.activeElement)).toBe(true);
    press('Escape');
    expect(closeInner).toHaveBeenCalledTimes(1);
    expect(outerEscape).not.toHaveBeenCalled();

    view.rerender(<Outer onEscape={outerEscape} />);
    press('Escape');
    expect(outerEscape).toHaveBeenCalledTimes(1);
  });
});

describe('ErrorBoundary', () => {
  test('a one-off render failure shows the screen; "Try to Recover" renders the children again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Flaky() {
      if (fail) throw new Error('render broke');
      return <p>back</p>;
    }
    view = render(
      <ErrorBoundary>
        <Flaky />
      </ErrorBoundary>,
    );
    expect(q('h1')?.textContent).toBe('Something went wrong');
    expect(q('p')?.textContent).toBe('render broke');
    fail = false;
    await act(async () =>
      [...view!.container.querySelectorAll('button')]
        .find((b) => b.textContent === 'Try to Recover')!
        .click(),
    );
    expect(q('p')?.textContent).toBe('back');
  });
});
