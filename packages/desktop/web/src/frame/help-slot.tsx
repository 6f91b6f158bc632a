// The help centre in the frame: its context around everything the frame shows, and its one dialog.
import type { ReactNode } from 'react';

import { HelpDialog } from '@versari/core/help/HelpDialog.tsx';
import { HelpProvider } from '@versari/core/help/HelpProvider.tsx';

export function HelpCentreSlot({ children }: { children: ReactNode }) {
  return (
    <HelpProvider>
      {children}
      <HelpDialog />
    </HelpProvider>
  );
}
