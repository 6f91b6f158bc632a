import { TRPCError } from '@trpc/server';

import type { Clock, ServiceSettings, Services } from './services.js';

export interface WiringOptions {
  clock: Clock;
  settings: ServiceSettings;
}

function notYet(): never {
  throw new TRPCError({ code: 'NOT_IMPLEMENTED', message: 'This procedure is not available yet.' });
}

/** Builds the parts behind the procedures. */
export function createServices(options: WiringOptions): Services {
  return {
    clock: options.clock,
    settings: options.settings,
    accounts: {
      login: () => notYet(),
      authenticate: () => null,
      profile: () => notYet(),
      requestEmailVerification: () => notYet(),
      exportData: () => notYet(),
      deleteAccount: () => notYet(),
      sessionInfo: () => notYet(),
    },
    desktopSignIn: { init: () => notYet(), poll: () => notYet() },
    preferences: { patch: () => notYet(), replace: () => notYet() },
    songs: {
      list: () => notYet(),
      create: () => notYet(),
      update: () => notYet(),
      delete: () => notYet(),
      changedSince: () => notYet(),
      classify: () => notYet(),
    },
    projects: { list: () => notYet() },
    trash: { list: () => notYet(), purgeExpired: () => notYet() },
    backups: { backup: () => notYet(), backupAll: () => notYet() },
    licences: () => [],
  };
}
