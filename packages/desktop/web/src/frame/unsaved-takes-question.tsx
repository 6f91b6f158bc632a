// The question a close asks while takes that no database would keep are held only in the page.
import { useCallback, useState, type ReactNode } from 'react';

import { ConfirmDialog } from '@versari/core/shell/dialogs/index.ts';

export function lossText(count: number): string {
  const which =
    count === 1 ? 'A recording could not be saved and is' : `${count} recordings could not be saved and are`;
  const lost = count === 1 ? 'it is' : 'they are';
  return `${which} held only in this window. If you close now, ${lost} lost; choose Cancel to use "Save again" in the recorder first.`;
}

export function useUnsavedTakesQuestion(): {
  ask(count: number): Promise<boolean>;
  dialog: ReactNode;
} {
  const [asking, setAsking] = useState<{ count: number; answer(close: boolean): void } | null>(null);

  const ask = useCallback(
    (count: number) =>
      new Promise<boolean>((resolve) =>
        setAsking({
          count,
          answer: (close) => {
            setAsking(null);
            resolve(close);
          },
        }),
      ),
    [],
  );

  const dialog = asking ? (
    <ConfirmDialog
      title="Close without the unsaved recordings?"
      message={lossText(asking.count)}
      confirmLabel="Close anyway"
      danger
      onConfirm={() => asking.answer(true)}
      onCancel={() => asking.answer(false)}
    />
  ) : null;

  return { ask, dialog };
}
