// The help centre in the frame: its context around everything the frame shows, and its one dialog, which the
// frame mounts inside the themed container so that it takes the theme, skin and fonts like every other dialog.
import { HelpDialog } from '@versari/core/help/HelpDialog.tsx';
import { HelpProvider } from '@versari/core/help/HelpProvider.tsx';

import type { HelpCentreSlot } from './frame-slots';

export const helpCentreSlot: HelpCentreSlot = { Provider: HelpProvider, Dialog: HelpDialog };
