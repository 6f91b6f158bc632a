/* global document, window, location, fetch, indexedDB, WebAssembly, setTimeout, console, URLSearchParams */
// The fixture page's module script. Started with "?scenario=<name>", it checks the host from inside the page and
// hands its findings to the test host's `test_report` command; without a scenario it only marks the page started.
document.documentElement.dataset.started = 'yes';

const ipc = () => window.__VERSARI_IPC__;
const call = (command, args = {}) => ipc().invoke(command, args);
const outcome = (promise) =>
  promise.then(
    (value) => ({ ok: value }),
    (error) => ({ error: error instanceof Error ? error.message : String(error) }),
  );
const report = (results) => call('test_report', { results });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(check, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (await check()) return true;
    await sleep(50);
  }
  return false;
}

async function onHostEvent(name, handler) {
  ipc().listen(name, handler);
  // The host holds a close only while the page says it listens.
  await call('plugin:event|listen', { event: name });
}

async function policy() {
  const params = new URLSearchParams(location.search);
  const results = {};
  results.version = await outcome(call('plugin:app|version'));
  results.bundleType = await outcome(call('plugin:app|bundle_type'));
  results.dialogSave = await outcome(call('plugin:dialog|save'));
  results.noBar = await outcome(call('plugin:window'));
  results.unknownHostCommand = await outcome(call('no_such_command'));
  results.openJavascript = await outcome(call('plugin:opener|open_url', { url: 'javascript:alert(1)' }));
  results.openHttps = await outcome(call('plugin:opener|open_url', { url: 'https://versari.test/help' }));
  const spellCheck = (languages) => call('plugin:webview|set_spell_checking_languages', { languages });
  results.spellCheck = await outcome(spellCheck(['en-GB']));
  results.spellCheckBad = await outcome(spellCheck(['en_GB']));
  results.secure = window.isSecureContext;
  results.config = window.__VERSARI_CONFIG__ ?? null;
  results.inlineStyle = window.getComputedStyle(document.getElementById('root')).color;

  const injected = document.createElement('script');
  injected.textContent = 'window.injectedRan = true;';
  document.body.appendChild(injected);
  results.injectedScriptRan = window.injectedRan === true;
  try {
    results.evalRan = window['ev' + 'al']('1 + 1') === 2;
  } catch {
    results.evalRan = false;
  }
  try {
    const module = await WebAssembly.compile(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    results.wasm = module instanceof WebAssembly.Module;
  } catch (error) {
    results.wasm = String(error);
  }
  const wasmFile = await fetch('/assets/mod.wasm');
  results.wasmType = wasmFile.headers.get('content-type');
  results.wasmStreaming = await WebAssembly.compileStreaming(fetch('/assets/mod.wasm')).then(
    () => true,
    (error) => String(error),
  );
  results.route = await fetch('/songs/42').then(async (r) => (await r.text()).includes('Versari test page'));
  const fetchText = (url) =>
    fetch(url).then(
      (r) => r.text(),
      (error) => `blocked: ${error}`,
    );
  results.serviceFetch = await fetchText(`${params.get('service')}/ping`);
  results.otherFetch = await fetchText(`${params.get('other')}/ping`);
  await report(results);
  await call('plugin:window|destroy');
}

async function close() {
  const results = { requests: 0 };
  await onHostEvent('close-requested', async () => {
    results.requests += 1;
    await sleep(300);
    results.visibleWhileHeld = await outcome(call('plugin:window|is_visible'));
    await report(results);
    await call('plugin:window|destroy');
  });
  results.close = await outcome(call('plugin:window|close'));
}

async function maximize() {
  const results = {};
  const maximized = async () => (await call('plugin:window|is_maximized')) === true;
  results.before = await maximized();
  await call('plugin:window|toggle_maximize');
  results.maximized = await until(maximized);
  await call('plugin:window|toggle_maximize');
  results.restored = await until(async () => !(await maximized()));
  await report(results);
  await call('plugin:window|destroy');
}

function openStore() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('versari-test', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('kv');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function store() {
  const db = await openStore();
  const value = new URLSearchParams(location.search).get('value');
  await new Promise((resolve, reject) => {
    const tx = db.transaction('kv', 'readwrite');
    tx.objectStore('kv').put(value, 'song');
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  });
  db.close();
  await report({ stored: value });
  await call('plugin:window|destroy');
}

async function load() {
  const db = await openStore();
  const value = await new Promise((resolve, reject) => {
    const request = db.transaction('kv').objectStore('kv').get('song');
    request.onsuccess = () => resolve(request.result ?? null);
    request.onerror = () => reject(request.error);
  });
  await report({ loaded: value });
  await call('plugin:window|destroy');
}

async function put(key, value) {
  const db = await openStore();
  await new Promise((resolve, reject) => {
    const tx = db.transaction('kv', 'readwrite');
    tx.objectStore('kv').put(value, key);
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  });
  db.close();
}

async function get(key) {
  const db = await openStore();
  const value = await new Promise((resolve, reject) => {
    const request = db.transaction('kv').objectStore('kv').get(key);
    request.onsuccess = () => resolve(request.result ?? null);
    request.onerror = () => reject(request.error);
  });
  db.close();
  return value;
}

// The first instance restarts; the one it starts reports with the arguments it got.
async function restart() {
  const runs = ((await get('runs')) ?? 0) + 1;
  await put('runs', runs);
  if (runs === 1) {
    await call('plugin:process|restart');
    return;
  }
  await report({ runs, search: location.search });
  await call('plugin:window|destroy');
}

// The page's unload listeners run however the window goes ("via" destroy, or an unheld close); one that asks
// to stay ("hold") does not keep the window. The listener's mark is kept in local storage, which the host
// writes out before it ends (a message sent this late may be overtaken by the exit); "unloaded" reads it.
async function unload() {
  const params = new URLSearchParams(location.search);
  window.localStorage.removeItem('unloaded');
  window.addEventListener('beforeunload', (event) => {
    // "busy" keeps the listener working for that many ms before it writes; "hang" never lets it finish.
    const busyUntil = params.has('hang') ? Infinity : Date.now() + Number(params.get('busy') ?? 0);
    while (Date.now() < busyUntil);
    window.localStorage.setItem('unloaded', params.get('via'));
    if (params.has('hold')) {
      event.preventDefault();
      event.returnValue = 'Stay?';
    }
  });
  const go = () => call(params.get('via') === 'close' ? 'plugin:window|close' : 'plugin:window|destroy');
  // A page only gets to ask once the user has used it: "click" waits for a real click first.
  if (params.has('click')) document.addEventListener('click', () => void go(), { once: true });
  else await go();
}

async function unloaded() {
  await report({ unloaded: window.localStorage.getItem('unloaded') });
  await call('plugin:window|destroy');
}

const scenarios = { policy, close, maximize, store, load, restart, unload, unloaded };
const scenario = scenarios[new URLSearchParams(location.search).get('scenario') ?? ''];
if (scenario && ipc()) {
  scenario().catch((error) => {
    console.error(error);
    report({ failure: String(error) }).finally(() => call('plugin:window|destroy'));
  });
}
