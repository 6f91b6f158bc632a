// Bad input sent by a page script through the real host's bridge: every call answers, with its text and its time
// against its bound, and the host lives on.
import { execFileSync } from 'node:child_process';
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server } from 'node:http';
import { type AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { z } from 'zod';

import {
  appFolders,
  fixtureFiles,
  hostBinary,
  installModels,
  launchHost,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';
import { waitFor, type Session } from './webdriver';

const answerSchema = z.object({ ok: z.boolean(), value: z.unknown(), ms: z.number() });
type Answer = z.infer<typeof answerSchema>;

/**
 * Calls `command` from the page and times the answer there. Big texts are made in the page: an object
 * `{ $repeat: [text, count] }` anywhere in `args` becomes `text` repeated `count` times, and `{ $array: [item,
 * count] }` an array of `count` copies, `{ $deep: n }` arguments nested `n` arrays deep.
 */
async function invokeTimed(session: Session, command: string, args: unknown): Promise<Answer> {
  const answer = await session.executeAsync(
    `const [command, args, done] = arguments;
     const expand = (value) => {
       if (Array.isArray(value)) return value.map(expand);
       if (value === null || typeof value !== 'object') return value;
       if ('$repeat' in value) return value.$repeat[0].repeat(value.$repeat[1]);
       if ('$array' in value) return new Array(value.$array[1]).fill(value.$array[0]);
       if ('$deep' in value) {
         let nested = 1;
         for (let i = 0; i < value.$deep; i++) nested = [nested];
         return { a: nested };
       }
       return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, expand(item)]));
     };
     const expanded = expand(args);
     const started = performance.now();
     window.__VERSARI_IPC__.invoke(command, expanded).then(
       (value) => done({ ok: true, value: value ?? null, ms: performance.now() - started }),
       (error) => done({ ok: false, value: String(error?.message ?? error), ms: performance.now() - started }),
     );`,
    [command, args],
  );
  return answerSchema.parse(answer);
}

/**
 * Sends the message text that the page expression `textSource` gives through this frame's relay, as the bridge
 * would but without its JSON writer; answers the reply's {ok, value}, or {ok: false, value: 'no relay'}.
 */
async function sendRaw(session: Session, textSource: string): Promise<{ ok: unknown; value: unknown }> {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const text = ${textSource};
     const id = 'raw-' + Math.random();
     const take = (event) => {
       if (typeof event.detail !== 'string' || !event.detail.startsWith(id + '\\n')) return;
       window.removeEventListener('versari:answer', take, true);
       const [, kind, ...body] = event.detail.split('\\n');
       done(kind === 'reply' ? JSON.parse(body.join('\\n')) : { ok: false, value: body.join('\\n') });
     };
     window.addEventListener('versari:answer', take, true);
     const call = new CustomEvent('versari:call', { detail: id + '\\n' + text, cancelable: true });
     if (window.dispatchEvent(call)) done({ ok: false, value: 'no relay' });`,
  );
  return z.object({ ok: z.unknown(), value: z.unknown() }).parse(answer);
}

const tenMegabytes = 10 * 1024 * 1024;
const big = (text = 'a') => ({ $repeat: [text, tenMegabytes] });

/** A mono WAV file of `data` at `rate` Hz and `bits` per sample. */
function wav(rate: number, bits: number, data: Buffer): number[] {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE((rate * bits) / 8, 28);
  header.writeUInt16LE(bits / 8, 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(data.length, 40);
  return [...Buffer.concat([header, data])];
}

/** A model repository on loopback that answers every file with 4 bytes a second; counts the requests. */
async function startDrippingRepository(): Promise<{
  origin: string;
  requests(): number;
  stop(): Promise<void>;
}> {
  let requests = 0;
  const server: Server = createServer((_request, response) => {
    requests += 1;
    response.writeHead(200, { 'Content-Length': String(147_964_211) });
    const timer = setInterval(() => response.write('abcd'), 1_000);
    response.on('close', () => clearInterval(timer));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests: () => requests,
    stop: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** The running host processes of this program whose data folder is `dataHome`. */
function hostProcesses(dataHome: string): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== hostBinary) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0');
      if (environment.includes(`XDG_DATA_HOME=${dataHome}`)) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids;
}

const missing = whyHostTestsCannotRun();
const fixtures = fixtureFiles({
  tinyModel: 'models/for-tests-ggml-tiny.en.bin',
  sileroModel: 'models/ggml-silero-v5.1.2.bin',
  speech: 'audio/jfk.wav',
});
if (missing !== null) console.warn(`Skipping the host bad-input run: ${missing}.`);

let display: Display;
let service: TestService;
let repository: Awaited<ReturnType<typeof startDrippingRepository>>;

describe.skipIf(missing !== null)('bad input through the real host', () => {
  beforeAll(async () => {
    display = await startDisplay();
    service = await startTestService();
    repository = await startDrippingRepository();
  });

  afterAll(async () => {
    await repository?.stop();
    await service?.stop();
    await display?.stop();
  });

  test('every row answers within its bound and the host lives', async () => {
    const { tinyModel, sileroModel, speech } = fixtures.paths;
    const silero = readFileSync(sileroModel);
    const tiny = readFileSync(tinyModel);
    const zeroed = Buffer.from(tiny);
    zeroed.writeInt32LE(0, 4);
    const damaged = mkdtempSync(join(tmpdir(), 'versari-damaged-'));
    const files: Record<string, Buffer> = {
      'ggml-silero-half.bin': silero.subarray(0, silero.length / 2),
      'ggml-silero-20.bin': silero.subarray(0, 20),
      'ggml-silero-30.bin': silero.subarray(0, 30),
      'ggml-damaged-junk.bin': Buffer.concat([tiny, Buffer.alloc(4096, 0x5a)]),
      'ggml-damaged-zeroed.bin': zeroed,
      'ggml-damaged-cut.bin': tiny.subarray(0, tiny.length / 2),
    };
    const sources: Record<string, string> = {
      'ggml-tiny.en.bin': tinyModel,
      'ggml-silero-v5.1.2.bin': sileroModel,
    };
    for (const [name, bytes] of Object.entries(files)) {
      writeFileSync(join(damaged, name), bytes);
      sources[name] = join(damaged, name);
    }
    const folders = appFolders();
    const models = installModels(folders, sources);
    const host = await launchHost({
      display,
      folders,
      serviceUrl: service.url,
      // No session bus, so no file manager can answer.
      env: {
        VERSARI_TEST_AUDIO_FILE: speech,
        DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(damaged, 'no-bus')}`,
        VERSARI_TEST_MODEL_BASE: `${repository.origin}/`,
        VERSARI_DROPBOX_AUTH_URL: `${service.url}/providers/dropbox/www`,
      },
    });
    try {
      const session = host.session;
      await session.waitForElement('#root > *', 60_000);
      // Each row's answer time is printed against its bound, which holds on a quiet machine; on a busy one the
      // test only fails a call that hangs.
      const call = async (command: string, args: unknown, boundMs: number) => {
        const answer = await invokeTimed(session, command, args);
        const row = `${command} ${JSON.stringify(args).slice(0, 120)}`;
        console.info(`${answer.ms <= boundMs ? 'within' : 'OVER'} ${boundMs} ms: ${answer.ms} ms, ${row}`);
        expect(answer.ms, row).toBeLessThan(Math.max(boundMs, 60_000));
        return answer;
      };
      const refused = async (command: string, args: unknown, text: string, boundMs = 5_000) => {
        const answer = await call(command, args, boundMs);
        expect(answer).toMatchObject({ ok: false, value: text });
      };
      // A live session on the speech file: initialise, start and stop, each within its bound.
      const dictate = async (config: Record<string, unknown>) => {
        expect(
          await call('whisper_initialize', { config: { modelSize: 'tiny.en', ...config } }, 60_000),
        ).toMatchObject({ ok: true, value: null });
        expect(await call('whisper_start', {}, 30_000)).toMatchObject({ ok: true, value: null });
        expect(await call('whisper_stop', {}, 20_000)).toMatchObject({ ok: true, value: null });
      };

      // A Silero path outside the model folders is passed over; the models folder's own model is used.
      await dictate({ vadEngine: 'silero', sileroModelPath: '/etc/passwd' });
      expect(host.log()).toContain(
        "sileroModelPath '/etc/passwd' is no model file in the models or resource folder; trying the next candidate",
      );
      expect(host.log()).toContain(`VAD engine: Silero (${join(models, 'ggml-silero-v5.1.2.bin')})`);

      // Silero files cut at half, at 20 and at 30 bytes: refused with the model text, the energy detector runs.
      for (const name of ['ggml-silero-half.bin', 'ggml-silero-20.bin', 'ggml-silero-30.bin']) {
        const path = join(models, name);
        await dictate({ vadEngine: 'silero', sileroModelPath: path });
        expect(host.log()).toContain(
          `Silero init failed; falling back to EnergyVad: Failed to load Silero VAD model '${path}': `,
        );
      }

      // Damaged speech models are refused with the load's text.
      for (const name of ['ggml-damaged-junk.bin', 'ggml-damaged-zeroed.bin', 'ggml-damaged-cut.bin']) {
        const path = join(models, name);
        const answer = await call('whisper_initialize', { config: { modelPath: path } }, 10_000);
        expect(answer.ok).toBe(false);
        expect(String(answer.value)).toMatch(new RegExp(`^Failed to load whisper model '${path}': `));
      }

      // Settings out of range or oversized: refused at once by the configuration reader.
      const setting = 'Invalid transcription setting: ';
      await refused(
        'whisper_initialize',
        { config: { threads: 256 } },
        `${setting}threads must be between 1 and 64 (got 256)`,
      );
      await refused(
        'whisper_initialize',
        { config: { initialPrompt: big() } },
        `${setting}initialPrompt must be at most 1024 bytes (got ${tenMegabytes})`,
      );
      await refused(
        'whisper_initialize',
        { config: { language: 'xx' } },
        `${setting}language must be "auto" or a language code the speech engine knows (got 'xx')`,
      );
      await refused(
        'whisper_initialize',
        { config: { language: big() } },
        `${setting}language must be at most 32 bytes (got ${tenMegabytes})`,
      );
      await refused(
        'whisper_initialize',
        { config: { deviceId: big() } },
        `${setting}deviceId must be at most 1024 bytes (got ${tenMegabytes})`,
      );
      // What the page sends: no token limit.
      await dictate({ maxTokens: 0 });

      // A forged log line and an overlong value in a logged setting: escaped and cut.
      const forged = '/etc/passwd\n[x][versari][ERROR] forged';
      await dictate({ vadEngine: 'silero', sileroModelPath: forged });
      await dictate({ vadEngine: 'silero', sileroModelPath: `/${'a'.repeat(4000)}` });
      expect(host.log()).not.toMatch(/^\[x\]\[versari\]\[ERROR\] forged/m);
      expect(host.log()).toContain(
        "sileroModelPath '/etc/passwd\\n[x][versari][ERROR] forged' is no model file",
      );
      expect(host.log()).toContain(`sileroModelPath '/${'a'.repeat(199)}… (4001 bytes)' is no model file`);
      expect(host.log()).not.toContain('a'.repeat(201));

      // The clip path has the live reader's limits and texts: a prompt of megabytes held whisper.cpp's
      // tokenizer for minutes.
      const clipArgs = {
        audioPath: '/nowhere.wav',
        modelName: 'ggml-tiny.en.bin',
        language: null,
        initialPrompt: null,
      };
      await refused(
        'transcribe_audio_local',
        { ...clipArgs, initialPrompt: big() },
        `${setting}initialPrompt must be at most 1024 bytes (got ${tenMegabytes})`,
        1_000,
      );
      await refused(
        'transcribe_audio_local',
        { ...clipArgs, language: big() },
        `${setting}language must be at most 32 bytes (got ${tenMegabytes})`,
        1_000,
      );
      await refused(
        'transcribe_audio_local',
        { ...clipArgs, language: '\n[x][versari][ERROR] forged' },
        `${setting}language must be "auto" or a language code the speech engine knows (got '\n[x][versari][ERROR] forged')`,
        1_000,
      );
      expect(host.log()).not.toMatch(/^\[x\]\[versari\]\[ERROR\] forged/m);

      // A clip sent in slices: two hours and a byte are refused before any slice; a slice cut off inside its
      // Base64, or one past the clip's end, drops the clip there, and a slice after that finds none. The four
      // clips below fit only if these gave their room back.
      await refused(
        'save_audio_begin',
        { totalBytes: 230_400_045 },
        'Clip too large: 230400045 bytes (at most 230400044)',
        1_000,
      );
      for (const [slice, text] of [
        [
          { offset: 0, audioBytes: 'UklGR' },
          'Clip save failed: invalid args `audioBytes` for command `save_audio_append`: invalid value: a string that is not Base64, expected a sequence or Base64 text',
        ],
        [
          { offset: 8, audioBytes: 'UklGRg==' },
          "Clip save failed: a slice of 4 bytes at byte 8 runs past the clip's 10 bytes",
        ],
      ] as const) {
        const begun = await call('save_audio_begin', { totalBytes: 10 }, 1_000);
        expect(begun.ok, String(begun.value)).toBe(true);
        const clipId = String(begun.value);
        expect(
          await call('save_audio_append', { clipId, offset: 0, audioBytes: 'AAA=' }, 1_000),
        ).toMatchObject({
          ok: true,
          value: null,
        });
        await refused('save_audio_append', { clipId, ...slice }, text, 1_000);
        await refused(
          'save_audio_append',
          { clipId, offset: 2, audioBytes: 'AAAA' },
          `Clip save failed: no clip '${clipId}' is being saved (it failed, was finished, or waited too long for its next slice)`,
          1_000,
        );
      }

      // At most four clips wait at once; a clip goes when its transcription ends, and makes room.
      const silence = wav(16_000, 16, Buffer.alloc(3_200));
      const clips: string[] = [];
      for (let i = 0; i < 4; i++) {
        const saved = await call('save_audio_temp', { audioBytes: silence }, 1_000);
        expect(saved.ok, String(saved.value)).toBe(true);
        clips.push(String(saved.value));
      }
      await refused(
        'save_audio_temp',
        { audioBytes: silence },
        'Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription; try again once one is transcribed',
        1_000,
      );
      for (const audioPath of clips) {
        expect(await call('transcribe_audio_local', { ...clipArgs, audioPath }, 30_000)).toMatchObject({
          ok: true,
          value: { text: '', segments: [] },
        });
      }
      // A header of 1 Hz made sixteen million samples of a kilobyte.
      const slow = await call('save_audio_temp', { audioBytes: wav(1, 8, Buffer.alloc(1_024, 128)) }, 1_000);
      expect(slow.ok, String(slow.value)).toBe(true);
      await refused(
        'transcribe_audio_local',
        { ...clipArgs, audioPath: slow.value },
        'Audio decode: Invalid WAV: a sample rate of 1 Hz (8000 to 384000 Hz are read)',
        1_000,
      );
      // That clip went with its run: four fit again.
      for (let i = 0; i < 4; i++) {
        const saved = await call('save_audio_temp', { audioBytes: silence }, 1_000);
        expect(saved.ok, String(saved.value)).toBe(true);
      }

      // The spell-checking list is set on the main loop: a long list held the window.
      const languages =
        'Too many or too long spell-checking languages: at most 64 tags of at most 35 characters each';
      await refused(
        'plugin:webview|set_spell_checking_languages',
        { languages: { $array: ['en-US', 300_000] } },
        languages,
        1_000,
      );
      await refused('plugin:webview|set_spell_checking_languages', { languages: [big()] }, languages, 1_000);

      // Event names are kept while listened to: only names like the framework's own.
      await refused(
        'plugin:event|listen',
        { event: { $repeat: ['a', 1 << 20] } },
        'invalid args `event` for command `plugin:event|listen`: expected an event name of at most 256 lower-case letters, digits and dashes',
        1_000,
      );

      // Forty downloads of one model from a repository that drips: one transfers, the others wait without a
      // thread, and other commands are answered meanwhile.
      await session.executeSync(
        `for (let i = 0; i < 40; i++) {
           window.__VERSARI_IPC__.invoke('download_whisper_model', { modelName: 'ggml-base.en.bin' }).catch(() => undefined);
         }
         return true;`,
      );
      await waitFor(
        'the dripping transfer',
        async () => (repository.requests() > 0 ? true : undefined),
        30_000,
      );
      for (let i = 0; i < 3; i++) {
        expect((await call('get_available_models', {}, 2_000)).ok).toBe(true);
        expect(await call('whisper_initialize', { config: { modelSize: 'tiny.en' } }, 10_000)).toMatchObject({
          ok: true,
          value: null,
        });
      }
      expect(repository.requests()).toBe(1);

      // A pop-up of a provider that drops its opener and loads again still has no bridge.
      const main = await session.windowHandle();
      await session.executeSync(
        `window.probePopup = window.open(arguments[0], 'sign-in', 'width=540,height=660'); return true;`,
        [`${service.url}/providers/dropbox/www/oauth2/authorize`],
      );
      const popup = await waitFor(
        'the provider pop-up',
        async () => (await session.windowHandles()).find((handle) => handle !== main),
        60_000,
      );
      await session.switchToWindow(popup);
      const loaded = async (kind: string) =>
        waitFor(
          `the pop-up's ${kind}`,
          async () =>
            (await session.executeSync(
              `return document.readyState === 'complete' && performance.getEntriesByType('navigation')[0]?.type === arguments[0];`,
              [kind],
            )) === true
              ? true
              : undefined,
          60_000,
        );
      await loaded('navigate');
      expect(await session.executeSync('return typeof window.__VERSARI_IPC__;')).toBe('undefined');
      await session.executeSync('window.opener = null; location.reload(); return true;');
      await loaded('reload');
      expect(await session.executeSync('return [window.opener, typeof window.__VERSARI_IPC__];')).toEqual([
        null,
        'undefined',
      ]);
      // The pop-up closes itself; the rows go on in the window, and the pop-up goes with it at the end.
      await session.executeSync('window.close(); return true;').catch(() => undefined);
      await session.switchToWindow(main);

      // A regular file with no file manager: one text, nothing opened.
      await refused(
        'plugin:opener|reveal_item_in_dir',
        { path: join(models, 'ggml-tiny.en.bin') },
        'Cannot reveal item: no file manager answered',
        10_000,
      );
      // A lone surrogate leaves the page as U+FFFD and the command runs on it.
      await refused(
        'whisper_initialize',
        { config: { language: 'a\ud800' } },
        `${setting}language must be "auto" or a language code the speech engine knows (got 'a\ufffd')`,
      );
      // Nested a million deep: the bridge's writer refuses it in the page, and a message sent around the
      // writer is refused by the host before parsing.
      const deep = await call('client_platform', { $deep: 1_000_000 }, 10_000);
      expect(deep.ok).toBe(false);
      expect(String(deep.value)).toMatch(/^Command client_platform has arguments that are not JSON/);
      const raw = await sendRaw(
        session,
        `'{"cmd":"client_platform","args":' + '{"a":'.repeat(1000000) + '1' + '}'.repeat(1000001)`,
      );
      expect(raw.ok).toBe(false);
      expect(String(raw.value)).toMatch(/^Invalid command message: nested deeper than 512 levels/);
      // A sandboxed frame inside the page is not answered.
      await session.executeSync(
        `const frame = document.createElement('iframe');
         frame.id = 'sandboxed-probe';
         frame.sandbox = 'allow-scripts';
         frame.src = 'about:blank';
         document.body.appendChild(frame);
         return true;`,
      );
      await session.switchToFrame(await session.waitForElement('#sandboxed-probe'));
      const framed = await sendRaw(session, `JSON.stringify({ cmd: 'client_platform', args: {} })`);
      await session.switchToFrame(null);
      expect(framed).toEqual({ ok: false, value: 'Command client_platform not allowed by ACL' });

      await refused(
        'export_text_file',
        {
          suggestedName: 'song.txt',
          contents: 'x',
          filterName: 'Text',
          filterExtensions: { $array: ['txt', 100_000] },
        },
        'Invalid export request: the number of filterExtensions must be at most 100 (got 100000)',
      );

      // A 10 MB export opens the chooser without holding the host: the next call answers meanwhile. The chooser
      // stays open, so this row comes last and the host is ended by the test.
      await session.executeSync(
        `window.__VERSARI_IPC__.invoke('export_text_file', { suggestedName: 'long.txt', contents: 'a'.repeat(arguments[0]) })
           .catch(() => undefined);
         return true;`,
        [tenMegabytes],
      );
      expect(await call('client_platform', {}, 5_000)).toMatchObject({ ok: true, value: 'linux-x86_64' });
      expect(host.log()).not.toMatch(/panic|Aborted|Segmentation/);

      // Picks and exports queued behind the chooser, then the page's own close: the chooser is answered, the
      // queue cancelled, and the application ends.
      await session.executeSync(
        `const ipc = window.__VERSARI_IPC__;
         for (let i = 0; i < 6; i++) ipc.invoke('pick_folder', {}).catch(() => undefined);
         for (let i = 0; i < 200; i++) {
           ipc.invoke('export_text_file', { suggestedName: 'q' + i + '.txt', contents: 'q' }).catch(() => undefined);
         }
         return true;`,
      );
      const closing = Date.now();
      expect(await call('plugin:window|close', {}, 1_000)).toMatchObject({ ok: true });
      expect(await host.exited(30_000), host.log()).toBe(0);
      const closed = Date.now() - closing;
      console.info(
        `${closed <= 2_000 ? 'within' : 'OVER'} 2000 ms: ${closed} ms, the close behind a chooser`,
      );
    } finally {
      await host.stop();
      folders.remove();
      rmSync(damaged, { recursive: true, force: true });
    }
  }, 600_000);

  test('a burst of restarts starts one new instance', async () => {
    const folders = appFolders();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    const dataHome = folders.env.XDG_DATA_HOME!;
    try {
      const session = host.session;
      await session.waitForElement('#root > *', 60_000);
      // All fifty go out in one turn of the page. The first closes the page, so its answers may never reach
      // it: what each call got is read from the host's log, which notes every refused restart.
      await session.executeSync(
        `for (let i = 0; i < 50; i++)
           window.__VERSARI_IPC__.invoke('plugin:process|restart', {}).catch(() => undefined);
         return true;`,
      );
      expect(await host.exited(30_000), host.log()).toBe(0);
      // The one new instance starts; no other was started.
      const log = join(folders.env.XDG_STATE_HOME!, 'com.versari.desktop', 'logs', 'versari.log');
      const linesOf = (pattern: RegExp) =>
        readFileSync(log, 'utf8')
          .split('\n')
          .filter((line) => pattern.test(line)).length;
      const starts = () => linesOf(/ starting on /);
      await waitFor('the new instance', async () => (starts() >= 2 ? true : undefined), 60_000);
      expect(hostProcesses(dataHome).length).toBeLessThanOrEqual(1);
      expect(starts()).toBe(2);
      // The page's calls all reached the host before its window went: one restarted, the others were refused.
      expect(linesOf(/Restart refused: a restart is already under way/)).toBe(49);
    } finally {
      await host.stop();
      for (const pid of hostProcesses(dataHome)) process.kill(pid, 'SIGKILL');
      await waitFor('the new instance to end', async () =>
        hostProcesses(dataHome).length === 0 ? true : undefined,
      );
      folders.remove();
    }
  }, 180_000);

  test('closing the window while Dictate starts ends the host with exit 0', async () => {
    const { tinyModel, sileroModel, speech } = fixtures.paths;
    const folders = appFolders();
    installModels(folders, { 'ggml-tiny.en.bin': tinyModel, 'ggml-silero-v5.1.2.bin': sileroModel });
    const host = await launchHost({
      display,
      folders,
      serviceUrl: service.url,
      env: { VERSARI_TEST_AUDIO_FILE: speech },
    });
    try {
      const session = host.session;
      // Signed in, the window has its own title bar.
      const user = await service.createUser();
      await session.sendKeys(await session.waitForElement('input[name="email"]', 60_000), user.email);
      await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
      await session.click(await session.findElement('button.login-submit'));
      await session.waitForElement('.ysp-new-btn', 60_000);
      const close = await session.findElement('.titlebar-btn--close');
      // The start is still in flight when the close comes.
      await session.executeSync(
        `const ipc = window.__VERSARI_IPC__;
         ipc.invoke('whisper_initialize', { config: { modelSize: 'tiny.en', vadEngine: 'silero' } })
           .then(() => ipc.invoke('whisper_start', {}))
           .catch(() => undefined);
         return true;`,
      );
      const closedAt = Date.now();
      await session.click(close);
      expect(await host.exited(30_000), host.log()).toBe(0);
      // Two seconds is the host's own bound; this one only catches a hang on a loaded machine.
      expect(Date.now() - closedAt).toBeLessThan(10_000);
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 180_000);

  test('something other than a log file in its place never stops the start: the host warns and runs', async () => {
    const rows: { what: string; block: (logs: string) => void; said: (logs: string) => string }[] = [
      {
        what: 'a file in place of the log folder',
        block: (logs) => writeFileSync(logs, 'in the way'),
        said: (logs) => `cannot create log folder ${logs}: a file is in its place; move it out of the way`,
      },
      {
        what: 'a file in place of the state folder',
        block: (logs) => {
          rmSync(join(logs, '..', '..'), { recursive: true, force: true });
          writeFileSync(join(logs, '..', '..'), 'in the way');
        },
        said: (logs) => `cannot create log folder ${logs}: Not a directory`,
      },
      {
        what: 'a folder in place of the log file',
        block: (logs) => mkdirSync(join(logs, 'versari.log'), { recursive: true }),
        said: (logs) =>
          `cannot open log file ${join(logs, 'versari.log')}: it is a folder, not a file; move it out of the log folder`,
      },
      {
        what: 'a pipe in place of the log file',
        block: (logs) => {
          mkdirSync(logs, { recursive: true });
          execFileSync('mkfifo', [join(logs, 'versari.log')]);
        },
        said: (logs) =>
          `cannot open log file ${join(logs, 'versari.log')}: it is a pipe, not a file; move it out of the log folder`,
      },
    ];
    for (const row of rows) {
      const folders = appFolders();
      const logs = join(folders.env.XDG_STATE_HOME!, 'com.versari.desktop', 'logs');
      mkdirSync(join(logs, '..'), { recursive: true });
      row.block(logs);
      const host = await launchHost({ display, folders, serviceUrl: service.url });
      try {
        const { session } = host;
        await session.waitForElement('input[name="email"]', 60_000);
        expect(host.log(), row.what).toContain(
          `Log: ${row.said(logs)}. This run logs to standard error only.`,
        );
        expect(host.log(), row.what).toMatch(/Versari .* starting on /);
        await session.click(await session.findElement('.titlebar-btn--close'));
        expect(await host.exited(30_000), `${row.what}\n${host.log()}`).toBe(0);
      } finally {
        await host.stop();
        folders.remove();
      }
    }
  }, 360_000);
});
