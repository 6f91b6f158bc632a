import { isInHost } from './bridge';
import { invoke } from './invoke';

/**
 * Opens a "mailto:", "tel:", "http://" or "https://" address with the system's handler; the host refuses any other
 * with "URL not allowed by the opener scope: {}". Outside the host: a no-op.
 */
export async function openUrl(url: string): Promise<void> {
  if (!isInHost()) return;
  await invoke('plugin:opener|open_url', { url });
}
