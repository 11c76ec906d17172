#!/usr/bin/env node
// The page's benchmark, in headless Chromium: `make bench-web`. Absolute times on a shared
// machine move several-fold from run to run, so each figure is the page's time over a
// floor's (floors/floor.js: the least any page could do), both measured in the same run
// in paired rounds (page, floor, page, floor, ...); it prints the median of the rounds'
// ratios, with the range of the middle 80 %, beside the figure's goal.
//
//   node web/tests/bench.js BUILD_DIR [PART...]
//
// PART is one or more of loading, insertions, pastes, timeline, restarts (all by default). Each
// figure is also told on standard error as soon as it is measured.

import childProcess from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import * as h from './harness.js';
import {referenceTrees} from './reference.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const PARTS = ['loading', 'insertions', 'pastes', 'timeline', 'restarts'];
const chosen = process.argv.length > 3 ? process.argv.slice(3) : PARTS;
const parts = h.findParts(buildDir);
if (parts.missing) {
  console.log(`bench-web: ${parts.missing}`);
  process.exit(1);
}
const floorsDir = path.join(buildDir, 'web-floors');
buildFloors();
const url = {
  page: 'file://' + parts.page,
  terminal: 'file://' + path.join(floorsDir, 'terminal.html'),
  program: 'file://' + path.join(floorsDir, 'program.html'),
  timeline: 'file://' + path.join(floorsDir, 'timeline.html'),
};

const PROMPT = 'Enter an integer value: ';
const VIEWPORT = { width: 1280, height: 800 };

// The floors' pages in floorsDir, each script bundled as the page's is (esbuild, from the
// build's node_modules, the program's module as the page's build gives it), and xterm.js's
// style sheet.
function buildFloors() {
  const source = path.join(import.meta.dirname, 'floors');
  fs.rmSync(floorsDir, { recursive: true, force: true });
  fs.mkdirSync(floorsDir, { recursive: true });
  for (const name of ['program.html', 'terminal.html', 'timeline.html']) {
    fs.copyFileSync(path.join(source, name), path.join(floorsDir, name));
  }
  fs.copyFileSync(path.join(parts.modules, '@xterm', 'xterm', 'css', 'xterm.css'), path.join(floorsDir, 'xterm.css'));
  h.fromModules(parts.modules, 'esbuild').buildSync({
    entryPoints: ['program-floor.js', 'terminal-floor.js', 'timeline-floor.js'].map((name) => path.join(source, name)),
    outdir: floorsDir, bundle: true, minify: true, format: 'iife', logLevel: 'warning',
    nodePaths: [parts.modules], alias: { 'bstree-program': path.join(buildDir, 'web-wasm', 'bstree.js') },
    // The program's runtime asks for its own address, which it needs only to fetch files apart from it.
    logOverride: { 'empty-import-meta': 'silent' },
  });
}

// ---- The native program's output, to write in the floors ----

// The native program's output for these input lines, cut at its prompts: reply(k) is what
// it writes for line k (1 for the first) up to its next prompt, and before(k, lines) the
// last `lines` lines of its output up to the prompt that line k answers.
function nativeSession(lines) {
  const result = childProcess.spawnSync(parts.program, [],
    { input: lines.join('\n') + '\n', maxBuffer: 2 ** 31 - 1 });
  const out = result.stdout;
  const promptEnds = [];
  for (let at = out.indexOf(PROMPT); at >= 0; at = out.indexOf(PROMPT, at + 1)) {
    promptEnds.push(at + PROMPT.length);
  }
  const lineStart = (end, lines) => {
    let at = end;
    for (let n = 0; n < lines && at > 0; n++) at = out.lastIndexOf(0x0a, at - 1);
    return Math.max(at, 0);
  };
  return {
    banner: out.subarray(0, promptEnds[0]).toString('latin1'),
    reply: (k) => Buffer.from(out.subarray(promptEnds[k - 1], promptEnds[k])),
    before: (k, lines) => Buffer.from(out.subarray(lineStart(promptEnds[k - 1], lines), promptEnds[k - 1])),
  };
}

// ---- In every tab, before its scripts ----

// window.benchWatch: when the first prompt shows in the terminal's rows, the longest task
// (the Long Tasks API) since the last takeLongestTask(), and settled(): the time from
// `startAt` (an Enter pressed, or set by the bench) to the task after the frame in which
// the program waits for input, the terminal shows all it wrote and the drawing is made.
// A key that steps a slider sets startAt too, and `result` to turnDrawn(turnAwaited).
function watch() {
  const w = window.benchWatch = { firstPrompt: null, longestTask: 0, startAt: 0, result: null, turnAwaited: -1 };
  const afterFrame = (fn) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = fn;
    channel.port2.postMessage(0);
  });
  new MutationObserver((changes, observer) => {
    const rows = document.querySelector('.xterm-rows');
    if (rows && rows.textContent.includes('Enter an integer value:')) {
      w.firstPrompt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
  const tasks = new PerformanceObserver((list) => {
    for (const task of list.getEntries()) w.longestTask = Math.max(w.longestTask, task.duration);
  });
  tasks.observe({ type: 'longtask' });
  // The longest task since the last call: its entry comes some time after the task.
  w.takeLongestTask = () => new Promise((done) => setTimeout(() => {
    for (const task of tasks.takeRecords()) w.longestTask = Math.max(w.longestTask, task.duration);
    done(w.longestTask);
    w.longestTask = 0;
  }, 300));
  // Looked at in the task after each frame, so that a drawing made in a frame's callbacks
  // (after this one's, when it was asked for later) counts in that frame.
  w.settled = () => new Promise((done) => {
    const check = () => {
      const drawing = document.getElementById('drawing');
      if (!window.bstree.reading || (drawing && drawing.hasAttribute('data-pending'))) afterFrame(check);
      else done(performance.now() - w.startAt);
    };
    afterFrame(check);
  });
  // From `startAt` to the task after the frame in which #drawing shows turn `turn` and has
  // nothing pending.
  w.turnDrawn = (turn) => new Promise((done) => {
    const check = () => {
      const drawing = document.getElementById('drawing');
      if (drawing.dataset.turn !== String(turn) || drawing.hasAttribute('data-pending')) afterFrame(check);
      else done(performance.now() - w.startAt);
    };
    afterFrame(check);
  });
  const STEP_KEYS = ['ArrowLeft', 'ArrowRight', 'Home', 'End'];
  document.addEventListener('keydown', (event) => {
    if (STEP_KEYS.includes(event.key) && event.target.type === 'range') {
      w.startAt = performance.now();
      w.result = w.turnDrawn(w.turnAwaited);
      return;
    }
    if (event.key !== 'Enter') return;
    w.startAt = performance.now();
    if (window.bstree) w.result = w.settled();  // a floor times itself
  }, true);
  const until = (condition) => new Promise((done) => {
    const check = () => (condition() ? done() : setTimeout(check, 1));
    check();
  });
  // Ends the program with Ctrl-D, then times the restart button's click.
  w.restart = async () => {
    window.bstree.terminal.input('\x04');
    await until(() => window.bstree.status !== null);
    w.startAt = performance.now();
    document.getElementById('restart').click();
    return w.settled();
  };
  w.paste = (text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    w.startAt = performance.now();
    document.querySelector('.xterm-helper-textarea')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return w.settled();
  };
}

async function open(browser, address, { setup = null } = {}) {
  const tab = await browser.newPage();
  tab.setDefaultTimeout(h.WAIT_MS);
  await tab.setViewport(VIEWPORT);
  await tab.evaluateOnNewDocument(watch);
  if (setup) await tab.evaluateOnNewDocument((s) => { window.floorSetup = s; }, setup);
  tab.on('pageerror', (error) => console.log(`bench-web: ${address}: ${error.message}`));
  await tab.goto(address);
  return tab;
}

// A tab of the page, its program waiting for input. benchWatch.outputAt: when the page was
// last given some of the program's output (its last before a read ends its answer).
async function openPage(browser) {
  const tab = await open(browser, url.page);
  await tab.waitForFunction(() => window.bstree && window.bstree.reading, { polling: 10 });
  await tab.evaluate(() => {
    window.bstree.onOutput(() => { window.benchWatch.outputAt = performance.now(); });
    window.bstree.terminal.focus();
  });
  return tab;
}

async function openFloor(browser, address, setup) {
  const tab = await open(browser, address, { setup });
  await tab.waitForFunction(() => window.floor && (!window.floor.runsProgram || window.benchWatch.firstPrompt !== null),
    { polling: 10 });
  return tab;
}

// The page's terminal options, its size among them, for the floors' terminals.
async function terminalOptions(browser) {
  const tab = await openPage(browser);
  const options = await tab.evaluate(() => {
    const terminal = window.bstree.terminal;
    return JSON.parse(JSON.stringify(Object.assign({}, terminal.options,
      { cols: terminal.cols, rows: terminal.rows })));
  });
  await tab.close();
  return options;
}

const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');
// A tab behind another gets no animation frames: each is brought to the front to be timed.
async function front(tab, fn, ...args) {
  await tab.bringToFront();
  return tab.evaluate(fn, ...args);
}

const floorWrite = (tab, bytes) => front(tab, (encoded) => {
  const binary = atob(encoded);
  const data = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return window.floor.write(data);
}, toBase64(bytes));

async function firstPrompt(browser, address, setup) {
  const tab = await open(browser, address, { setup });
  await tab.waitForFunction(() => window.benchWatch.firstPrompt !== null, { polling: 10 });
  const at = await tab.evaluate(() => window.benchWatch.firstPrompt);
  await tab.close();
  return at;
}

// ---- The figures ----

const median = (list) => quantile(list, 0.5);
function quantile(list, q) {
  const sorted = list.slice().sort((a, b) => a - b);
  const at = q * (sorted.length - 1);
  return q < 0.5 ? sorted[Math.floor(at)] : q > 0.5 ? sorted[Math.ceil(at)] : sorted[Math.floor(at + 0.5)];
}

// Runs `rounds` paired rounds of a figure: {name, page, floor, goal}, page and floor each
// resolving to a time in ms. Returns the rounds' ratios and both sides' times.
async function paired(figure, rounds) {
  const result = { figure, ratios: [], page: [], floor: [] };
  for (let i = 0; i < rounds; i++) {
    const page = await figure.page(i), floor = await figure.floor(i);
    result.page.push(page);
    result.floor.push(floor);
    result.ratios.push(page / floor);
  }
  return result;
}

const rows = [];
const begun = Date.now();
function addRow(row) {
  rows.push(row);
  console.error(`${((Date.now() - begun) / 1000).toFixed(0).padStart(4)} s  ${row.filter(Boolean).join('  ')}`);
}
function ratioRow(result) {
  const r = result.ratios, goal = result.figure.goal;
  addRow([result.figure.name, `${median(r).toFixed(2)} (${quantile(r, 0.1).toFixed(2)}–${quantile(r, 0.9).toFixed(2)})`,
    goal === null ? '' : `<= ${goal}`, goal === null ? '' : median(r) <= goal ? 'met' : 'MISSED',
    `${median(result.page).toFixed(0)} / ${median(result.floor).toFixed(0)} ms`]);
}
function valueRow(name, list, unit, goal) {
  addRow([name, `${median(list).toFixed(0)} ${unit} (${quantile(list, 0.1).toFixed(0)}–${quantile(list, 0.9).toFixed(0)})`,
    goal === null ? '' : `<= ${goal} ${unit}`, goal === null ? '' : median(list) <= goal ? 'met' : 'MISSED', '']);
}

// What a browser is sent: build/web's files, each gzipped as a web host sends it.
function sizeRow() {
  const web = path.dirname(parts.page);
  const bytes = fs.readdirSync(web).reduce((sum, name) =>
    sum + zlib.gzipSync(fs.readFileSync(path.join(web, name)), { level: 9 }).length, 0);
  addRow(['build/web, gzipped', `${(bytes / 1024).toFixed(1)} KB`, '<= 150 KB',
    bytes <= 150 * 1024 ? 'met' : 'MISSED', '']);
}

async function loading(browser, setup, banner) {
  for (const [floor, name, goal, floorSetup] of [
    [url.program, 'first prompt, from the start of the load / F2', 1.05, setup],
    [url.terminal, 'first prompt, from the start of the load / F1', 1.2, Object.assign({ banner }, setup)],
  ]) {
    await firstPrompt(browser, url.page);  // once unmeasured: the files are read from disk
    await firstPrompt(browser, floor, floorSetup);
    ratioRow(await paired({ name, goal,
      page: () => firstPrompt(browser, url.page),
      floor: () => firstPrompt(browser, floor, floorSetup) }, 9));
  }
}

// One number typed into trees of 1,000 and 3,000 random values; the floor's terminal holds
// the native program's output up to that moment and writes its reply to the same number
// when xterm.js hands it the Enter key, at the size the page's terminal has then (it
// widens for the long lines of the listing).
// Of the page's time, the part until it was given the program's last output before its
// next read: where an insertion's time goes. (The page cannot be opened without its
// drawing, which would tell the drawing's part.)
async function insertions(browser, setup) {
  const ROUNDS = 15;
  const values = h.numbers(3000, 100000, 99);
  const held = new Set(values);
  const typed = [];
  for (let v = 50000; typed.length < 2 * ROUNDS; v++) if (!held.has(v)) typed.push(v);
  const phases = [
    { size: 1000, goal: 1.15, pasted: values.slice(0, 1000), typed: typed.slice(0, ROUNDS) },
    { size: 3000, goal: 1.2, pasted: values.slice(1000, 3000 - ROUNDS), typed: typed.slice(ROUNDS) },
  ];
  const native = nativeSession(phases.flatMap((p) => [...p.pasted, ...p.typed]));
  const page = await openPage(browser);
  const floor = await openFloor(browser, url.terminal, setup);
  const screenLines = setup.options.scrollback + setup.options.rows + 1;
  let line = 0;  // input lines the program has read
  for (const phase of phases) {
    await front(page, (text) => window.benchWatch.paste(text), phase.pasted.join('\n') + '\n');
    line += phase.pasted.length;
    const size = await page.evaluate(() => [window.bstree.terminal.cols, window.bstree.terminal.rows]);
    await floor.evaluate((cols, rows) => window.floor.terminal.resize(cols, rows), ...size);
    await floorWrite(floor, native.before(line + 1, screenLines));
    const tasks = [], programs = [];
    const typeOne = async (i) => {
      await front(page, () => window.benchWatch.takeLongestTask());
      // The number's echo is shown before Enter, as the floor's is before its reply.
      await h.typeKeys(page, String(phase.typed[i]));
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await h.typeKeys(page, '{Enter}');
      const time = await page.evaluate(() => window.benchWatch.result);
      tasks.push(await page.evaluate(() => window.benchWatch.takeLongestTask()));
      programs.push(await page.evaluate(() => window.benchWatch.outputAt - window.benchWatch.startAt));
      return time;
    };
    // The floor takes the Enter key as the page does, from the keyboard, and answers it.
    const writeOne = async (i) => {
      await floorWrite(floor, Buffer.from(String(phase.typed[i])));  // the echo as it was typed
      await front(floor, (encoded) => {
        window.floor.answerEnter(Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0)));
      }, toBase64(native.reply(line + i + 1)));
      await h.typeKeys(floor, '{Enter}');
      return floor.evaluate(() => window.floor.answered);
    };
    const insertion = await paired({ name: `one insertion into ${phase.size} values`, goal: phase.goal,
      page: typeOne, floor: writeOne }, ROUNDS);
    ratioRow(insertion);
    ratioRow({ figure: { name: '  of which the program, from Enter to its last output before its read', goal: null },
      ratios: programs.map((ms, k) => ms / insertion.floor[k]), page: programs, floor: insertion.floor });
    line += phase.typed.length;
    if (phase.size === 1000) valueRow('longest task typing into 1,000 values', tasks, 'ms', 50);
  }
  for (const tab of [page, floor]) await tab.close();
}

// A paste of 1,000 random numbers into a fresh program, beside the floor, and beside a
// floor that fills what the page's terminal keeps (its scrollback and screen, at the width
// the page's terminal has after the paste).
async function pastes(browser, setup) {
  const ROUNDS = 5;
  const text = h.numbers(1000, 100000, 5).join('\n') + '\n';
  const tasks = [];
  let cols = setup.options.cols;
  const pagePaste = async () => {
    const tab = await openPage(browser);
    await tab.evaluate(() => window.benchWatch.takeLongestTask());
    const time = await tab.evaluate((t) => window.benchWatch.paste(t), text);
    tasks.push(await tab.evaluate(() => window.benchWatch.takeLongestTask()));
    cols = await tab.evaluate(() => window.bstree.terminal.cols);
    await tab.close();
    return time;
  };
  const floorPaste = (filled) => async () => {
    const tab = await openFloor(browser, url.program, setup);
    const time = await tab.evaluate((t, filled, cols) => {
      const terminal = window.floor.terminal;
      if (!filled) return window.floor.paste(t);
      terminal.resize(cols, terminal.rows);
      return window.floor.paste(t, terminal.options.scrollback + terminal.rows);
    }, text, filled, cols);
    await tab.close();
    return time;
  };
  ratioRow(await paired({ name: 'paste of 1,000 random numbers', goal: 2,
    page: pagePaste, floor: floorPaste(false) }, ROUNDS));
  ratioRow(await paired({ name: '  the same / a floor that fills the terminal\'s scrollback too', goal: null,
    page: pagePaste, floor: floorPaste(true) }, ROUNDS));
  valueRow('longest task during the paste', tasks, 'ms', 100);
  // Lines wait for the program however many come, each costing the same: a paste of
  // 200,000 short lines beside eight times one of 25,000.
  const shortLines = (count) => async () => {
    const tab = await openPage(browser);
    const time = await tab.evaluate((t) => window.benchWatch.paste(t), 'x\n'.repeat(count - 1) + '42\n');
    await tab.close();
    return time;
  };
  ratioRow(await paired({ name: 'paste of 200,000 short lines / 8 times one of 25,000', goal: 2,
    page: shortLines(200000), floor: async () => 8 * await shortLines(25000)() }, 3));
}

// ---- The timeline ----

// A turn's tree as the timeline's floor draws it, made before its key: its nodes and edges
// at their places as the page lays them out (a slot a node in ascending order, a level a
// depth), with as much in each node as the page's drawing has at `detail` (2: shape and
// value, 1: shape, 0: the marked node's shape alone), and the view that fits it to `panel`.
const NODE_HEIGHT = 26, LEVEL = 56, MARGIN = 12, MAX_FIT_SCALE = 1.5;
const nodeWidth = (digits) => Math.max(NODE_HEIGHT, digits * 8.5 + 14);

// `shapes` and `values`: how many nodes have a shape and a value, as many as the page's
// drawing (which leaves those far out of view empty): the nodes nearest the marked one.
function turnMarkup({ tree, added }, [, shapes, values], panel) {
  if (tree.size === 0) return { viewBox: `0 0 ${panel.width} ${panel.height}`, markup: '' };
  const centre = Math.max(added, 0);
  const nearest = Array.from({ length: tree.size }, (_, node) => node)
    .sort((a, b) => Math.abs(a - centre) - Math.abs(b - centre));
  const shaped = new Set(nearest.slice(0, shapes)), valued = new Set(nearest.slice(0, values));
  const digits = tree.values.map((value) => String(value).length);
  const slot = nodeWidth(Math.max(...digits)) + 8;
  const x = (node) => node * slot + slot / 2, y = (node) => tree.depths[node] * LEVEL + NODE_HEIGHT / 2;
  const edges = [], nodes = [];
  for (let node = 0; node < tree.size; node++) {
    for (const child of [tree.lefts[node], tree.rights[node]]) {
      if (child !== -1) edges.push(`<line class="edge" x1="${x(node)}" y1="${y(node)}" x2="${x(child)}" y2="${y(child)}"/>`);
    }
    const width = nodeWidth(digits[node]), marked = node === added;
    const shape = shaped.has(node)
      ? `<rect class="shape" x="${-width / 2}" y="${-NODE_HEIGHT / 2}" width="${width}" height="${NODE_HEIGHT}" rx="13"/>` : '';
    const value = valued.has(node) ? `<text>${tree.values[node]}</text>` : '';
    nodes.push(`<g class="node${marked ? ' marked' : ''}" transform="translate(${x(node)} ${y(node)})">${shape}${value}</g>`);
  }
  const width = tree.size * slot + 2 * MARGIN, height = Math.max(...tree.depths) * LEVEL + NODE_HEIGHT + 2 * MARGIN;
  const k = Math.min(panel.width / width, panel.height / height, MAX_FIT_SCALE);
  const seen = { width: panel.width / k, height: panel.height / k };
  const corner = [-MARGIN - (seen.width - width) / 2, -MARGIN - (seen.height - height) / 2];
  return { viewBox: [...corner, seen.width, seen.height].join(' '), markup: edges.join('') + nodes.join('') };
}

// What #drawing holds: its nodes, their shapes and values, and its edges.
const drawnCounts = (tab) => tab.evaluate(() => ['.node', '.node .shape', '.node text', '.edge']
  .map((selector) => document.querySelectorAll('#drawing ' + selector).length));

// Presses `key` on the tab's slider and resolves to the time from its keydown until turn
// `turn` is drawn.
async function stepTo(tab, key, turn) {
  await tab.bringToFront();
  await tab.evaluate((turn) => {
    Object.assign(window.benchWatch, { turnAwaited: turn, result: null });
    document.getElementById('timeline').focus();
  }, turn);
  await tab.keyboard.press(key);
  return tab.evaluate(async () => {
    while (window.benchWatch.result === null) await new Promise((done) => setTimeout(done, 1));
    return window.benchWatch.result;
  });
}

// After a paste of 1,000 random numbers, as in pastes(): the first step back (End, then
// the Left key: the page runs the program again over the session then) beside the
// program's floor for the same paste (the program computing it all, its output kept, and
// the terminal's last screen of it written); then, on the last of those pages, every step
// back to turn 0, each beside the timeline's floor drawing the same turn's tree.
async function timeline(browser, setup) {
  const ROUNDS = 5, TURNS = 1000, CHUNK = 100;
  const values = h.numbers(TURNS, 100000, 5), text = values.join('\n') + '\n';
  const empty = { tree: { size: 0, values: [], depths: [], lefts: [], rights: [] }, added: -1 };
  const trees = [empty, ...referenceTrees(values)];  // by turn
  let page = null;
  const firstTasks = [], pasteTimes = [];
  const pageFirstStep = async () => {
    if (page !== null) await page.close();
    page = await openPage(browser);
    pasteTimes.push(await front(page, (t) => window.benchWatch.paste(t), text));
    await stepTo(page, 'End', TURNS);
    await page.evaluate(() => window.benchWatch.takeLongestTask());
    const time = await stepTo(page, 'ArrowLeft', TURNS - 1);
    firstTasks.push(await page.evaluate(() => window.benchWatch.takeLongestTask()));
    return time;
  };
  const programFloor = async () => {
    const tab = await openFloor(browser, url.program, setup);
    const time = await front(tab, (t) => window.floor.paste(t), text);
    await tab.close();
    return time;
  };
  const first = await paired({ name: 'first step back after a paste of 1,000 / the paste\'s program floor', goal: 2,
    page: pageFirstStep, floor: programFloor }, ROUNDS);
  ratioRow(first);
  ratioRow({ figure: { name: '  the same / the page\'s own paste of the 1,000, just before', goal: null },
    ratios: first.page.map((ms, k) => ms / pasteTimes[k]), page: first.page, floor: pasteTimes });
  valueRow('  its longest task', firstTasks, 'ms', null);

  const panel = await page.evaluate(() => {
    const box = document.querySelector('#drawing svg').getBoundingClientRect();
    return { width: box.width, height: box.height };
  });
  const floor = await openFloor(browser, url.timeline);
  await floor.evaluate((last, panel) => window.floor.start(last, panel.width, panel.height), TURNS, panel);
  // Each turn's markup is made when the page has drawn it, with as much in each node.
  const floorStep = async (turn, counts) => {
    const { viewBox, markup } = turnMarkup(trees[turn], counts, panel);
    await floor.evaluate((...args) => window.floor.prepare(...args), turn, viewBox, markup);
    const time = await stepTo(floor, 'ArrowLeft', turn);
    const drawn = await drawnCounts(floor);
    if (drawn.join() !== counts.join() || counts[0] !== trees[turn].tree.size) {
      throw new Error(`turn ${turn}: the page drew ${counts} (nodes, shapes, values, edges), the floor ${drawn}, ` +
        `of a tree of ${trees[turn].tree.size}`);
    }
    return time;
  };
  await floorStep(TURNS - 1, await drawnCounts(page));  // where the page is
  await page.evaluate(() => window.benchWatch.takeLongestTask());
  const tasks = [];
  let counts = null;
  const steps = await paired({ name: 'a step back, to each of turns 998 to 0', goal: 2,
    page: async (i) => {
      const time = await stepTo(page, 'ArrowLeft', TURNS - 2 - i);
      counts = await drawnCounts(page);
      return time;
    },
    floor: async (i) => {
      const time = await floorStep(TURNS - 2 - i, counts);
      if ((i + 1) % CHUNK === 0 || i === TURNS - 2) tasks.push(await page.evaluate(() => window.benchWatch.takeLongestTask()));
      return time;
    } }, TURNS - 1);
  ratioRow(steps);
  const slowest = (list) => quantile(list, 0.99);
  addRow(['  the slowest 1 % of steps (99th percentiles)', (slowest(steps.page) / slowest(steps.floor)).toFixed(2), '', '',
    `${slowest(steps.page).toFixed(0)} / ${slowest(steps.floor).toFixed(0)} ms`]);
  const longest = Math.max(...tasks);
  addRow(['longest task stepping back through 1,000 turns', `${longest.toFixed(0)} ms ` +
    `(each ${CHUNK} steps: ${Math.min(...tasks).toFixed(0)}–${longest.toFixed(0)})`, '<= 100 ms',
    longest <= 100 ? 'met' : 'MISSED', '']);
  for (const tab of [page, floor]) await tab.close();
}

// The resident memory of the renderer that holds the tab: the largest renderer's.
function tabMemory(browser) {
  let largest = 0;
  const walk = (pid) => {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      let children = '';
      try { children = fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8'); } catch (e) { /* gone */ }
      for (const child of children.trim().split(/\s+/).filter(Boolean)) {
        try {
          if (fs.readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('--type=renderer')) {
            const rss = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${child}/status`, 'utf8'));
            if (rss) largest = Math.max(largest, Number(rss[1]) * 1024);
          }
          walk(child);
        } catch (e) {
          // gone
        }
      }
    }
  };
  walk(browser.process().pid);
  return largest;
}

// Restarts, each in a browser of its own so that the tab's memory is its alone: 100 timed
// in pairs, then 900 more; the memory after 100 and after 1,000.
async function restarts(setup) {
  const pageBrowser = await h.launch(parts), floorBrowser = await h.launch(parts);
  try {
    const page = await openPage(pageBrowser), floor = await openFloor(floorBrowser, url.program, setup);
    const memory = { page: [], floor: [] };
    const measure = async () => {
      await new Promise((done) => setTimeout(done, 1000));
      memory.page.push(tabMemory(pageBrowser));
      memory.floor.push(tabMemory(floorBrowser));
    };
    ratioRow(await paired({ name: 'a restart, to the first prompt', goal: null,
      page: () => front(page, () => window.benchWatch.restart()),
      floor: () => front(floor, () => window.floor.restart()) }, 100));
    await measure();
    await page.evaluate(async () => { for (let i = 0; i < 900; i++) await window.benchWatch.restart(); });
    await floor.evaluate(async () => { for (let i = 0; i < 900; i++) await window.floor.restart(); });
    await measure();
    const mb = (bytes) => (bytes / 1048576).toFixed(0);
    const growth = memory.page[1] / memory.page[0];
    addRow(['tab memory after 1,000 restarts / after 100', growth.toFixed(2), '<= 1.05',
      growth <= 1.05 ? 'met' : 'MISSED', `${mb(memory.page[1])} / ${mb(memory.page[0])} MB`]);
    addRow(['  the floor\'s, after 1,000 / after 100', (memory.floor[1] / memory.floor[0]).toFixed(2), '', '',
      `${mb(memory.floor[1])} / ${mb(memory.floor[0])} MB`]);
    addRow(['  tab memory after 1,000 restarts / the floor\'s', (memory.page[1] / memory.floor[1]).toFixed(2),
      '', '', '']);
  } finally {
    await pageBrowser.close();
    await floorBrowser.close();
  }
}

async function main() {
  const started = Date.now();
  const browser = await h.launch(parts);
  let version, setup;
  try {
    version = await browser.version();
    setup = { options: await terminalOptions(browser) };
    if (chosen.includes('loading')) {
      sizeRow();
      await loading(browser, setup, nativeSession([]).banner);
    }
    if (chosen.includes('insertions')) await insertions(browser, setup);
    if (chosen.includes('pastes')) await pastes(browser, setup);
    if (chosen.includes('timeline')) await timeline(browser, setup);
  } finally {
    await browser.close();
  }
  if (chosen.includes('restarts')) await restarts(setup);
  print(version, started);
}

function print(version, started) {
  const header = ['figure', 'page / floor: median (range)', 'goal', '', 'medians: page / floor'];
  const widths = header.map((_, i) => Math.max(...[header, ...rows].map((r) => r[i].length)));
  console.log(`The page against its floors in headless Chromium (${version}), ${os.cpus().length} cores, ` +
    `${new Date().toISOString().slice(0, 10)}, ${((Date.now() - started) / 1000).toFixed(0)} s\n`);
  for (const r of [header, ...rows]) console.log(r.map((cell, i) => cell.padEnd(widths[i])).join('  ').trimEnd());
}

main().catch((error) => {
  console.log(error.stack || error);
  process.exit(1);
});
