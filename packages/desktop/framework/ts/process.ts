import { isInHost } from './bridge';
import { invoke } from './invoke';

/** Starts a new instance of the application with the same arguments and ends this one. Outside the host: a no-op. */
export async function restart(): Promise<void> {
  if (!isInHost()) return;
  await invoke('plugin:process|restart');
}
