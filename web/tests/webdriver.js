// A small client of W3C WebDriver over HTTP, for a browser that has no other driver here:
// WebKitGTK's MiniBrowser, driven by WebKitWebDriver. Its page has the few methods of a
// Puppeteer page that the tests use (evaluate, waitForFunction, keyboard), so that the
// same helpers drive every engine.

import childProcess from 'node:child_process';
import http from 'node:http';
import net from 'node:net';

// WebDriver's code points for the keys that are not text.
const KEYS = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Escape: '\uE00C', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012',
  ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016',
  Delete: '\uE017', Meta: '\uE03D', Backslash: '\\',
};

// A Puppeteer key name (Enter, KeyU, Digit5, a character) as WebDriver's key value.
function keyValue(name) {
  if (KEYS[name]) return KEYS[name];
  const code = /^(?:Key|Digit)(.)$/.exec(name);
  if (code) return code[1].toLowerCase();
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver key for ${name}`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      server.close(() => resolve(port));
    });
  });
}

// One command; `timeout` ms without an answer fails it (0: no limit).
function request(port, method, path, body, timeout = 0) {
  const data = body === undefined ? '' : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, timeout,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } },
    (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const reply = JSON.parse(Buffer.concat(chunks).toString() || '{}');
        if (response.statusCode !== 200) {
          const error = reply.value || {};
          reject(Object.assign(new Error(`WebDriver ${method} ${path}: ${error.error} ${error.message}`),
                               { code: error.error }));
        } else {
          resolve(reply.value);
        }
      });
    });
    req.on('error', reject);
    req.on('timeout', () => req.destroy(new Error(`WebDriver ${method} ${path}: no answer in ${timeout} ms`)));
    req.end(data);
  });
}

// A script for WebDriver from a function and its arguments, or from an expression.
function script(fn) {
  return typeof fn === 'function' ? `return (${fn}).apply(null, arguments);` : `return (${fn});`;
}

// Waits in the page until fn(...args) is true, checking every `polling` ms or frame.
function waitInPage(source, polling, args) {
  const fn = (0, eval)(`(${source})`);
  const later = polling === 'raf' ? requestAnimationFrame : (next) => setTimeout(next, polling);
  return new Promise((resolve, reject) => {
    const check = () => {
      Promise.resolve().then(() => fn(...args)).then((value) => {
        if (value) resolve(value);
        else later(check);
      }, reject);
    };
    check();
  });
}

// The key events that have reached the page, counted as they are dispatched, before any
// of the page's handlers can stop them; the count starts with the page's first call.
function keyEventsSeen() {
  if (window.keyEventsSeen === undefined) {
    window.keyEventsSeen = 0;
    for (const type of ['keydown', 'keyup']) window.addEventListener(type, () => { window.keyEventsSeen++; }, true);
  }
  return window.keyEventsSeen;
}

// How long a key event sent before an error may take to reach the page.
const EVENTS_LAG_MS = 1000;

class Session {
  constructor(port, id, driver) {
    this.port = port;
    this.id = id;
    this.driver = driver;
    this.keyboard = {
      type: (text) => this.keys([...text].flatMap((c) => [['keyDown', c], ['keyUp', c]])),
      press: (name) => this.keys([['keyDown', keyValue(name)], ['keyUp', keyValue(name)]]),
      down: (name) => this.keys([['keyDown', keyValue(name)]]),
      up: (name) => this.keys([['keyUp', keyValue(name)]]),
    };
  }

  // A failed command says what the server and the browser printed while it ran, where the
  // reason is; its `code` is WebDriver's name for the error.
  call(method, path, body) {
    const from = this.driver.printed().length;
    return request(this.port, method, `/session/${this.id}${path}`, body).catch((error) => {
      const printed = this.driver.printed().slice(from).trim();
      if (printed) error.message += `\nthe driver printed:\n${printed.split('\n').slice(-20).join('\n')}`;
      throw error;
    });
  }

  // Key actions of one keyboard, whose keys held down stay down until a later keyUp.
  // WebKitWebDriver now and then answers a key action with an "unknown error" and no word
  // of why (seen once in CI, under load). Where none of the action's key events reached the
  // page, it is sent once more, and said on stderr; where any did, or the retry fails, the
  // keys are released (no key is left held for the next test) and the error stands.
  async keys(list) {
    const body = { actions: [{ type: 'key', id: 'keyboard', actions: list.map(([type, value]) => ({ type, value })) }] };
    const before = await this.evaluate(keyEventsSeen);
    try {
      return await this.call('POST', '/actions', body);
    } catch (error) {
      if (error.code !== 'unknown error') throw await this.released(error);
      await new Promise((done) => setTimeout(done, EVENTS_LAG_MS));
      const reached = await this.evaluate(keyEventsSeen) - before;
      if (reached) {
        error.message += `\n${reached} of its key events had reached the page: not sent again`;
        throw await this.released(error);
      }
      process.stderr.write(`# key actions sent again, none having reached the page, after: ${error.message.split('\n')[0]}\n`);
      try {
        return await this.call('POST', '/actions', body);
      } catch (again) {
        throw await this.released(again);
      }
    }
  }

  // Releases every key held (WebDriver's Release Actions); resolves to `error`.
  async released(error) {
    await this.call('DELETE', '/actions').catch(() => {});
    return error;
  }

  goto(url) {
    return this.call('POST', '/url', { url });
  }

  // As Puppeteer's: the value of fn(...args), awaited if it is a promise; fn may be an expression.
  evaluate(fn, ...args) {
    return this.call('POST', '/execute/sync', { script: script(fn), args });
  }

  waitForFunction(fn, { polling = 10 } = {}, ...args) {
    return this.call('POST', '/execute/sync', {
      script: `return (${waitInPage}).apply(null, arguments);`, args: [String(fn), polling, args] });
  }

  async setViewport({ width, height }) {
    await this.call('POST', '/window/rect', { width, height });
  }

  // Ends the session, the browser and the server.
  async quit() {
    try {
      await this.call('DELETE', '');
    } finally {
      this.driver.kill();
    }
  }
}

// Whether the server `child` answers on `port` as ready before it ends or `timeout` ms pass.
async function serverReady(port, child, timeout) {
  for (const started = Date.now(); child.exitCode === null && Date.now() - started < timeout;) {
    if (await request(port, 'GET', '/status').then((s) => s.ready, () => false)) return true;
    await new Promise((done) => setTimeout(done, 50));
  }
  return false;
}

// Starts `command` (a WebDriver server, with its arguments; it is given --port) and a session
// with `capabilities`; resolves to the session. `timeout`: the longest any wait may take (a
// script, a page load, the start). The server runs in a process group of its
// own, ended with the session.
async function start(command, capabilities, { timeout }) {
  const port = await freePort();
  const child = childProcess.spawn(command[0], [...command.slice(1), `--port=${port}`],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const driver = {
    printed: () => errors,
    kill: () => {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch (e) {
        // already gone
      }
    },
  };
  process.on('exit', driver.kill);  // however the tests end
  try {
    if (!await serverReady(port, child, timeout)) throw new Error(`${command.join(' ')} did not start: ${errors}`);
    // A browser that cannot start (MiniBrowser without Mesa's drivers, for one) leaves this
    // request unanswered.
    const created = await request(port, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } },
      timeout).catch((error) => {
      throw new Error(`${error.message}; the browser did not start: ${errors}`);
    });
    const session = new Session(port, created.sessionId, driver);
    session.capabilities = created.capabilities;
    await session.call('POST', '/timeouts', { script: timeout, pageLoad: timeout });
    return session;
  } catch (error) {
    driver.kill();
    throw error;
  }
}

export { start };
