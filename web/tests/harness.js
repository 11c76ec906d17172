// What the page's tests and its benchmark share: headless Chromium, the page opened in it,
// keys typed and text pasted into it, and the same keys typed into the native program at
// a pseudo-terminal (native_session.py).

'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');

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

async function launch(parts) {
  const puppeteer = require(path.join(parts.modules, 'puppeteer-core'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // refused as root without
  const userDataDir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'bstree-chromium-'));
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

// A static server of `dir` on a free port of 127.0.0.1; resolves to { url, close }.
function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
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
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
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

// Opens the page in a new tab and waits for the program's first read (or its end). Every address the
// page asks for is kept in page.requests, every error in page.errors.
async function openPage(browser, url, { width = 1280, height = 800, interruptible = false } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  if (interruptible) await page.evaluateOnNewDocument(interruptHook);
  await page.setViewport({ width, height });
  page.requests = [];
  page.errors = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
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
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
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

// Presses Ctrl-C in the task after the program's next write: after the turn of the program
// (the page lets it run a few milliseconds at a time) in which it writes, where a key
// pressed while it prints comes. A key sent from the test itself would come at a moment
// that depends on the machine's load: on a busy one, after everything was printed.
// `before`: keys pressed just before it, one at a time; `endTurn`: the turn ends at that
// write, as on a slow machine. Needs a page opened with { interruptible: true }.
async function interruptAtNextOutput(page, { before = [], endTurn = false } = {}) {
  await page.evaluate((armed) => {
    window.bstreeInterrupt = armed;
  }, { keys: [...before, '\x03'], endTurn });
}

// Run in the page before its scripts: wraps the program's factory (bstree.js) so that the
// program's writes to standard output, once armed, press Ctrl-C right after that turn.
function interruptHook() {
  let create = null;
  const interruptible = (streams) => {
    const write = streams.bstreeWrite, mustWait = streams.bstreeMustWait;
    let endTurn = false;
    streams.bstreeWrite = (fd, bytes) => {
      write(fd, bytes);
      const armed = window.bstreeInterrupt;
      if (fd === 1 && armed) {
        window.bstreeInterrupt = null;
        endTurn = armed.endTurn;
        queueMicrotask(() => armed.keys.forEach((key) => window.bstree.terminal.input(key)));
      }
    };
    streams.bstreeMustWait = () => {
      const now = endTurn;
      endTurn = false;
      return now || mustWait();
    };
    return create(streams);
  };
  Object.defineProperty(window, 'createBstree', {
    configurable: true,
    get: () => create && interruptible,
    set: (value) => {
      create = value;
    },
  });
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

// What a terminal like the page's (xterm.js, of the same size and settings) shows for
// `bytes`: the native program's screen, to set beside the page's.
async function referenceScreen(page, bytes) {
  await page.evaluate(() => {
    const page = window.bstree.terminal;
    const element = document.createElement('div');
    element.style.cssText = 'position:absolute;left:-10000px;width:2000px;height:2000px';
    document.body.appendChild(element);
    window.referenceTerminal = new Terminal({ cols: page.cols, rows: page.rows,
      scrollback: page.options.scrollback, convertEol: page.options.convertEol });
    window.referenceTerminal.open(element);
  });
  for (let at = 0; at < bytes.length; at += 1 << 20) {  // in pieces: no string too long
    await page.evaluate((encoded) => {
      const binary = atob(encoded);
      const data = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) data[i] = binary.charCodeAt(i);
      return new Promise((done) => window.referenceTerminal.write(data, done));
    }, bytes.subarray(at, at + (1 << 20)).toString('base64'));
  }
  return page.evaluate((screenOfSource) => {
    const terminal = window.referenceTerminal;
    const screen = eval(`(${screenOfSource})`)(terminal);
    terminal.element.parentElement.remove();
    terminal.dispose();
    return screen;
  }, screenOf.toString());
}

// Runs the native program at a pseudo-terminal of the page's size and types the same keys;
// steps: [{ keys: [Buffer, ...], wait: bool }], a Buffer per key pressed or text pasted.
function nativeSession(parts, { cols, rows }, steps) {
  const request = JSON.stringify({
    program: parts.program, cols, rows, timeout: 120,
    steps: steps.map((s) => ({ keys: s.keys.map((k) => k.toString('base64')), wait: s.wait !== false })),
  });
  const result = childProcess.spawnSync(parts.python, [path.join(__dirname, 'native_session.py')],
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
  const test = require('node:test');
  const suite = { parts, browser: null };
  test.before(async () => {
    suite.browser = await launch(parts);
  });
  test.after(async () => {
    if (suite.browser) await suite.browser.close();
  });
  return suite;
}

module.exports = {
  SKIPPED, WAIT_MS, numbers, THOUSAND_LINES, findParts, onPath, launch, browserTests, serve, openPage, typeKeys, paste, interruptAtNextOutput,
  settle, takeTypedKeys, pageOutcome, pageScreen, referenceScreen, nativeSession,
};
