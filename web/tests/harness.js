// What the page's tests and its benchmark share: headless Chromium, the page opened in it,
// keys typed and text pasted into it, and the same keys typed into the native program at
// a pseudo-terminal (native_session.py).

import childProcess from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

const SKIPPED = 77;  // CTest's SKIP_RETURN_CODE for these tests
// How long a wait for the page may take before the test fails: far more than any step takes
// on a slow or busy machine (Puppeteer's own default, 30 seconds, is not).
const WAIT_MS = 5 * 60 * 1000;

// A fixed sequence of pseudo-random numbers below `limit`, the same for the same seed.
function numbers(count, limit, seed = 12345) {
  const list = [];
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    list.push(seed % limit);
  }
  return list;
}

// A thousand lines as a student might paste them: numbers, minimum queries, words, blanks.
const THOUSAND_LINES = numbers(1000, 1000, 7).map((n, i) =>
  i % 10 === 0 ? String(n) : i % 10 < 6 ? '-1' : i % 10 < 9 ? 'word ' + n : '').join('\n') + '\n';

// The build folder's parts that the tests use; null and a reason where one is missing.
function findParts(buildDir) {
  const parts = {
    build: buildDir,
    page: path.join(buildDir, 'web', 'index.html'),
    program: path.join(buildDir, 'bstree'),
    modules: path.join(buildDir, 'web-npm', 'node_modules'),
    chromium: process.env.BSTREE_CHROMIUM || onPath(['chromium', 'chromium-browser', 'google-chrome']),
    python: onPath(['python3']),
  };
  if (!parts.chromium) return { missing: 'no Chromium (set BSTREE_CHROMIUM to use another one)' };
  if (!parts.python) return { missing: 'no python3, which drives the native program' };
  if (!fs.existsSync(parts.page)) return { missing: 'the page is not built (emscripten missing: tools/deps web)' };
  if (!fs.existsSync(parts.program)) {
    // Not a reason to skip: the build is not finished.
    throw new Error(`${parts.program} is not built: cmake --build ${buildDir}`);
  }
  return parts;
}

function onPath(names) {
  for (const name of names) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // not here
      }
    }
  }
  return null;
}

// A package of the build's node_modules folder (`make web` installs them there).
function fromModules(modules, name) {
  return createRequire(path.join(modules, 'here.js'))(name);
}

async function launch(parts) {
  const puppeteer = fromModules(parts.modules, 'puppeteer-core');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // refused as root without
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bstree-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: parts.chromium, headless: true, args, userDataDir, protocolTimeout: 300000,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// A static server of `dir` on a free port of 127.0.0.1; resolves to { url, close }. `headers`
// are sent with every file, such as { 'Content-Security-Policy': ... }.
function serve(dir, { headers = {} } = {}) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
    '.svg': 'image/svg+xml' };
  const server = http.createServer((request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const type = types[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, { ...headers, 'Content-Type': type });
      response.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// Serves `dir` as serve does, its address let read and write the clipboard in the
// browser's default context, as a person grants it; resolves to the server.
async function serveWithClipboard(browser, dir, permissions = ['clipboard-read', 'clipboard-sanitized-write']) {
  const server = await serve(dir);
  await browser.defaultBrowserContext().overridePermissions(server.url.slice(0, -1), permissions);
  return server;
}

// Opens the page in a new tab and waits for the program's first read (or its end). Every address the
// page asks for is kept in page.requests, every error in page.errors. `beforeLoad(page)`, if
// given, is awaited with the new tab before the page is loaded.
async function openPage(browser, url, { width = 1280, height = 800, beforeLoad = null } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  await page.setViewport({ width, height });
  page.requests = [];
  page.errors = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url);
  await page.waitForFunction(() => window.bstree && (window.bstree.reading || window.bstree.status !== null),
    { polling: 10 });
  await page.evaluate(() => {
    window.typedKeys = [];
    window.bstree.terminal.onData((keys) => window.typedKeys.push(keys));
    window.bstree.terminal.focus();
  });
  return page;
}

// Keys, written as text with {Name} for a key: {Enter}, {Backspace}, {Escape},
// {ArrowUp}, and {Ctrl-X} for a letter or \ with Control.
async function typeKeys(page, keys) {
  for (const part of keys.split(/(\{[^}]+\})/)) {
    if (part === '') continue;
    const named = /^\{(.+)\}$/.exec(part);
    if (!named) {
      await page.keyboard.type(part);
      continue;
    }
    const control = /^Ctrl-(.)$/.exec(named[1]);
    if (control) {
      const key = control[1] === '\\' ? 'Backslash' : 'Key' + control[1].toUpperCase();
      await page.keyboard.down('Control');
      try {
        await page.keyboard.press(key);
      } finally {
        await page.keyboard.up('Control');  // a key that failed leaves no chord for the next
      }
    } else {
      await page.keyboard.press(named[1]);
    }
  }
}

// Pastes text as a browser does: a paste event on the terminal's text field.
async function paste(page, text) {
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const field = document.querySelector('.xterm-helper-textarea');
    field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Presses Ctrl-C right after the page is given the program's next output: after the turn
// of the program (the page lets it run a few milliseconds at a time) in which it writes,
// where a key pressed while it prints comes. A key sent from the test itself would come at
// a moment that depends on the machine's load: on a busy one, after everything was printed.
// `before`: keys pressed just before it, one at a time. A page opened with ?turn-ms=0 ends
// the program's turn at each write, as a slow machine would, so that the keys come right
// after that write.
async function interruptAtNextOutput(page, { before = [] } = {}) {
  await page.evaluate((keys) => {
    const listening = window.bstree.onOutput(() => {
      listening.dispose();
      queueMicrotask(() => keys.forEach((key) => window.bstree.terminal.input(key)));
    });
  }, [...before, '\x03']);
}

// Downloads from this browser into a fresh folder: saved(page, selector, name) clicks the
// selector and resolves to the file `name` once it has come (a minute at most), or null.
async function downloads(browser) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bstree-saved-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  return {
    async saved(page, selector, name) {
      const file = path.join(folder, name);
      fs.rmSync(file, { force: true });
      await page.click(selector);
      for (let wait = 0; !fs.existsSync(file) && wait < 1200; wait++) {
        await new Promise((done) => setTimeout(done, 50));
      }
      return fs.existsSync(file) ? fs.readFileSync(file) : null;
    },
    remove: () => fs.rmSync(folder, { recursive: true, force: true }),
  };
}

// Waits until the program waits for input or has ended, and the terminal shows it all.
async function settle(page, timeout = WAIT_MS) {
  await page.waitForFunction(() => window.bstree.status !== null || window.bstree.reading,
    { timeout, polling: 10 });
  await page.evaluate(() => new Promise((done) => window.bstree.terminal.write('', done)));
}

// The keys typed since the last call, as xterm.js sent them on: a list of chunks, one
// per key pressed or text pasted.
async function takeTypedKeys(page) {
  const keys = await page.evaluate(() => {
    const keys = window.typedKeys;
    window.typedKeys = [];
    return keys;
  });
  return keys.map((chunk) => Buffer.from(chunk, 'utf8'));
}

async function pageOutcome(page) {
  return page.evaluate(() => {
    const bytes = window.bstree.output;
    let binary = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return { output: btoa(binary), status: window.bstree.status };
  }).then((r) => ({ output: Buffer.from(r.output, 'base64'), status: r.status }));
}

// The terminal's text: every line of the buffer, scrollback included, and the cursor.
function screenOf(terminal) {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i).translateToString(true));
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return { lines, cursor: [buffer.cursorX, buffer.baseY + buffer.cursorY] };
}

async function pageScreen(page) {
  return page.evaluate(`(${screenOf})(window.bstree.terminal)`);
}

// What a terminal like the page's shows for `bytes`: the native program's screen, to set
// beside the page's. xterm.js's headless build, of the page's terminal's size and of its
// settings that change what the buffer holds.
async function referenceScreen(parts, page, bytes) {
  const settings = await page.evaluate(() => {
    const terminal = window.bstree.terminal;
    return { cols: terminal.cols, rows: terminal.rows, scrollback: terminal.options.scrollback,
      convertEol: terminal.options.convertEol };
  });
  const { Terminal } = fromModules(parts.modules, '@xterm/headless');
  const terminal = new Terminal({ ...settings, allowProposedApi: true });  // the buffer is proposed API there
  await new Promise((done) => terminal.write(bytes, done));
  const screen = screenOf(terminal);
  terminal.dispose();
  return screen;
}

// Runs the native program at a pseudo-terminal of the page's size and types the same keys;
// steps: [{ keys: [Buffer, ...], wait: bool }], a Buffer per key pressed or text pasted.
function nativeSession(parts, { cols, rows }, steps) {
  const request = JSON.stringify({
    program: parts.program, cols, rows, timeout: 120,
    steps: steps.map((s) => ({ keys: s.keys.map((k) => k.toString('base64')), wait: s.wait !== false })),
  });
  const result = childProcess.spawnSync(parts.python, [path.join(import.meta.dirname, 'native_session.py')],
    { input: request, maxBuffer: 1 << 30 });
  if (result.status !== 0) {
    throw new Error('native_session.py failed: ' + result.stderr.toString());
  }
  const r = JSON.parse(result.stdout.toString());
  return { screen: Buffer.from(r.screen, 'base64'), output: Buffer.from(r.output, 'base64'), status: r.status };
}

// For a node:test file that needs Chromium and the built page: where either is missing, says
// so in one line and exits SKIPPED; otherwise the browser is started before the file's tests
// and closed after them. Returns {parts, browser}, its browser set once started.
function browserTests(what, buildDir) {
  const parts = findParts(buildDir);
  if (parts.missing) {
    console.log(`${what} skipped: ${parts.missing}`);
    process.exit(SKIPPED);
  }
  const suite = { parts, browser: null };
  test.before(async () => {
    suite.browser = await launch(parts);
  });
  test.after(async () => {
    if (suite.browser) await suite.browser.close();
  });
  return suite;
}

export {
  SKIPPED, WAIT_MS, numbers, downloads, THOUSAND_LINES, findParts, onPath, fromModules, launch, browserTests, serve, serveWithClipboard,
  openPage,
  typeKeys, paste, interruptAtNextOutput, settle, takeTypedKeys, pageOutcome, pageScreen, referenceScreen,
  nativeSession,
};
