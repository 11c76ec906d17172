#!/usr/bin/env node
// The page in one browser engine: Chromium (Puppeteer over CDP), Firefox (Puppeteer over
// WebDriver BiDi) or WebKitGTK (WebKitWebDriver driving MiniBrowser, under Xvfb where there
// is no display). Keys are typed into the page, and the keys they stand for (or, for the
// editing keys, the line they make) into the native program at a pseudo-terminal; the two
// must give the same output bytes and exit status, and the drawing the tree typed.
//
//   node web/tests/engines.test.js BUILD_DIR chromium|firefox|webkit
//
// Exits 77 (skipped) with one line where the engine or the built page is missing; with
// CI=true a missing engine is a failure.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import * as h from './harness.js';
import * as webdriver from './webdriver.js';
import {readDrawing, assertDrawn} from './drawn.js';
import {referenceTrees} from './reference.js';
import {comparisonOf, measuresOf, nativeTurns, sharedScales} from './compared.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const engineName = process.argv[3];
const parts = {
  page: path.join(buildDir, 'web', 'index.html'),
  program: path.join(buildDir, 'bstree'),
  modules: path.join(buildDir, 'web-npm', 'node_modules'),
  python: h.onPath(['python3']),
};
const pageUrl = 'file://' + parts.page + '?keep-output';

// WebKitGTK's MiniBrowser, wherever this machine's architecture keeps it.
function miniBrowser() {
  const list = (dir) => (fs.statSync(dir, {throwIfNoEntry: false})?.isDirectory() ? fs.readdirSync(dir) : []);
  for (const lib of ['/usr/lib', '/usr/libexec']) {
    for (const sub of ['', ...list(lib)]) {
      for (const webkit of list(path.join(lib, sub)).filter((n) => /^webkit2?gtk-[\d.]+$/.test(n))) {
        const binary = path.join(lib, sub, webkit, 'MiniBrowser');
        if (fs.existsSync(binary)) return binary;
      }
    }
  }
  return null;
}

// Puppeteer's launch for Chromium or Firefox, with a profile of its own removed at the end.
async function launchPuppeteer(options) {
  const puppeteer = h.fromModules(parts.modules, 'puppeteer-core');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), `bstree-${engineName}-`));
  const browser = await puppeteer.launch({headless: true, userDataDir, protocolTimeout: h.WAIT_MS + 60000,
                                          ...options});
  return {
    version: await browser.version(),
    open: (url) => h.openPage(browser, url),
    close: async () => {
      await browser.close();
      fs.rmSync(userDataDir, {recursive: true, force: true});
    },
  };
}

// One WebDriver session, its window opened anew for each page.
async function launchWebKit(found) {
  const command = process.env.DISPLAY ? [found.driver] : [found.xvfbRun, '-a', found.driver];
  const session = await webdriver.start(command, {'webkitgtk:browserOptions': {
    binary: found.binary, args: ['--automation']}}, {timeout: h.WAIT_MS});
  await session.setViewport({width: 1280, height: 800});
  return {
    version: `MiniBrowser ${session.capabilities.browserVersion}`,
    open: async (url) => {
      await session.goto(url);
      await session.waitForFunction(() => window.bstree && (window.bstree.reading || window.bstree.status !== null));
      await session.evaluate(() => {
        window.typedKeys = [];
        window.bstree.terminal.onData((keys) => window.typedKeys.push(keys));
        window.bstree.terminal.focus();
      });
      return Object.assign(Object.create(session), {close: () => session.goto('about:blank')});
    },
    close: () => session.quit(),
  };
}

// Each engine: where it is on this machine (or why it is not there) and how it is started.
const ENGINES = {
  chromium: {
    find: () => {
      const binary = process.env.BSTREE_CHROMIUM || h.onPath(['chromium', 'chromium-browser']);
      return binary ? {binary} : 'no chromium';
    },
    launch: async (found) => {
      const browser = await h.launch({...parts, chromium: found.binary});
      return {version: await browser.version(), open: (url) => h.openPage(browser, url),
              close: () => browser.close()};
    },
  },
  firefox: {
    find: () => {
      const binary = process.env.BSTREE_FIREFOX || h.onPath(['firefox-esr', 'firefox']);
      return binary ? {binary} : 'no firefox-esr';
    },
    launch: (found) => launchPuppeteer({browser: 'firefox', protocol: 'webDriverBiDi',
                                        executablePath: found.binary}),
  },
  webkit: {
    find: () => {
      const found = {driver: h.onPath(['WebKitWebDriver']), binary: process.env.BSTREE_MINIBROWSER || miniBrowser(),
                     xvfbRun: h.onPath(['xvfb-run'])};
      if (!found.driver) return 'no WebKitWebDriver (webkit2gtk-driver)';
      if (!found.binary) return 'no MiniBrowser (webkit2gtk-driver)';
      if (!process.env.DISPLAY && !found.xvfbRun) return 'no display and no xvfb-run (xvfb)';
      return found;
    },
    launch: launchWebKit,
  },
};

function skip(reason) {
  console.log(`the page's tests in ${engineName} skipped: ${reason}`);
  process.exit(h.SKIPPED);
}

const engine = ENGINES[engineName];
if (!engine) {
  console.log(`usage: engines.test.js BUILD_DIR ${Object.keys(ENGINES).join('|')}`);
  process.exit(2);
}
// Builds without the page (the sanitizers', cross builds) skip these tests, in CI too; CI
// must have every engine.
if (!fs.existsSync(parts.page)) skip('the page is not built (emscripten missing: tools/deps web)');
if (!parts.python) skip('no python3, which drives the native program (tools/deps web)');
const found = engine.find();
if (typeof found === 'string' && process.env.CI === 'true') {
  console.log(`the page's tests in ${engineName} cannot run in CI: ${found} (tools/deps web)`);
  process.exit(1);
}
if (typeof found === 'string') skip(`${found} (tools/deps web)`);
if (!fs.existsSync(parts.program)) throw new Error(`${parts.program} is not built: cmake --build ${buildDir}`);

let browser = null;
before(async () => {
  browser = await engine.launch(found);
  console.log(`# ${engineName}: ${browser.version}`);
});
after(async () => {
  if (browser) await browser.close();
});

// The bytes a key stands for at a Linux terminal, as xterm.js sends them (the cursor keys
// in its normal mode, which the page never leaves).
const NAMED_KEYS = {Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b', ArrowUp: '\x1b[A',
                    ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D', Home: '\x1b[H',
                    End: '\x1b[F', Delete: '\x1b[3~'};
const CONTROL_MASK = 0x1f;

// Keys written as harness.typeKeys takes them ({Enter}, {Ctrl-D}, text), one Buffer per key.
function keyBytes(keys) {
  return keys.split(/(\{[^}]+\})/).filter((part) => part !== '').flatMap((part) => {
    const named = /^\{(.+)\}$/.exec(part);
    if (!named) return [...part].map((c) => Buffer.from(c));
    const control = /^Ctrl-(.)$/.exec(named[1]);
    if (control) return [Buffer.from([control[1].toUpperCase().charCodeAt(0) & CONTROL_MASK])];
    assert.ok(NAMED_KEYS[named[1]], `no bytes known for {${named[1]}}`);
    return [Buffer.from(NAMED_KEYS[named[1]])];
  });
}

// A paste event on the terminal's text field, as a browser makes one. Firefox takes the
// pasted text only from its own members of the event's init, dataType and data.
function pasteText(page, text) {
  return page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.querySelector('.xterm-helper-textarea').dispatchEvent(new ClipboardEvent('paste',
      {clipboardData: data, dataType: 'text/plain', data: text, bubbles: true, cancelable: true}));
  }, text);
}

// Types each step into the page ({keys} or {paste}) and waits for the program; returns the
// steps for the native program: the keys each step stands for, or `line` where it gives one.
// What the terminal sent for a step's keys must be those keys, each once: an output that
// would read the same with a key lost or doubled (an empty line more) is caught here.
async function typeSteps(page, steps) {
  const native = [];
  for (const step of steps) {
    if (step.paste !== undefined) await pasteText(page, step.paste);
    else await h.typeKeys(page, step.keys);
    await h.settle(page);
    const sent = Buffer.concat(await h.takeTypedKeys(page)).toString('latin1');  // a paste's too
    if (step.paste === undefined) {
      assert.equal(sent, Buffer.concat(keyBytes(step.keys)).toString('latin1'),
                   `what the terminal sent for "${step.name ?? step.keys}"`);
    }
    native.push({keys: step.line !== undefined ? [Buffer.from(step.line)]
                 : step.paste !== undefined ? [Buffer.from(step.paste)] : keyBytes(step.keys)});
  }
  return native;
}

async function outputLength(page) {
  return page.evaluate(() => window.bstree.output.length);
}

// The page's output and status against the native program's for the same keys; `marks`
// names the step that a difference at a byte falls in: [{at: byte, name}], in order.
async function compareWithNative(page, nativeSteps, {screen = false, marks = []} = {}) {
  await h.settle(page);
  const size = await page.evaluate(() => ({cols: bstree.terminal.cols, rows: bstree.terminal.rows}));
  const native = h.nativeSession(parts, size, nativeSteps);
  const outcome = await h.pageOutcome(page);
  assert.notEqual(outcome.status, null, 'the program on the page did not end');
  if (Buffer.compare(outcome.output, native.output) !== 0) {
    let at = 0;
    while (at < outcome.output.length && outcome.output[at] === native.output[at]) at++;
    const mark = marks.filter((m) => m.at <= at).pop();
    const around = (b) => JSON.stringify(b.subarray(Math.max(0, at - 60), at + 60).toString('latin1'));
    assert.fail(`standard output differs at byte ${at}${mark ? `, after ${mark.name}` : ''}:\n` +
                `  page:   ${around(outcome.output)}\n  native: ${around(native.output)}`);
  }
  assert.equal(outcome.status, native.status, 'exit status');
  if (screen) {
    // A cell blanked by the echo of an edit looks as one never written; the bytes are
    // compared above.
    const seen = ({lines, cursor}) => ({lines: lines.map((line) => line.trimEnd()), cursor});
    const [shown, expected] = [await h.pageScreen(page), await h.referenceScreen(parts, page, native.screen)];
    assert.deepEqual(seen(shown), seen(expected), 'the screen');
  }
  return outcome;
}

const README_SESSION = [{keys: '50{Enter}'}, {keys: '30{Enter}'}, {keys: '70{Enter}'}, {keys: '-1{Enter}'},
                        {keys: 'hello{Enter}'}];
const END = {keys: '{Ctrl-D}'};

// Numbers on one line, wider than two rows of the terminal on the page's 1280 pixels, and
// its two halves (the first with the space between them). Negative, each asks for the
// minimum: a line of output, so that the line's echo stays within the scrollback, where
// the screen is compared; the edits make numbers of them that are inserted.
const WIDE_NUMBERS = Array.from({length: 80}, (_, i) => String(-100 - i));
const WIDE_LINE = WIDE_NUMBERS.join(' ');
const [WIDE_START, WIDE_END] = [WIDE_NUMBERS.slice(0, 40).join(' ') + ' ', WIDE_NUMBERS.slice(40).join(' ')];

// Keys typed at the prompt and the line the program must get from them; the native program
// is given that line. A key whose meaning on the page goes beyond Linux's canonical mode
// (the cursor moved in the line, a line brought back) is a row like these.
const EDITING_KEYS = [
  {name: 'Backspace erases the last character', keys: '123{Backspace}4{Enter}', line: '124\n'},
  {name: 'Backspace on an empty line does nothing', keys: '{Backspace}{Backspace}5{Enter}', line: '5\n'},
  {name: 'Backspace erases a two-byte character whole', keys: 'é{Backspace}6{Enter}', line: '6\n'},
  {name: 'Ctrl-U erases the line', keys: '123 456{Ctrl-U}8{Enter}', line: '8\n'},
  {name: 'Ctrl-W erases the last word', keys: '12 34{Ctrl-W}7{Enter}', line: '12 7\n'},
  {name: 'Ctrl-W goes back over spaces to the word', keys: '21 43  {Ctrl-W}9{Enter}', line: '21 9\n'},
  {name: 'Left moves back a character', keys: '5{ArrowLeft}1{Enter}', line: '15\n'},
  {name: 'Home goes to the start', keys: '34{Home}-{Enter}', line: '-34\n'},
  {name: 'Right moves on a character, End to the end', keys: '25{Home}{ArrowRight}0{End}7{Enter}',
   line: '2057\n'},
  {name: 'Delete erases the character under the cursor, and nothing at the end',
   keys: '1234{ArrowLeft}{ArrowLeft}{Delete}{End}{Delete}{Enter}', line: '124\n'},
  {name: 'Ctrl-A and Ctrl-E go to the start and the end', keys: '23{Ctrl-A}1{Ctrl-E}4{Enter}', line: '1234\n'},
  // These two bring back the lines of the rows just before them.
  {name: 'Up brings back the line before, to be edited', keys: '{ArrowUp}{Backspace}5{Enter}', line: '1235\n'},
  {name: 'Up twice brings back the one before that', keys: '{ArrowUp}{ArrowUp}{Home}-{Enter}', line: '-1234\n'},
  {name: 'Down goes back to the line being typed', keys: '7{ArrowUp}{ArrowUp}{ArrowDown}{ArrowDown}8{Enter}',
   line: '78\n'},
  {name: 'a line wider than the terminal, edited at its start',
   keys: `${WIDE_LINE}{Home}{Delete}{ArrowRight}{ArrowRight}{Delete}9{Enter}`,
   line: WIDE_LINE.replace(/^-100/, '109') + '\n', wide: true},
  {name: 'a line wider than the terminal, typed and edited in its middle',
   keys: `${WIDE_END}{Home}${WIDE_START}{Delete}5{Enter}`, line: `${WIDE_START}5${WIDE_END.slice(1)}\n`, wide: true},
];

test("the README's session: the native output, status and screen; the drawing its tree", async () => {
  const page = await browser.open(pageUrl);
  const typed = await typeSteps(page, README_SESSION);
  assertDrawn(await readDrawing(page), referenceTrees([50, 30, 70]).pop().tree, 0, 'after the session');
  typed.push(...await typeSteps(page, [END]));
  assert.equal((await compareWithNative(page, typed, {screen: true})).status, 0);
  await page.close();
});

test('the editing keys make the line the program gets', async () => {
  const page = await browser.open(pageUrl);
  const typed = [], marks = [];
  const cols = await page.evaluate(() => bstree.terminal.cols);
  for (const row of EDITING_KEYS) {
    if (row.wide) assert.ok(row.line.length > 2 * cols, `"${row.name}" fits in ${cols} columns`);
    marks.push({at: await outputLength(page), name: `"${row.name}" (${row.keys})`});
    typed.push(...await typeSteps(page, [row]));
  }
  typed.push(...await typeSteps(page, [END]));
  await compareWithNative(page, typed, {marks, screen: true});
  await page.close();
});

test('Ctrl-D sends a line without a newline, and on an empty line ends the input', async () => {
  const page = await browser.open(pageUrl);
  const typed = await typeSteps(page, [{keys: '12{Ctrl-D}'}, {keys: '3{Enter}'}, {keys: '4{Ctrl-D}'}, END]);
  assert.equal((await compareWithNative(page, typed)).status, 0);
  await page.close();
});

test('Ctrl-C ends the program with status 130', async () => {
  const page = await browser.open(pageUrl);
  const typed = await typeSteps(page, [{keys: '7{Enter}'}, {keys: '8{Ctrl-C}'}]);
  assert.equal((await compareWithNative(page, typed)).status, 130);
  await page.close();
});

test('Enter after the end starts a fresh program', async () => {
  const page = await browser.open(pageUrl);
  await typeSteps(page, [{keys: '5{Enter}'}, END]);
  assert.equal(await page.evaluate(() => window.bstree.status), 0);
  await h.typeKeys(page, '{Enter}');
  await page.waitForFunction(() => window.bstree.reading && window.bstree.status === null, {polling: 10});
  assert.equal(Buffer.concat(await h.takeTypedKeys(page)).toString('latin1'), '\r', 'what the terminal sent for Enter');
  const fresh = await h.pageOutcome(page);
  assert.ok(!fresh.output.includes('5, '), 'the old output was kept');
  const typed = await typeSteps(page, [{keys: '9{Enter}'}, END]);
  assert.equal((await compareWithNative(page, typed)).status, 0);
  assertDrawn(await readDrawing(page), referenceTrees([9]).pop().tree, 0, 'the fresh program');
  await page.close();
});

// Text put on the system clipboard as a person puts it there: selected in a text field
// and copied with Ctrl+C. The field is the test's own, gone once it is copied.
async function copyToClipboard(page, text) {
  await page.evaluate((text) => {
    const field = document.createElement('textarea');
    field.id = 'clipboard-source';
    field.value = text;
    document.body.append(field);
    field.focus();
    field.select();
  }, text);
  await h.typeKeys(page, '{Ctrl-C}');
  await page.evaluate(() => {
    document.getElementById('clipboard-source').remove();
    window.bstree.terminal.focus();
  });
}

const statusText = (page) => page.evaluate(() => document.getElementById('status').textContent);

test('a paste from the clipboard with Ctrl+V after the end goes to the fresh program, each time', async () => {
  const page = await browser.open(pageUrl);
  await h.typeKeys(page, '{Ctrl-C}');
  for (const value of ['5', '8']) {
    await page.waitForFunction(() => window.bstree.status === 130, {polling: 10});
    assert.match(await statusText(page), /^Interrupted/, 'the status after Ctrl-C');
    await copyToClipboard(page, `${value}\n`);
    await h.typeKeys(page, '{Ctrl-V}');
    await page.waitForFunction(() => window.bstree.status === null && window.bstree.session.turns === 1 &&
                               window.bstree.reading, {polling: 10});
    assert.equal(await statusText(page), 'Running.', 'the status of the fresh program');
    await h.typeKeys(page, '{Ctrl-C}');
    assert.equal((await compareWithNative(page, [{keys: [Buffer.from(`${value}\n`)]}, {keys: keyBytes('{Ctrl-C}')}])).status,
                 130);
    assertDrawn(await readDrawing(page), referenceTrees([Number(value)]).pop().tree, 0, `the paste of ${value}`);
  }
  await page.close();
});

test('a paste of a thousand lines', async () => {
  const page = await browser.open(pageUrl);
  const typed = await typeSteps(page, [{paste: h.THOUSAND_LINES}, END]);
  assert.equal((await compareWithNative(page, typed)).status, 0);
  await page.close();
});

// The timeline: a link opens at its turn, drawn as the program drew it then; the slider's
// keys step; a line typed at an earlier turn starts the session again from it, and Undo
// again without it. The native program is given the lines of the last start, each once it
// waits for one, as the page types them.
test('the timeline: a turn drawn as then, its keys, a line typed there, and Undo', async () => {
  const page = await browser.open(pageUrl + '#50,30,70,-1&turn=2');
  const turn = () => page.evaluate(() => Number(document.getElementById('drawing').dataset.turn));
  await page.waitForFunction(() => document.getElementById('drawing').dataset.turn === '2', {polling: 10});
  const [, second] = referenceTrees([50, 30]);
  assertDrawn(await readDrawing(page), second.tree, second.added, 'turn 2 of the link');
  await page.evaluate(() => document.getElementById('timeline').focus());
  const steps = [['{ArrowLeft}', 1], ['{End}', 4], ['{Home}', 0], ['{ArrowRight}{ArrowRight}{ArrowRight}', 3]];
  for (const [keys, expected] of steps) {
    await h.typeKeys(page, keys);
    await page.waitForFunction((k) => document.getElementById('drawing').dataset.turn === String(k),
                               {polling: 10}, expected);
    assert.equal(await turn(), expected, keys);
  }
  await page.evaluate(() => window.bstree.terminal.focus());
  await h.typeKeys(page, '40{Enter}');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Started again from turn 3.',
                             {polling: 10});
  await h.settle(page);
  assert.equal(await turn(), 4, 'the latest turn');
  await h.typeKeys(page, '{Ctrl-D}');
  const typedAt = (lines) => [...lines.map((line) => ({keys: [Buffer.from(line + '\n')]})),
                              {keys: keyBytes('{Ctrl-D}')}];
  await compareWithNative(page, typedAt(['50', '30', '70', '40']), {screen: true});
  // Undo, after the end too: the same without the last line, 40.
  await h.typeKeys(page, '{Ctrl-Z}');
  await page.waitForFunction(() => document.getElementById('status').textContent ===
                             'Undid line 4: started again from turn 3.', {polling: 10});
  await h.settle(page);
  await h.typeKeys(page, '{Ctrl-D}');
  await compareWithNative(page, typedAt(['50', '30', '70']), {screen: true});
  await page.close();
});

// A link's text size, the drawing's nodes grown with it, and the cue at the side of a
// terminal whose lines go on (at 20 pixels the greeting is wider than the panel).
test("a link's text size, and the cue at the side of the terminal's lines", async () => {
  const page = await browser.open(pageUrl + '#50,30,70&size=20');
  await page.waitForFunction(() => window.bstree.reading && document.querySelector('#drawing .node .shape') &&
                             !document.getElementById('drawing').hasAttribute('data-pending'), {polling: 10});
  // The font, and the height of a node neither marked nor on the path in the drawing's
  // units (26 at the first size, 14), less its stroke, which some engines count.
  const look = () => page.evaluate(() => {
    const box = document.getElementById('terminal'), svg = document.querySelector('#drawing svg');
    const scale = svg.clientWidth / svg.viewBox.baseVal.width;
    const shape = document.querySelector('#drawing .node[data-value="70"] .shape');
    const stroke = parseFloat(getComputedStyle(shape).strokeWidth) / scale;
    const shown = (side) => !document.querySelector(`[data-scroll="${side}"]`).hidden;
    return {font: window.bstree.terminal.options.fontSize,
            node: Math.abs(shape.getBoundingClientRect().height / scale - 26 * 20 / 14) <= stroke + 0.1,
            left: shown('left'), right: shown('right'), scrolled: box.scrollLeft > 0};
  });
  assert.deepEqual(await look(), {font: 20, node: true, left: false, right: true, scrolled: false});
  await page.evaluate(() => document.querySelector('[data-scroll="right"]').click());
  assert.deepEqual(await look(), {font: 20, node: true, left: true, right: false, scrolled: true});
  await page.close();
});

// Until the comparison is open and both drawings show all they were given.
const comparisonDrawn = (page) => page.waitForFunction(() => !document.getElementById('compare-panel').hidden &&
  ['drawing', 'compare'].every((id) => !document.getElementById(id).hasAttribute('data-pending')));

test('compare orders: a link opens one; each of its turns is the native tree; closing leaves the session', async () => {
  const lines = ['50', '30', '70', '20', '40', '-1', '60'];
  const page = await browser.open(pageUrl + '#' + lines.join(',') + '&compare=descending');
  await h.settle(page);
  // The comparison follows the tree the output shows, which may come a frame after the lines.
  await page.waitForFunction(() => /^The same 6 values/.test(document.querySelector('[data-compare-words]').textContent));
  await comparisonDrawn(page);
  const {order, words} = await comparisonOf(page);
  assert.deepEqual(order, [70, 60, 50, 40, 30, 20], `the order given: ${words}`);
  assert.deepEqual(await measuresOf(page, 'measures'), (await nativeTurns(lines))[lines.length].measures,
                   "the session's height and comparisons");
  const turns = await nativeTurns(order);
  await page.evaluate(() => document.getElementById('compare-timeline').focus());
  await page.keyboard.press('End');
  for (let k = order.length; k >= 0; k--) {
    assert.equal(await page.evaluate(() => document.getElementById('compare').dataset.turn), String(k));
    assertDrawn(await readDrawing(page, 'compare'), turns[k].tree, turns[k].marked, `the comparison at turn ${k}`);
    assert.deepEqual(await measuresOf(page, 'compare-measures'), turns[k].measures, `its words at turn ${k}`);
    const {drawing, compare} = await sharedScales(page);
    assert.ok(Math.abs(drawing.k - compare.k) < 1e-9 * drawing.k && drawing.inside && compare.inside,
              `one scale at turn ${k}: ${JSON.stringify({drawing, compare})}`);
    if (k > 0) await page.keyboard.press('ArrowLeft');
  }
  const click = (selector) => page.evaluate((selector) => document.querySelector(selector).click(), selector);
  await click('[data-compare-close]');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  // The drawing as it shows (engines write a node moved in place each their own way).
  const look = async () => ({drawing: await readDrawing(page), ...await page.evaluate(() => ({
    measures: document.getElementById('measures').textContent,
    same: window.bstree.session === window.stateBefore}))});
  await page.evaluate(() => (window.stateBefore = window.bstree.session));
  const [before, screen, output] = [await look(), await h.pageScreen(page), (await h.pageOutcome(page)).output];
  await click('button[data-compare="ascending"]');
  await comparisonDrawn(page);
  assert.deepEqual((await comparisonOf(page)).order, [20, 30, 40, 50, 60, 70]);
  await click('#compare-turns [data-step="back"]');
  await click('[data-compare-close]');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await readDrawing(page);
  assert.deepEqual(await look(), {...before, same: true}, 'the session after the comparison closed');
  assert.deepEqual(await h.pageScreen(page), screen, 'the terminal');
  assert.equal(Buffer.compare((await h.pageOutcome(page)).output, output), 0, 'the output');
  await page.close();
});
