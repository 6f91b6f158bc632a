// @vitest-environment happy-dom
import { CloseRequestedEvent, type AppWindow } from '@versari/framework';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, test, vi } from 'vitest';

import { useUnsavedChangesGuard } from '@versari/core/shell/dialogs/index.ts';

import { useWindowCloseGuard, type CloseGuardState } from './use-window-close-guard';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A window whose close requests the test sends; it records what the page did with them. */
function windowDouble(options: { subscribeDelay?: Promise<void> } = {}) {
  let handler: ((event: CloseRequestedEvent) => void | Promise<void>) | null = null;
  const calls = { destroyed: 0, unlistened: 0 };
  const appWindow = {
    destroy: vi.fn(async () => {
      calls.destroyed += 1;
    }),
    onCloseRequest: vi.fn(async (h: typeof handler) => {
      await options.subscribeDelay;
      handler = h;
      return () => {
        calls.unlistened += 1;
        handler = null;
      };
    }),
  } as unknown as AppWindow;
  return {
    appWindow,
    calls,
    get subscribed() {
      return handler !== null;
    },
    /** Sends a close request; true when the page let the window go (the framework would destroy it). */
    async requestClose(): Promise<boolean> {
      const event = new CloseRequestedEvent();
      await act(async () => {
        await handler!(event);
      });
      return !event.isPreventDefault();
    },
  };
}

type Outcome = 'closes' | 'saves then closes' | 'asks';

function mount(
  state: CloseGuardState,
  win: ReturnType<typeof windowDouble>,
  beforeClose: (steps: string[]) => Promise<void> = async () => {},
) {
  const saved: string[] = [];
  const dialog = { open: false };
  function Frame() {
    const guard = useUnsavedChangesGuard({
      isDirty: state.dirty,
      titleBlank: state.titleBlank,
      songTitle: 'Song',
      autoSaveEnabled: state.autoSave,
      confirmBeforeDiscard: state.confirmBeforeDiscard,
      doSave: async () => void saved.push('saved'),
    });
    dialog.open = guard.state.isDialogOpen;
    useWindowCloseGuard(
      state,
      guard.guardAction,
      () => beforeClose(saved),
      async () => win.appWindow,
    );
    return null;
  }
  const root = createRoot(document.createElement('div'));
  act(() => root.render(<Frame />));
  return { saved, dialog, unmount: () => act(() => root.unmount()) };
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('closing the window', () => {
  const clean = { dirty: false, titleBlank: false, autoSave: false, confirmBeforeDiscard: false };
  test.each<[Partial<CloseGuardState>, Outcome]>([
    [{}, 'closes'],
    [{ autoSave: true, confirmBeforeDiscard: true }, 'closes'],
    [{ dirty: true }, 'closes'],
    [{ dirty: true, autoSave: true }, 'saves then closes'],
    [{ dirty: true, autoSave: true, confirmBeforeDiscard: true }, 'saves then closes'],
    [{ dirty: true, confirmBeforeDiscard: true }, 'asks'],
    [{ dirty: true, titleBlank: true }, 'asks'],
    [{ dirty: true, titleBlank: true, autoSave: true }, 'asks'],
  ])('%j: %s', async (changes, outcome) => {
    const win = windowDouble();
    const frame = mount({ ...clean, ...changes }, win);
    await settle();
    const letGo = await win.requestClose();
    await settle();
    const seen: Outcome = letGo
      ? 'closes'
      : frame.saved.length > 0 && win.calls.destroyed === 1
        ? 'saves then closes'
        : 'asks';
    expect(seen).toBe(outcome);
    if (outcome === 'asks') {
      expect(frame.dialog.open).toBe(true);
      expect(win.calls.destroyed).toBe(0);
    }
    frame.unmount();
    expect(win.calls.unlistened).toBe(1);
  });

  test.each<[string, Partial<CloseGuardState>, string[]]>([
    ['nothing to save', {}, ['sent']],
    ['a save first', { dirty: true, autoSave: true }, ['saved', 'sent']],
  ])(
    '%s: the window goes only after what waits was given its time to be sent',
    async (_name, changes, steps) => {
      const win = windowDouble();
      let send!: () => void;
      const frame = mount({ ...clean, ...changes }, win, (done) => {
        done.push('sending');
        return new Promise<void>((resolve) => {
          send = () => {
            done.splice(done.indexOf('sending'), 1, 'sent');
            resolve();
          };
        });
      });
      await settle();
      const closing = win.requestClose();
      await vi.waitFor(() => expect(frame.saved).toContain('sending'));
      expect(win.calls.destroyed).toBe(0);
      send();
      const letGo = await closing;
      await settle();
      expect(frame.saved).toEqual(steps);
      expect(letGo || win.calls.destroyed === 1).toBe(true);
      frame.unmount();
    },
  );

  test.each<[string, Partial<CloseGuardState>, boolean, Outcome | 'stays']>([
    ['the user keeps the window', {}, false, 'stays'],
    ['the user lets them go', {}, true, 'closes'],
    [
      'the user lets them go, with lyrics to ask about',
      { dirty: true, confirmBeforeDiscard: true },
      true,
      'asks',
    ],
  ])('unsaved takes: %s', async (_name, changes, answer, outcome) => {
    const win = windowDouble();
    const asked: number[] = [];
    const frame = mount(
      {
        ...clean,
        ...changes,
        unsavedTakes: 2,
        confirmLosingTakes: async (count) => {
          asked.push(count);
          return answer;
        },
      },
      win,
    );
    await settle();
    expect(await win.requestClose()).toBe(false);
    await settle();
    expect(asked).toEqual([2]);
    expect(win.calls.destroyed).toBe(outcome === 'closes' ? 1 : 0);
    expect(frame.dialog.open).toBe(outcome === 'asks');
    frame.unmount();
  });

  test('a subscription that completes after the frame went is undone at once', async () => {
    let release!: () => void;
    const win = windowDouble({ subscribeDelay: new Promise<void>((resolve) => (release = resolve)) });
    const frame = mount(clean, win);
    await settle();
    frame.unmount();
    release();
    await settle();
    expect(win.calls.unlistened).toBe(1);
  });

  test('without a window the frame runs unguarded and says nothing', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    function Frame() {
      useWindowCloseGuard(
        { dirty: true, titleBlank: true, autoSave: true, confirmBeforeDiscard: true },
        async () => {},
        undefined,
        async () => {
          throw new Error('no framework');
        },
      );
      return null;
    }
    const root = createRoot(document.createElement('div'));
    act(() => root.render(<Frame />));
    await settle();
    act(() => root.unmount());
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});
