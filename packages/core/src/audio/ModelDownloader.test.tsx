// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, expect, test } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from './host-bridge';
import { ModelDownloader } from './ModelDownloader';
import { DOWNLOAD_PROGRESS_EVENT, DOWNLOADABLE_MODELS, ModelDownloads } from './model-downloads';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const TINY = 'ggml-tiny.en.bin';
const BASE = 'ggml-base.en.bin';

let mounted: { root: Root; container: HTMLElement } | null = null;

async function mount(bridge: FakeHostBridge, store: ModelDownloads) {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  await act(async () => {
    root.render(
      <HostBridgeProvider bridge={bridge}>
        <ModelDownloader store={store} />
      </HostBridgeProvider>,
    );
  });
  mounted = { root, container };
  return container;
}

async function unmount() {
  if (!mounted) return;
  const { root, container } = mounted;
  await act(async () => root.unmount());
  container.remove();
  mounted = null;
}

afterEach(unmount);

function row(container: HTMLElement, name: string): HTMLElement {
  const found = container.querySelector<HTMLElement>(`.model-row[data-model="${name}"]`);
  if (!found) throw new Error(`no row for ${name}`);
  return found;
}

/** What a row offers: its badge or button text, its progress label and its error line. */
function shown(container: HTMLElement, name: string) {
  const r = row(container, name);
  return {
    action: r.querySelector('.model-action')?.textContent ?? '',
    progress: r.querySelector('.model-progress-label')?.textContent ?? null,
    error: r.querySelector('.model-error')?.textContent ?? null,
  };
}

function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function click(button: Element | null) {
  if (!(button instanceof HTMLElement)) throw new Error('no button');
  await act(async () => button.click());
}

test('the catalogue rows, in order, with their size texts and a titled Download button', async () => {
  const container = await mount(
    new FakeHostBridge().answer('get_available_models', { value: [] }),
    new ModelDownloads(),
  );
  const labels = [...container.querySelectorAll('.model-label')].map((l) => l.textContent);
  expect(labels).toEqual(['Tiny (English) ~78 MB', 'Base (English) ~148 MB', 'Small (English) ~488 MB']);
  expect(DOWNLOADABLE_MODELS.map((m) => m.name)).toEqual([TINY, BASE, 'ggml-small.en.bin']);
  expect(row(container, TINY).querySelector('.model-download-btn')?.getAttribute('title')).toBe(
    'Download Tiny (English)',
  );
});

test('a listed file of size 0 is not installed; a listed file above 0 is', async () => {
  const bridge = new FakeHostBridge().answer('get_available_models', {
    value: [
      { name: TINY, size_bytes: 0, path: '/m/ggml-tiny.en.bin' },
      { name: BASE, size_bytes: 147_964_211, path: '/m/ggml-base.en.bin' },
    ],
  });
  const container = await mount(bridge, new ModelDownloads());
  expect(shown(container, TINY).action).toBe('Download');
  expect(shown(container, BASE).action).toBe('Downloaded');
});

test('a download shows its percentage from the events, then Downloaded once the host answers', async () => {
  const answer = deferred<string>();
  const bridge = new FakeHostBridge()
    .answer(
      'get_available_models',
      { value: [] },
      { value: [{ name: TINY, size_bytes: 586_836, path: '/m/t' }] },
    )
    .answer('download_whisper_model', () => answer.promise);
  const container = await mount(bridge, new ModelDownloads());
  await click(row(container, TINY).querySelector('.model-download-btn'));
  expect(bridge.invokes.at(-1)).toEqual({ command: 'download_whisper_model', args: { modelName: TINY } });
  expect(shown(container, TINY)).toEqual({ action: 'Downloading…Cancel', progress: '0%', error: null });

  await act(async () =>
    bridge.emit(DOWNLOAD_PROGRESS_EVENT, { model: TINY, downloaded: 246_471, total: 586_836 }),
  );
  expect(shown(container, TINY).progress).toBe('42%');
  expect(row(container, TINY).querySelector<HTMLElement>('.model-progress-fill')?.style.width).toBe('42%');
  // An event for another model moves that model's value, not this row.
  await act(async () => bridge.emit(DOWNLOAD_PROGRESS_EVENT, { model: BASE, downloaded: 1, total: 2 }));
  expect(shown(container, TINY).progress).toBe('42%');

  await act(async () => answer.resolve('/m/ggml-tiny.en.bin'));
  expect(shown(container, TINY)).toEqual({ action: 'Downloaded', progress: null, error: null });
});

test('a response without a length shows 0 % until the end', async () => {
  const answer = deferred<string>();
  const bridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] })
    .answer('download_whisper_model', () => answer.promise);
  const container = await mount(bridge, new ModelDownloads());
  await click(row(container, TINY).querySelector('.model-download-btn'));
  await act(async () =>
    bridge.emit(DOWNLOAD_PROGRESS_EVENT, { model: TINY, downloaded: 400_000, total: null }),
  );
  expect(shown(container, TINY).progress).toBe('0%');
  await act(async () => answer.resolve('/m/t'));
});

test('a failed download shows the host text and offers Download again, which clears it', async () => {
  const text =
    'Download of ggml-tiny.en.bin was incomplete or damaged (ggml-tiny.en.bin does not match its published SHA-256); please try again.';
  const second = deferred<string>();
  const bridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] })
    .answer('download_whisper_model', { reject: text }, () => second.promise);
  const container = await mount(bridge, new ModelDownloads());
  await click(row(container, TINY).querySelector('.model-download-btn'));
  expect(shown(container, TINY)).toEqual({ action: 'Download', progress: null, error: text });

  await click(row(container, TINY).querySelector('.model-download-btn'));
  expect(shown(container, TINY)).toEqual({ action: 'Downloading…Cancel', progress: '0%', error: null });
  await act(async () => second.reject(new Error('Download failed: HTTP 404 Not Found')));
  expect(shown(container, TINY).error).toBe('Download failed: HTTP 404 Not Found');
});

test('a listed file of the right size that fails its check offers Download again, not Downloaded', async () => {
  const text =
    'Download of ggml-tiny.en.bin was incomplete or damaged (ggml-tiny.en.bin does not match its published SHA-256); please try again.';
  const listed = { value: [{ name: TINY, size_bytes: 77_704_715, path: `/m/${TINY}` }] };
  const again = deferred<string>();
  const bridge = new FakeHostBridge()
    .answer('get_available_models', listed)
    .answer('download_whisper_model', { reject: text }, () => again.promise);
  const store = new ModelDownloads();
  const container = await mount(bridge, store);
  expect(shown(container, TINY).action).toBe('Downloaded');
  // Its download ran (elsewhere in the page, or before the file was listed) and the file failed its check.
  await act(async () => store.download(bridge, TINY));
  expect(shown(container, TINY)).toEqual({ action: 'Download', progress: null, error: text });
  await unmount();
  const reopened = await mount(bridge, store);
  expect(shown(reopened, TINY)).toEqual({ action: 'Download', progress: null, error: text });
  await click(row(reopened, TINY).querySelector('.model-download-btn'));
  expect(shown(reopened, TINY)).toEqual({ action: 'Downloading…Cancel', progress: '0%', error: null });
  await act(async () => again.resolve(`/m/${TINY}`));
  expect(shown(reopened, TINY).action).toBe('Downloaded');
});

test('a file the host lists as damaged shows why, with Download, until a download replaces it', async () => {
  const reason = 'ggml-tiny.en.bin does not match its published SHA-256';
  const listed = [
    { name: TINY, size_bytes: 77_704_715, path: `/m/${TINY}`, damaged: reason },
    { name: BASE, size_bytes: 147_964_211, path: `/m/${BASE}` },
  ];
  const download = deferred<string>();
  const bridge = new FakeHostBridge()
    .answer(
      'get_available_models',
      { value: listed },
      { value: [{ ...listed[0], damaged: undefined }, listed[1]] },
    )
    .answer('download_whisper_model', () => download.promise);
  const container = await mount(bridge, new ModelDownloads());
  expect(shown(container, TINY)).toEqual({
    action: 'Download',
    progress: null,
    error: `The downloaded file is damaged (${reason}). Download it again to replace it.`,
  });
  expect(shown(container, BASE).action).toBe('Downloaded');
  await click(row(container, TINY).querySelector('.model-download-btn'));
  expect(shown(container, TINY)).toEqual({ action: 'Downloading…Cancel', progress: '0%', error: null });
  await act(async () => download.resolve(`/m/${TINY}`));
  expect(shown(container, TINY)).toEqual({ action: 'Downloaded', progress: null, error: null });
});

test('Cancel on a running download asks the host to stop it; the row then offers Download, with no error', async () => {
  const running = deferred<string>();
  const bridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] })
    .answer('download_whisper_model', () => running.promise)
    .answer('cancel_model_download', () => {
      running.reject('Download cancelled');
      return null;
    });
  const container = await mount(bridge, new ModelDownloads());
  await click(row(container, TINY).querySelector('.model-download-btn'));
  expect(shown(container, TINY)).toEqual({ action: 'Downloading…Cancel', progress: '0%', error: null });
  expect(row(container, BASE).querySelector('.model-cancel-btn')).toBeNull();
  await click(row(container, TINY).querySelector('.model-cancel-btn'));
  expect(bridge.invokes.at(-1)).toEqual({ command: 'cancel_model_download', args: { modelName: TINY } });
  expect(shown(container, TINY)).toEqual({ action: 'Download', progress: null, error: null });
});

test('a download that succeeds while the following listing fails still reads Downloaded', async () => {
  const bridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] }, { reject: 'Cannot read models dir: Permission denied' })
    .answer('download_whisper_model', { value: '/m/t' });
  const container = await mount(bridge, new ModelDownloads());
  await click(row(container, TINY).querySelector('.model-download-btn'));
  expect(bridge.commands().filter((c) => c === 'get_available_models')).toHaveLength(2);
  expect(shown(container, TINY).action).toBe('Downloaded');
});

test('opened again mid-download, the manager shows the download running and no second button', async () => {
  const answer = deferred<string>();
  const store = new ModelDownloads();
  const bridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] })
    .answer('download_whisper_model', () => answer.promise);
  let container = await mount(bridge, store);
  await click(row(container, TINY).querySelector('.model-download-btn'));
  await unmount();
  expect(bridge.listenerCount(DOWNLOAD_PROGRESS_EVENT)).toBe(0);

  container = await mount(bridge, store);
  await act(async () =>
    bridge.emit(DOWNLOAD_PROGRESS_EVENT, { model: TINY, downloaded: 293_418, total: 586_836 }),
  );
  expect(shown(container, TINY)).toEqual({ action: 'Downloading…Cancel', progress: '50%', error: null });
  await act(async () => answer.resolve('/m/t'));
  expect(shown(container, TINY).action).toBe('Downloaded');
  expect(bridge.commands().filter((c) => c === 'download_whisper_model')).toHaveLength(1);
});

test('unreadable answers and payloads change nothing', async () => {
  const bridge = new FakeHostBridge().answer('get_available_models', { value: { not: 'a list' } });
  const container = await mount(bridge, new ModelDownloads());
  await act(async () => bridge.emit(DOWNLOAD_PROGRESS_EVENT, 'garbage'));
  expect(shown(container, TINY)).toEqual({ action: 'Download', progress: null, error: null });
});
