#!/usr/bin/env node
// The page's tests, in headless Chromium: keys typed into the page and the same keys typed
// into the native program at a pseudo-terminal give the same output bytes, the same exit
// status and (where the timing of the echo is fixed) the same screen.
//
//   node web/tests/page.test.js BUILD_DIR
//   node --test-name-pattern=TEXT web/tests/page.test.js BUILD_DIR   (the tests named so)
//
// Exits 77 (skipped) with one line where Chromium, python3 or the built page is missing.

import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import * as h from './harness.js';
import {assertDrawn, readDrawing} from './drawn.js';
import {printedInsertion, referenceTrees} from './reference.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests("the page's tests", buildDir);
const parts = suite.parts;
const pageDir = path.dirname(parts.page);
const fileUrl = (query = 'keep-output') => 'file://' + parts.page + '?' + query;
let server = null;
before(async () => {
  server = await h.serve(pageDir);
});
after(() => server && server.close());

const PROMPT = '\nEnter an integer value: ';
const ascending = (count) => Array.from({ length: count }, (_, i) => i + 1).join('\n') + '\n';

// Keys a student might mash: digits, letters, signs, spaces, é, every editing key of
// Linux's terminal and a key it keeps as an escape sequence, with Enter now and then; a
// fixed sequence for a seed.
function mashed(count, seed) {
  const keys = ['1', '2', '5', '9', '0', 'a', 'x', ' ', '-', '+', 'é', '{Ctrl-I}', '{Backspace}',
    '{Ctrl-U}', '{Ctrl-W}', '{PageDown}', '{Enter}', '{Enter}'];
  return h.numbers(count, keys.length, seed).map((i) => keys[i]).join('');
}

// A book: lines of words with a number here and there, far longer than any buffer.
const book = h.numbers(12000, 100000, 11).map((n, i) =>
  i % 1000 === 0 ? `${n}` : `the tree grows ${n} leaves and ${n % 97} branches on line ${i}`).join('\n') + '\n';

// Each case: steps of keys ({Name} for a key) or of text pasted. A step is typed once the
// program waits for input, unless the step before says wait: false. `screen: false` where
// the echo of the keys mixes with output still being printed, at moments that differ
// between the page and the native terminal.
const cases = [
  { name: "the README's session", steps: [
    { keys: '50{Enter}' }, { keys: '30{Enter}' }, { keys: '70{Enter}' }, { keys: '-1{Enter}' },
    { keys: 'hello{Enter}' }, { keys: '{Ctrl-D}' }] },
  // A tab typed as Ctrl-I: the Tab key moves to the page's next control.
  { name: 'Backspace, also over nothing, and over a tab', steps: [
    { keys: '{Backspace}5{Backspace}42{Enter}' }, { keys: '123{Backspace}{Backspace}{Backspace}{Backspace}7{Enter}' },
    { keys: '3{Ctrl-I}{Backspace}4{Enter}' }, { keys: '1{Ctrl-I}2{Enter}' }, { keys: '{Ctrl-D}' }] },
  { name: 'Ctrl-U erases the line', steps: [
    { keys: '123 456{Ctrl-U}8{Enter}' }, { keys: '{Ctrl-U}9{Ctrl-U}{Ctrl-U}10{Enter}' }, { keys: '{Ctrl-D}' }] },
  { name: 'Ctrl-W erases a word', steps: [
    { keys: '12 34{Ctrl-W}5{Enter}' }, { keys: 'ab-cd  {Ctrl-W}{Ctrl-W}9{Enter}' },
    { keys: 'x é{Ctrl-W}6{Enter}' }, { keys: '{Ctrl-D}' }] },
  // Ctrl-V pastes on the page: the literal-next byte (^V) comes in pasted text alone.
  { name: 'a pasted ^V takes the next byte as it is, Ctrl-R shows the line again', steps: [
    { paste: '5\x16\x15\n' }, { paste: '6\x16\x04\x16\x03\n' },
    { paste: '7\x16\x7f\n' }, { paste: '8\x16\n\n' },
    { keys: '12{Ctrl-R}3{Enter}' }, { keys: '{Ctrl-R}1{Ctrl-I}{Backspace}2{Enter}' },
    { paste: '4\t\x12\x7f\x16\n9\n' },
    { paste: '\x16\x16\x7f\x7f5\x16\n\x7f\n' }, { keys: '{Ctrl-D}' }] },
  { name: 'Ctrl-D at the start of a line ends the input', steps: [{ keys: '{Ctrl-D}' }] },
  { name: 'Ctrl-D in the middle of a line sends it without a newline', steps: [
    { keys: '12{Ctrl-D}' }, { keys: '3{Enter}' }, { keys: '4{Ctrl-D}' }, { keys: '{Ctrl-D}' }] },
  { name: 'Ctrl-C at the prompt ends the program with status 130', steps: [
    { keys: '7{Enter}' }, { keys: '8{Ctrl-C}' }] },
  { name: 'Ctrl-\\ quits with status 131', steps: [{ keys: '{Ctrl-\\}' }] },
  { name: 'odd text: é, a pasted no-break space, lone signs, controls, the range', steps: [
    { keys: 'é{Enter}' }, { keys: 'xé{Backspace}{Backspace}9{Enter}' }, { paste: '\u00a05\n' },
    { keys: '-{Enter}' }, { keys: '+{Enter}' }, { keys: '+5 -0{Enter}' },
    { keys: '2147483648{Enter}' }, { keys: '-2147483648{Enter}' }, { keys: '12abc{Enter}' },
    { keys: '{PageUp}{Escape}3{Enter}' }, { keys: '{Ctrl-B}{Backspace}11{Enter}' }, { keys: '{Ctrl-D}' }] },
  // Pastes short enough that the native terminal echoes them whole at once, with output
  // far beyond the scrollback: what scrolls out unseen is skipped, and the screen and the
  // whole scrollback must still be the native ones.
  { name: 'pastes whose output overflows the scrollback, long lines wrapped', steps: [
    { paste: h.numbers(400, 100000, 3).join('\n') + '\n' }, { paste: '-1\n7\n' }, { keys: '{Ctrl-D}' }] },
  { name: 'a paste of an ascending run: lines longer than the terminal is wide', steps: [
    { paste: ascending(120) }, { keys: '{Ctrl-D}' }] },
  { name: 'a paste of a thousand lines', screen: false, steps: [
    { paste: h.THOUSAND_LINES }, { keys: '{Ctrl-D}' }] },
  { name: 'mashed keys, typed as fast as the browser takes them', screen: false, steps: [
    { keys: mashed(200, 21) + '{Enter}', wait: false }, { keys: mashed(100, 22) + '{Enter}' }, { keys: '{Ctrl-D}' }] },
  { name: 'a pasted book of 12,000 lines (700 KB)', screen: false, steps: [
    { paste: book }, { keys: '-1{Enter}' }, { keys: '{Ctrl-D}' }] },
  { name: 'keys typed while the program prints are read in order', screen: false, steps: [
    { paste: ascending(150), wait: false }, { keys: '-1{Enter}hello{Enter}1000{Backspace}{Enter}', wait: false },
    { keys: '{Ctrl-D}' }] },
];

// Keys that edit the line as in a shell, which Linux's terminal does not: each with the
// lines they make, which the program must get; typed in this order into one program (Up
// brings back the lines before).
const wide = '1' + '0'.repeat(150);  // longer than the terminal is wide
const editing = [
  { keys: '5{ArrowLeft}1{Enter}', lines: ['15'] },      // the README's examples
  { keys: '34{Home}-{Enter}', lines: ['-34'] },
  { keys: '{ArrowUp}{ArrowUp}{Home}{Delete}{Enter}', lines: ['5'] },
  { keys: '2{ArrowUp}{ArrowDown}7{Ctrl-A}{ArrowRight}{Delete}9{Ctrl-E}0{Backspace}{Enter}', lines: ['29'] },
  { keys: '12 3 48{ArrowLeft}{Ctrl-W}{Ctrl-U}{End}0{Enter}', lines: ['80'] },
  { keys: wide + '{Home}{Delete}-{End}{ArrowLeft}{Backspace}{Enter}', lines: ['-' + wide.slice(1, -2) + '0'] },
  { keys: '{ArrowUp}{Home}{Delete}{Enter}', lines: [wide.slice(1, -2) + '0'] },
];

function sameBytes(actual, expected, what) {
  if (Buffer.compare(actual, expected) === 0) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) at++;
  const around = (b) => JSON.stringify(b.subarray(Math.max(0, at - 60), at + 60).toString('latin1'));
  assert.fail(`${what}: ${actual.length} bytes, expected ${expected.length}; first difference at ` +
    `byte ${at}:\n  page:   ${around(actual)}\n  native: ${around(expected)}`);
}

// Row by row, blanks at a row's end aside: a space written there and an empty cell look
// the same (the page draws a tab with spaces, and a line edited shorter with spaces after).
function sameScreen(actual, expected) {
  const row = (lines, i) => (lines[i] || '').replace(/ +$/, '');
  for (let i = 0; i < Math.max(actual.lines.length, expected.lines.length); i++) {
    if (row(actual.lines, i) !== row(expected.lines, i)) {
      assert.fail(`screen line ${i}:\n  page:   ${JSON.stringify(actual.lines[i])}\n` +
        `  native: ${JSON.stringify(expected.lines[i])}`);
    }
  }
  assert.deepStrictEqual(actual.cursor, expected.cursor, 'the cursor');
}

// Types the steps into the page, then the same keys into the native program.
async function typeSteps(page, steps) {
  const typed = [];
  for (const step of steps) {
    if (step.paste !== undefined) await h.paste(page, step.paste);
    else await h.typeKeys(page, step.keys);
    if (step.wait !== false) await h.settle(page);
    typed.push({ keys: await h.takeTypedKeys(page), wait: step.wait });
  }
  return typed;
}

// `before`: keys typed already, as typeSteps gave them.
async function compareWithNative(page, steps, { screen = true, before = [] } = {}) {
  const typed = before.concat(await typeSteps(page, steps));
  await h.settle(page);
  const size = await page.evaluate(() => ({ cols: bstree.terminal.cols, rows: bstree.terminal.rows }));
  const native = h.nativeSession(parts, size, typed);
  const outcome = await h.pageOutcome(page);
  assert.notStrictEqual(outcome.status, null, 'the program on the page did not end');
  sameBytes(outcome.output, native.output, 'standard output');
  assert.strictEqual(outcome.status, native.status, 'exit status');
  if (screen) sameScreen(await h.pageScreen(page), await h.referenceScreen(parts, page, native.screen));
  return { outcome, native };
}

function noRequestsElsewhere(page, allowed) {
  for (const url of page.requests) {
    assert.ok(allowed.some((prefix) => url.startsWith(prefix)) || url.startsWith('data:'),
      `the page asked for ${url}`);
  }
  assert.deepStrictEqual(page.errors, [], 'errors in the page');
}

describe('keys', () => {
  for (const c of cases) {
    test(c.name, async () => {
      const page = await h.openPage(suite.browser, fileUrl());
      await compareWithNative(page, c.steps, { screen: c.screen !== false });
      noRequestsElsewhere(page, ['file://' + pageDir + '/']);
      await page.close();
    });
  }
});

test('editing keys: the program gets the lines they make, the screen as if typed straight', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  for (const { keys } of editing) {
    await h.typeKeys(page, keys);
    await h.settle(page);
  }
  await h.typeKeys(page, '{Ctrl-D}');
  await h.settle(page);
  await h.takeTypedKeys(page);
  const straight = editing.flatMap((e) => e.lines).map((line) => ({ keys: Array.from(line + '\r', Buffer.from) }));
  const size = await page.evaluate(() => ({ cols: bstree.terminal.cols, rows: bstree.terminal.rows }));
  assert.ok(wide.length > size.cols, 'the long line is not longer than the terminal is wide');
  const native = h.nativeSession(parts, size, [...straight, { keys: [Buffer.from('\x04')] }]);
  const outcome = await h.pageOutcome(page);
  sameBytes(outcome.output, native.output, 'standard output');
  assert.strictEqual(outcome.status, native.status, 'exit status');
  sameScreen(await h.pageScreen(page), await h.referenceScreen(parts, page, native.screen));
  await page.close();
});

test('from a local web server: the README\'s session, nothing fetched elsewhere', async () => {
  const page = await h.openPage(suite.browser, server.url + '?keep-output');
  await compareWithNative(page, cases[0].steps);
  noRequestsElsewhere(page, [server.url]);
  // Nor anything the folder lacks (a host would log each one as not found).
  for (const url of page.requests.filter((u) => u.startsWith(server.url))) {
    const name = new URL(url).pathname.slice(1) || 'index.html';
    assert.ok(fs.existsSync(path.join(pageDir, name)), `the page asked for ${url}, not in the folder`);
  }
  await page.close();
});

// The README's picture: the path of the query drawn and said, and the node 70 pointed
// at in the drawing with its lines in the terminal marked.
test('a screenshot of the page in the middle of a session', async (t) => {
  const page = await h.openPage(suite.browser, fileUrl(), { width: 1280, height: 720 });
  await typeSteps(page, cases[0].steps.slice(0, 4));
  await page.hover('#drawing .node[data-value="70"]');
  await page.waitForFunction(() => document.querySelectorAll('#terminal .linked').length === 2 &&
    document.querySelectorAll('#drawing .node.path').length === 2);
  const shot = path.join(buildDir, 'web-test', 'page.png');
  fs.mkdirSync(path.dirname(shot), { recursive: true });
  await page.screenshot({ path: shot });
  t.diagnostic(shot);
  await page.close();
});

test('Enter and the button each start a fresh program after the end', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  await typeSteps(page, [{ keys: '5{Enter}' }, { keys: '{Ctrl-D}' }]);
  assert.strictEqual(await page.evaluate(() => bstree.status), 0);
  assert.match(await page.$eval('#status', (e) => e.textContent), /exit status 0/);
  await h.typeKeys(page, 'x{Enter}');  // keys but Enter start nothing: x is dropped
  await page.waitForFunction(() => bstree.reading && bstree.status === null);
  await h.takeTypedKeys(page);
  const fresh = await h.pageOutcome(page);
  assert.ok(!fresh.output.includes('5, '), 'the old output was kept');
  await compareWithNative(page, [{ keys: '7{Enter}' }, { keys: '{Ctrl-C}' }]);
  await page.click('#restart');
  await page.waitForFunction(() => bstree.reading && bstree.status === null);
  await compareWithNative(page, [{ keys: '8{Enter}' }, { keys: '{Ctrl-D}' }]);
  await page.close();
});

test('Ctrl-C in the middle of a listing stops it there', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  await h.interruptAtNextOutput(page);
  await h.paste(page, ascending(200));
  await h.settle(page);
  const pasted = await h.takeTypedKeys(page);
  assert.strictEqual(String(pasted.pop()), '\x03', 'the last key');
  const outcome = await h.pageOutcome(page);
  assert.strictEqual(outcome.status, 130);
  const size = await page.evaluate(() => ({ cols: bstree.terminal.cols, rows: bstree.terminal.rows }));
  const whole = h.nativeSession(parts, size, [{ keys: pasted }, { keys: [Buffer.from('\x04')] }]);
  assert.ok(outcome.output.length < whole.output.length, 'the listing was not stopped');
  sameBytes(outcome.output, whole.output.subarray(0, outcome.output.length), 'the output so far');
  await page.close();
});

// A reply interrupted in its first turn: its output not yet shown is dropped, but never
// the echo of what was typed, of the line the reply is for (held to go with the reply)
// or of keys typed while it is made. (The chain makes the terminal wider than the window.)
// The program's turn ends at each write (?turn-ms=0), so that the keys come right after the
// reply's first.
const interrupted = [
  { name: 'right after Enter', typed: [], rows: ['Enter an integer value: 31', '^C'] },
  { name: 'keys typed while the reply is made', typed: ['7', '{'], rows: ['Enter an integer value: 31', '7{^C'] },
];
describe('Ctrl-C in the first turn of a reply keeps the echo of the keys on the screen', () => {
  for (const c of interrupted) {
    test(c.name, async () => {
      const page = await h.openPage(suite.browser, fileUrl('keep-output&turn-ms=0'));
      await h.paste(page, ascending(30));
      await h.settle(page);
      await h.interruptAtNextOutput(page, { before: c.typed });
      await h.typeKeys(page, '31{Enter}');
      await page.waitForFunction(() => bstree.status !== null);
      await h.settle(page);
      assert.strictEqual(await page.evaluate(() => bstree.status), 130);
      const screen = await h.pageScreen(page);
      assert.deepStrictEqual(screen.lines.slice(-2), c.rows);
      assert.deepStrictEqual(page.errors, [], 'errors in the page');
      await page.close();
    });
  }
});

// From memory too short to start, up to enough for the session: the program says so of
// each number it has no room for, or ends with status 1 and "bstree: out of memory";
// never a silent end. Up to the first number not inserted, its output is the native one.
test('low memory: every limit ends cleanly', async (t) => {
  const keys = '5{Enter}3{Enter}' + '0'.repeat(40) + '7{Enter}-1{Enter}{Ctrl-D}';
  const full = { cols: 80, rows: 24 };
  let page = await h.openPage(suite.browser, fileUrl());
  const typedAll = await typeSteps(page, [{ keys }]);
  const native = h.nativeSession(parts, full, typedAll);
  await page.close();
  const seen = { outOfMemory: 0, notInserted: 0, whole: 0 };
  // Coarse steps where the program cannot start (its first wait needs 8 KiB for
  // Asyncify), fine ones where memory runs out in the middle of the session.
  const limits = [0, 1024, 2048, 4096, 7168, 65536];
  for (let free = 7936; free <= 8704; free += 24) limits.push(free);
  for (const free of limits) {
    page = await h.openPage(suite.browser, fileUrl(`keep-output&free-heap=${free}`));
    if (await page.evaluate(() => bstree.status === null)) await h.typeKeys(page, keys);
    await page.waitForFunction(() => bstree.status !== null);
    await h.settle(page);
    const outcome = await h.pageOutcome(page);
    const text = (await h.pageScreen(page)).lines.join('\n');
    const out = outcome.output.toString('latin1');
    if (outcome.status === 1) {
      seen.outOfMemory++;
      assert.ok(text.includes('bstree: out of memory'), `free ${free}: status 1 without the message`);
      sameBytes(outcome.output, native.output.subarray(0, outcome.output.length), `free ${free}: output`);
    } else {
      assert.strictEqual(outcome.status, 0, `free ${free}: status`);
      const cut = out.indexOf('Out of memory - the number was not inserted\n');
      if (cut < 0) {
        seen.whole++;
        sameBytes(outcome.output, native.output, `free ${free}: output`);
      } else {
        seen.notInserted++;
        sameBytes(outcome.output.subarray(0, cut), native.output.subarray(0, cut), `free ${free}: output`);
        assert.strictEqual(out.split('Enter an integer value: ').length - 1, 5, `free ${free}: not every turn`);
      }
    }
    await page.close();
  }
  t.diagnostic(`limits: ${JSON.stringify(seen)}`);
  assert.ok(seen.outOfMemory > 0 && seen.notInserted > 0 && seen.whole > 0, 'not every kind of end was seen');
  // More than the heap starts with, more than its maximum, more than 32 bits hold:
  // the session has all the memory it needs, as without the limit.
  for (const free of [16 << 20, 1 << 30, 2 ** 32]) {
    page = await h.openPage(suite.browser, fileUrl(`keep-output&free-heap=${free}`));
    if (await page.evaluate(() => bstree.status === null)) await h.typeKeys(page, keys);
    await page.waitForFunction(() => bstree.status !== null);
    await h.settle(page);
    const outcome = await h.pageOutcome(page);
    assert.strictEqual(outcome.status, 0, `free ${free}: status`);
    sameBytes(outcome.output, native.output, `free ${free}: output`);
    await page.close();
  }
});

test('the terminal follows the window; on a narrow one the drawing goes below', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  const wide = await page.evaluate(() => bstree.terminal.cols);
  const before = await typeSteps(page, [{ keys: '50{Enter}' }]);
  await page.setViewport({ width: 600, height: 900 });
  await page.waitForFunction((wide) => bstree.terminal.cols < wide, {}, wide);
  const boxes = await page.evaluate(() => ['terminal-panel', 'drawing-panel'].map((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, width: box.width };
  }));
  assert.ok(boxes[1].top >= boxes[0].bottom, `the drawing is not below: ${JSON.stringify(boxes)}`);
  assert.ok(boxes[0].width > 500, 'the terminal does not take the width');
  await page.setViewport({ width: 1400, height: 800 });
  await page.waitForFunction((wide) => bstree.terminal.cols > wide - 5, {}, wide);
  await compareWithNative(page, [{ keys: '30{Enter}' }, { keys: '{Ctrl-D}' }], { screen: false, before });
  await page.close();
});

// The drawing is given the whole output in order, and is reset when a fresh program starts
// (but not made anew): after a paste and a query it shows the tree of the output's last
// diagram with the minimum marked; after a restart it is empty, then shows the fresh
// program's tree.
test('the drawing gets the output, whole and in order, and a reset per program', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  const values = Array.from({ length: 30 }, (_, i) => i + 1);
  await typeSteps(page, [{ paste: ascending(30) }, { keys: '-1{Enter}' }, { keys: '{Ctrl-D}' }]);
  const turns = (await h.pageOutcome(page)).output.toString('latin1').split(PROMPT);
  assert.strictEqual(turns.length, values.length + 3, 'a turn for each line');
  assert.strictEqual(turns[values.length], printedInsertion(values), "the output's last diagram");
  assertDrawn(await readDrawing(page), referenceTrees(values).pop().tree, 0, 'after the paste and the query');
  const svg = await page.$('#drawing svg');

  await h.typeKeys(page, '{Enter}');
  await page.waitForFunction(() => bstree.reading && bstree.status === null);
  assertDrawn(await readDrawing(page), null, -1, 'after the restart');
  await typeSteps(page, [{ keys: '5{Enter}' }]);
  const fresh = (await h.pageOutcome(page)).output.toString('latin1').split(PROMPT);
  assert.strictEqual(fresh[1], printedInsertion([5]), "the fresh program's diagram");
  assertDrawn(await readDrawing(page), referenceTrees([5])[0].tree, 0, 'the fresh program');
  assert.ok(await page.evaluate((old) => old === document.querySelector('#drawing svg'), svg),
    'the drawing was made anew');
  await page.close();
});

test('two tabs run two programs of their own', async () => {
  const [one, two] = [await h.openPage(suite.browser, fileUrl()), await h.openPage(suite.browser, fileUrl())];
  await h.typeKeys(one, '11{Enter}');
  await h.typeKeys(two, '22{Enter}');
  await Promise.all([h.settle(one), h.settle(two)]);
  const outputs = await Promise.all([one, two].map(async (page) => (await h.pageOutcome(page)).output.toString()));
  assert.ok(outputs[0].includes('11, ') && !outputs[0].includes('22'), outputs[0]);
  assert.ok(outputs[1].includes('22, ') && !outputs[1].includes('11'), outputs[1]);
  await one.close();
  await two.close();
});

test('on a slow machine (the processor 6 times slower) the same bytes and screen', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  const session = await page.target().createCDPSession();
  await session.send('Emulation.setCPUThrottlingRate', { rate: 6 });
  await compareWithNative(page, [...cases[0].steps.slice(0, 5), { paste: ascending(60) }, { keys: '{Ctrl-D}' }]);
  await page.close();
});

test('without ?keep-output the output kept is bounded, and so is the scrollback', async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page);
  await h.paste(page, h.numbers(400, 100000).join('\n') + '\n');
  await h.settle(page);
  const kept = await page.evaluate(() => bstree.output.length);
  assert.strictEqual(kept, 1 << 20, 'not the last MiB');
  const tail = await page.evaluate(() => new TextDecoder().decode(bstree.output.subarray(-30)));
  assert.ok(tail.endsWith('Enter an integer value: '), JSON.stringify(tail));
  const held = await page.evaluate(() => [bstree.terminal.buffer.active.length,
    bstree.terminal.options.scrollback + bstree.terminal.rows]);
  assert.strictEqual(held[0], held[1], 'the terminal holds more lines than its scrollback and screen');
  await page.close();
});

// bstree.onOutput is for the console: a listener that throws is the listener's fault, and
// the program goes on as without it, its output on the terminal.
test('a bstree.onOutput listener that throws does not stop the program', async () => {
  const page = await h.openPage(suite.browser, fileUrl());
  await page.evaluate(() => {
    window.bstree.onOutput(() => {
      throw new Error('a listener typed into the console');
    });
  });
  await h.typeKeys(page, '50{Enter}');
  await h.settle(page);
  await h.typeKeys(page, '30{Enter}');
  await h.settle(page);
  const outcome = await h.pageOutcome(page);
  assert.strictEqual(outcome.status, null, 'the program has ended');
  const native = h.nativeSession(parts, { cols: 80, rows: 24 },
    [{ keys: [Buffer.from('50\r')] }, { keys: [Buffer.from('30\r')] }]);
  sameBytes(outcome.output, native.output.subarray(0, outcome.output.length), 'output');
  assert.ok(outcome.output.toString('latin1').includes('30, 50, '), 'the second tree');
  await page.close();
});

// Lines wait for the program however many come: a paste of 200,000 short lines is read
// whole, each line once. (What each line costs, however many come, is a figure of the
// benchmark: make bench-web.)
test('a paste of 200,000 short lines is read whole', async () => {
  const page = await h.openPage(suite.browser, fileUrl(''));
  await h.paste(page, 'x\n'.repeat(199999) + '42\n');
  await h.settle(page);
  assert.strictEqual(await page.evaluate(() => bstree.session.turns), 200000, 'lines read');
  const tail = (await h.pageOutcome(page)).output.toString('latin1').slice(-200);
  assert.match(tail, /try again: 42, \nPrinting Tree \(Geeks\) \*+\n\n<42:\n\nEnter an integer value: $/);
  await page.close();
});
