// The set-up the host tests of one describe share, kept apart from host.ts so that the scripts which drive the
// host outside the test runner need not load the runner.
import { mkdirSync } from 'node:fs';

import { startTestService, type TestService, type TestServiceOptions } from '@versari/service/testing.ts';
import { afterAll, beforeAll } from 'vitest';

import {
  launchHost,
  screenshotDir,
  startDisplay,
  type AppFolders,
  type Display,
  type RunningHost,
} from './host';

/** What `launchHost` takes besides the display, the folders and the service. */
type LaunchOptions = Omit<Parameters<typeof launchHost>[0], 'display' | 'folders' | 'serviceUrl'>;

export interface HostTestBed {
  readonly display: Display;
  readonly service: TestService;
  /** Starts the host on this display against this service. */
  launch(folders: AppFolders, options?: LaunchOptions): Promise<RunningHost>;
}

/**
 * What the tests of the enclosing describe share: the screenshot folder, a display of their own and a stand-in
 * service, started before the first test and stopped after the last.
 */
export function hostTestBed(serviceOptions: TestServiceOptions = {}): HostTestBed {
  let display: Display | undefined;
  let service: TestService | undefined;
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService(serviceOptions);
  });
  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });
  const started = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`the ${what} is not started: use it inside a test`);
    return value;
  };
  const bed: HostTestBed = {
    get display() {
      return started(display, 'display');
    },
    get service() {
      return started(service, 'service');
    },
    launch: (folders, options = {}) =>
      launchHost({ display: bed.display, folders, serviceUrl: bed.service.url, ...options }),
  };
  return bed;
}
