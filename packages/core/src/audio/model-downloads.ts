// The speech models the host can download and the state of their rows, kept for the whole page so that a
// model manager opened again while a download runs shows it running, and not a second Download button.
import { useSyncExternalStore } from 'react';
import { z } from 'zod';

import { rejectionText, type HostBridge } from './host-bridge';

export interface DownloadableModel {
  name: string;
  label: string;
  description: string;
  size_label: string;
}

export const DOWNLOADABLE_MODELS: readonly DownloadableModel[] = [
  {
    name: 'ggml-tiny.en.bin',
    label: 'Tiny (English)',
    description: 'Fastest, English-only. Good for quick notes.',
    size_label: '~78 MB',
  },
  {
    name: 'ggml-base.en.bin',
    label: 'Base (English)',
    description: 'Balanced speed and accuracy, English-only.',
    size_label: '~148 MB',
  },
  {
    name: 'ggml-small.en.bin',
    label: 'Small (English)',
    description: 'Higher accuracy, English-only. Recommended.',
    size_label: '~488 MB',
  },
];

export const DOWNLOAD_PROGRESS_EVENT = 'download-progress';
/** How the host's download answers once it was cancelled. */
export const DOWNLOAD_CANCELLED = 'Download cancelled';

export type ModelStatus = 'idle' | 'downloading' | 'done' | 'error';

export interface ModelDownloadsState {
  /** Names the host lists with a size above 0 and finds sound. */
  installed: ReadonlySet<string>;
  /** Names whose file the host lists as damaged, with its reason. */
  damaged: Readonly<Record<string, string>>;
  status: Readonly<Record<string, ModelStatus>>;
  /** 0..1 */
  progress: Readonly<Record<string, number>>;
  errors: Readonly<Record<string, string>>;
}

const modelFileEntries = z.array(
  z.object({ name: z.string(), size_bytes: z.number(), damaged: z.string().optional() }).passthrough(),
);
const progressPayload = z.object({
  model: z.string(),
  downloaded: z.number(),
  total: z.number().nullable().optional(),
});

export class ModelDownloads {
  private state: ModelDownloadsState = {
    installed: new Set(),
    damaged: {},
    status: {},
    progress: {},
    errors: {},
  };
  private readonly listeners = new Set<() => void>();

  readonly getSnapshot = (): ModelDownloadsState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(change: (state: ModelDownloadsState) => Partial<ModelDownloadsState>) {
    this.state = { ...this.state, ...change(this.state) };
    for (const listener of [...this.listeners]) listener();
  }

  /** Asks the host which models are there; a failed or unreadable answer leaves the set as it was. */
  async refresh(bridge: HostBridge): Promise<void> {
    let answer: unknown;
    try {
      answer = await bridge.invoke('get_available_models');
    } catch {
      return;
    }
    const parsed = modelFileEntries.safeParse(answer);
    if (!parsed.success) return;
    const listed = parsed.data.filter((entry) => entry.size_bytes > 0);
    const installed = new Set(
      listed.filter((entry) => entry.damaged === undefined).map((entry) => entry.name),
    );
    const damaged = Object.fromEntries(
      listed.flatMap((entry) => (entry.damaged === undefined ? [] : [[entry.name, entry.damaged] as const])),
    );
    this.update(() => ({ installed, damaged }));
  }

  /** One "download-progress" payload; one without a total changes nothing. */
  progressEvent(payload: unknown): void {
    const parsed = progressPayload.safeParse(payload);
    if (!parsed.success) return;
    const { model, downloaded, total } = parsed.data;
    if (total === null || total === undefined || total <= 0) return;
    this.update((s) => ({ progress: { ...s.progress, [model]: downloaded / total } }));
  }

  async download(bridge: HostBridge, name: string): Promise<void> {
    this.update((s) => {
      const errors = { ...s.errors };
      delete errors[name];
      return {
        status: { ...s.status, [name]: 'downloading' },
        progress: { ...s.progress, [name]: 0 },
        errors,
      };
    });
    try {
      await bridge.invoke('download_whisper_model', { modelName: name });
    } catch (error) {
      const message = rejectionText(error);
      if (message === DOWNLOAD_CANCELLED) {
        this.update((s) => ({ status: { ...s.status, [name]: 'idle' } }));
        return;
      }
      this.update((s) => ({
        status: { ...s.status, [name]: 'error' },
        errors: { ...s.errors, [name]: message },
      }));
      return;
    }
    this.update((s) => {
      // The verified download took the damaged file's place.
      const damaged = { ...s.damaged };
      delete damaged[name];
      return { status: { ...s.status, [name]: 'done' }, damaged };
    });
    await this.refresh(bridge);
  }

  /** Stops a running download; the host removes what it had written and the row offers Download again. */
  async cancel(bridge: HostBridge, name: string): Promise<void> {
    try {
      await bridge.invoke('cancel_model_download', { modelName: name });
    } catch (error) {
      console.error('[ModelDownloader] cancel failed:', rejectionText(error));
    }
  }
}

/** The rows of this page. */
export const modelDownloads = new ModelDownloads();

/**
 * What a row shows: "done" once its file is listed sound, else its own status. A download running or failed is
 * shown over a listed file, and a file the host lists as damaged is an error with Download again.
 */
export function shownStatus(state: ModelDownloadsState, name: string): ModelStatus {
  const own = state.status[name];
  if (own === 'downloading' || own === 'error') return own;
  if (state.damaged[name] !== undefined) return 'error';
  if (state.installed.has(name)) return 'done';
  return own ?? 'idle';
}

/** The error line of a row: its download's failure, else why its file is damaged. */
export function shownError(state: ModelDownloadsState, name: string): string | undefined {
  if (state.status[name] === 'error') return state.errors[name];
  const damaged = state.damaged[name];
  if (damaged === undefined || state.status[name] === 'downloading') return undefined;
  return `The downloaded file is damaged (${damaged}). Download it again to replace it.`;
}

export function useModelDownloads(store: ModelDownloads): ModelDownloadsState {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
