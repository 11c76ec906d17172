// The page's line discipline (line-discipline.js), key by key, at a real terminal: its echo goes to
// xterm.js (the headless build of the page's terminal), whose cursor it reads at the start
// of each line, and a program that prints a prompt again after each chunk it reads.
//
// The keys of Linux's canonical mode are typed into Linux's own line discipline too, at a
// pseudo-terminal of the same width (linux_line.py), and the chunks the program reads, the
// screen and the signals must be Linux's. The editing keys, which Linux's canonical mode
// does not have, are checked against the line the program must get and a screen that shows
// just that line, as if it had been typed straight.
//
// Run with `node --test web/tests/terminal.test.js`; BSTREE_NODE_MODULES names the folder of
// @xterm/headless (build/web-npm/node_modules unless set).
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import fs from 'node:fs';
import util from 'node:util';
import {spawnSync} from 'node:child_process';
import {LineDiscipline} from '../line-discipline.js';
import {fromModules} from './harness.js';

const modules = process.env.BSTREE_NODE_MODULES ||
    path.join(import.meta.dirname, '..', '..', 'build', 'web-npm', 'node_modules');
const headless = path.join(modules, '@xterm', 'headless');
const Terminal = fs.existsSync(headless) ? fromModules(modules, '@xterm/headless').Terminal : null;
const noTerminal = Terminal ? false : `no @xterm/headless in ${modules} (make web installs it)`;
const ROWS = 24;
const PROMPT = 'Enter an integer value: ';

// The keys, as xterm.js sends them.
const K = {
  enter: '\r', backspace: '\x7f', tab: '\t', escape: '\x1b',
  left: '\x1b[D', right: '\x1b[C', up: '\x1b[A', down: '\x1b[B', home: '\x1b[H', end: '\x1b[F',
  delete: '\x1b[3~', pageUp: '\x1b[5~', f1: '\x1bOP',
};
const ctrl = (letter) => String.fromCharCode(letter.charCodeAt(0) - 0x40);
// Text typed a key a character.
const typed = (text) => Array.from(text);

function write(terminal, data) {
  return new Promise((done) => terminal.write(data, done));
}

// The text of every row, without the blanks that end it (an empty cell and a space look
// the same), and where the next character would go.
function screenOf(terminal) {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i).translateToString(true).replace(/ +$/, ''));
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const wrapping = buffer.cursorX === terminal.cols;
  return {lines, cursor: [wrapping ? 0 : buffer.cursorX, buffer.baseY + buffer.cursorY + (wrapping ? 1 : 0)]};
}

async function screenOfBytes(cols, bytes, rows = ROWS) {
  const terminal = new Terminal({cols, rows, allowProposedApi: true});
  await write(terminal, bytes);
  const screen = screenOf(terminal);
  terminal.dispose();
  return screen;
}

// Types the keys (each a string, one type() call) into a line discipline; returns the chunks
// the program read (as latin1 strings of their bytes), the statuses of its signals and the
// screen. A signal drops the echo not yet on the terminal, as the page drops the output not
// yet shown, and gives the echo to show after that.
// A line discipline at a terminal: its echo waits in `queue` (as the page queues it), until
// the test writes it; a signal records its status and puts in the queue only what it shows.
function atTerminal(terminal) {
  const wired = {queue: [], signals: []};
  wired.discipline = new LineDiscipline({
    echo: (bytes) => wired.queue.push(bytes),
    column: () => terminal.buffer.active.cursorX,
    columns: () => terminal.cols,
    signal: (status, shownAfter) => {
      wired.signals.push(status);
      wired.queue = [shownAfter];
    },
  });
  return wired;
}

async function session({cols = 80, rows = ROWS, prompt = PROMPT, keys}) {
  const terminal = new Terminal({cols, rows, allowProposedApi: true});
  const wired = atTerminal(terminal), {discipline, signals} = wired;
  const reads = [];
  await write(terminal, prompt);
  for (const key of keys) {
    discipline.type(key);
    for (const bytes of wired.queue) await write(terminal, bytes);
    wired.queue = [];
    for (let chunk; (chunk = discipline.take(4096)) !== null;) {
      reads.push(Buffer.from(chunk).toString('latin1'));
      await write(terminal, prompt);
    }
  }
  const screen = screenOf(terminal);
  terminal.dispose();
  return {reads, signals, screen, history: discipline.history};
}

const utf8 = (text) => Buffer.from(text, 'utf8').toString('latin1');

// ---- The keys of Linux's canonical mode: Linux's own answers ----

const linuxCases = [
  {name: 'digits and Enter', keys: typed('50\r')},
  {name: 'Backspace, also over nothing', keys: [K.backspace, ...typed('42'), K.backspace, '7', K.enter]},
  {name: 'Backspace over é, a whole character', keys: ['x', 'é', K.backspace, K.backspace, '9', K.enter]},
  {name: 'Backspace over a tab after the prompt', keys: ['3', K.tab, K.backspace, '4', K.enter]},
  {name: 'a tab kept', keys: ['1', K.tab, '2', K.enter]},
  {name: 'a tab from the start of the row', prompt: '', keys: ['1', K.tab, K.tab, K.backspace, '2', K.enter]},
  {name: 'Backspace over a control kept with Ctrl-V', keys: ['5', ctrl('V'), ctrl('A'), ctrl('V'), ctrl('B'), K.backspace, K.enter]},
  {name: 'Ctrl-U erases the line, also an empty one', keys: [...typed('123 456'), ctrl('U'), ctrl('U'), '8', K.enter]},
  {name: 'Ctrl-W erases a word', keys: [...typed('12 34'), ctrl('W'), '5', K.enter]},
  {name: 'Ctrl-W over signs and spaces', keys: [...typed('ab-cd  '), ctrl('W'), ctrl('W'), '9', K.enter]},
  {name: 'Ctrl-W over é', keys: [...typed('x é'), ctrl('W'), '6', K.enter]},
  {name: 'Ctrl-V keeps Ctrl-U, Ctrl-D, Ctrl-C, Backspace and Enter',
    keys: ['5', ctrl('V'), ctrl('U'), ctrl('V'), ctrl('D'), ctrl('V'), ctrl('C'), ctrl('V'), K.backspace, ctrl('V'), K.enter, K.enter]},
  {name: 'Ctrl-V keeps a newline, which ends no line, and Backspace erases it',
    keys: ['5', ctrl('V'), ctrl('J'), K.backspace, ctrl('V'), ctrl('J'), '6', K.enter]},
  {name: 'Ctrl-V keeps Ctrl-K in the line', keys: ['5', ctrl('V'), ctrl('K'), '6', K.enter]},
  {name: 'Ctrl-V keeps an escape sequence as bytes', keys: ['1', ctrl('V'), K.left, K.enter]},
  // A paste gives the ^ of Ctrl-V, the byte kept and the key after it in one batch.
  {name: 'Ctrl-V, a byte kept and Backspace over it in one batch', keys: ['5\x16\n\x7f\r', '\x16\x16\x7f6\x16\x03\r']},
  {name: 'Ctrl-R shows the line again', keys: ['1', '2', ctrl('R'), '3', K.enter]},
  {name: 'Ctrl-R, then a tab measured from the fresh line',
    keys: ['4', K.tab, ctrl('R'), K.backspace, '1', K.tab, '2', K.backspace, K.backspace, K.enter]},
  {name: 'Ctrl-D on an empty line is the end of input', keys: [ctrl('D')]},
  {name: 'Ctrl-D in a line sends it without a newline', keys: ['1', '2', ctrl('D'), '3', K.enter, '4', ctrl('D'), ctrl('D')]},
  {name: 'Ctrl-C ends the program, the line typed dropped', keys: ['7', K.enter, '8', ctrl('C')]},
  {name: 'Ctrl-\\ quits', keys: ['1', ctrl('\\')]},
  {name: 'Ctrl-S and Ctrl-Q are neither kept nor echoed', keys: ['1', ctrl('S'), '2', ctrl('Q'), '3', K.enter]},
  {name: 'other escape sequences and a lone Escape are kept', keys: [K.pageUp, '1', K.f1, K.escape, '3', K.enter]},
  {name: 'an escape sequence left unfinished is kept, and Enter still ends the line', keys: ['\x1b[', '1', K.enter]},
  {name: 'a line longer than the terminal is wide', cols: 20, keys: [...typed('1234567890'.repeat(3)), K.enter]},
  {name: 'a paste of lines', keys: ['12\n34\r-1\n', 'x', K.backspace, K.enter]},
  {name: 'a paste of lines, a tab measured from where its own line starts', prompt: '> ',
    keys: ['12\r3\t4\r5' + ctrl('D') + '\t6\r']},
];

function runLinux(cases) {
  const request = cases.map((c) => ({cols: c.cols || 80, prompt: c.prompt ?? PROMPT,
    keys: c.keys.map((k) => Buffer.from(k, 'utf8').toString('base64'))}));
  const result = spawnSync('python3', [path.join(import.meta.dirname, 'linux_line.py')],
      {input: JSON.stringify(request), encoding: 'utf8'});
  if (result.error || result.status !== 0) {
    throw new Error(`linux_line.py failed: ${result.error || result.stderr}`);
  }
  return JSON.parse(result.stdout).map((r) => ({
    reads: r.reads.map((b) => Buffer.from(b, 'base64').toString('latin1')),
    screen: Buffer.from(r.screen, 'base64'),
    signals: r.signals,
  }));
}

const noPython = spawnSync('python3', ['--version']).status === 0 ? false : 'no python3';

test('the keys of Linux\'s canonical mode do what Linux\'s own line discipline does',
    {skip: noTerminal || noPython}, async (t) => {
  const linux = runLinux(linuxCases);
  for (const [i, c] of linuxCases.entries()) {
    await t.test(c.name, async () => {
      const page = await session(c);
      const expected = linux[i];
      assert.deepEqual(page.reads, expected.reads, 'the chunks the program read');
      assert.deepEqual(page.signals, expected.signals, 'the signals');
      assert.deepEqual(page.screen, await screenOfBytes(c.cols || 80, expected.screen), 'the screen');
    });
  }
});

// ---- The editing keys ----

// reads: the chunks the program must read. shows: the line left unfinished, as the screen
// shows it, with | where the cursor is (none: the cursor is after the prompt that follows
// the last line read).
const editingCases = [
  {name: "the README's 5, Left, 1 gives 15", keys: ['5', K.left, '1', K.enter], reads: ['15\n']},
  {name: "the README's 34, Home, - gives -34", keys: ['3', '4', K.home, '-', K.enter], reads: ['-34\n']},
  {name: 'Left and Right stop at the ends', keys: [K.left, '1', K.right, K.right, '2', K.left, K.left, K.left, '0'],
    shows: '0|12'},
  {name: 'Home and End in every form', keys: ['2', '3', '\x1bOH', '1', K.end, '4', '\x1b[1~', '0', '\x1b[4~', '5',
    ctrl('A'), '-', ctrl('E'), '6', '\x1b[7~', '+', '\x1bOF', '7', K.enter], reads: ['+-01234567\n']},
  {name: 'the arrows in application cursor mode, and with a modifier',
    keys: ['1', '2', '\x1bOD', '\x1b[1;5D', '0', '\x1bOC', '\x1b[1;2C', '3', K.enter], reads: ['0123\n']},
  {name: 'Delete erases under the cursor, nothing at the end', keys: [...typed('1234'), K.home, K.delete, K.right,
    K.delete, K.end, K.delete, K.enter], reads: ['24\n']},
  {name: 'Backspace in the middle, and at the start', keys: [...typed('123'), K.left, K.backspace, K.home, K.backspace, K.enter],
    reads: ['13\n']},
  {name: 'a key in the middle of é and ü goes between characters',
    keys: ['é', 'ü', K.left, '1', K.left, K.left, '2', K.end, K.left, K.delete, K.enter], reads: [utf8('2é1\n')]},
  {name: 'a tab and a control in the middle are drawn again where they now fall',
    keys: ['1', K.tab, '2', ctrl('V'), ctrl('B'), '3', K.home, '4', '5', '6', '7', K.end, K.left, K.backspace],
    shows: '45671   2|3'},
  {name: 'Ctrl-U erases back to the start from the cursor', keys: [...typed('1234'), K.left, K.left, ctrl('U'), K.enter],
    reads: ['34\n']},
  {name: 'Ctrl-K erases from the cursor to the end, nothing at the end',
    keys: [...typed('12345'), K.left, K.left, ctrl('K'), ctrl('K'), '9', K.home, K.right, ctrl('K'), '0', K.enter],
    reads: ['10\n']},
  {name: 'Ctrl-K over é and ü, every byte of them', keys: ['1', 'é', 'ü', K.left, K.left, ctrl('K'), K.enter],
    reads: ['1\n']},
  {name: 'Ctrl-W erases the word before the cursor', keys: [...typed('12 345'), K.left, K.left, ctrl('W'), '9', K.enter],
    reads: ['12 945\n']},
  {name: 'Enter sends the whole line wherever the cursor is', keys: [...typed('-12'), K.home, K.enter], reads: ['-12\n']},
  {name: 'Ctrl-D sends the whole line wherever the cursor is', keys: [...typed('12'), K.home, ctrl('D'), '3', K.enter],
    reads: ['12', '3\n']},
  {name: 'Ctrl-R shows the line again with the cursor where it was', keys: [...typed('124'), K.left, ctrl('R'), '3'],
    shows: '124^R\r\n123|4'},
  {name: 'Ctrl-C in the middle of a line', keys: [...typed('12'), K.home, ctrl('C')], reads: [], signals: [130],
    shows: '12^C|'},
  {name: 'an escape sequence cut across two batches of keys',
    keys: ['5', '\x1b', '[D', '1', '\x1b[', 'C', '\x1b', 'O', 'H', '-', K.enter], reads: ['-15\n']},
  {name: 'Up and Down bring back the lines before, Down past the newest the line typed',
    keys: [...typed('1\r22\r'), '3', K.up, K.up, K.up, K.down, K.down, K.down, '4', K.enter, K.up, K.up, K.enter],
    reads: ['1\n', '22\n', '34\n', '22\n']},
  {name: 'a line from history edited is sent as edited, and kept so',
    keys: [...typed('10\r'), K.up, K.left, '5', K.enter, K.up, K.up, K.enter, K.up, K.home, K.delete, K.enter],
    reads: ['10\n', '150\n', '10\n', '0\n']},
  {name: 'Up passes over empty lines, and does nothing with no history',
    keys: [K.up, K.down, '5', K.enter, K.enter, K.enter, K.up, K.enter], reads: ['5\n', '\n', '\n', '5\n']},
  {name: 'a shorter line from history blanks the rest of a longer one',
    keys: [...typed('7\r'), ...typed('123456'), K.up, K.enter], reads: ['7\n', '7\n']},
];

// Lines longer than the terminal is wide: 10 columns and 4 rows, the prompt taking 2.
const wrappedCases = [
  {name: 'Home and End over three rows', keys: [...typed('1234567890123456789'), K.home, '0', K.end, '0', K.enter],
    reads: ['012345678901234567890\n']},
  {name: 'a key in the middle pushes the rest onto a new row', keys: [...typed('12345678'), K.home, '9', K.end],
    shows: '912345678|'},
  {name: 'the line ends at a row end, the cursor goes there from the middle',
    keys: [...typed('12345678'), K.left, K.left, K.end, '9'], shows: '123456789|'},
  {name: 'the same on the last row of the screen, with no row below to move to',
    keys: [K.enter, K.enter, K.enter, ...typed('12345678'), K.left, K.end, '9'], reads: ['\n', '\n', '\n'],
    shows: '123456789|'},
  {name: 'Left and Backspace across the row end', keys: [...typed('123456789'), K.left, K.left, K.backspace, '0', K.right, K.backspace],
    shows: '1234560|9'},
  {name: 'Backspace at the end across the row end', keys: [...typed('12345678'), '9', K.backspace, K.backspace, '0'],
    shows: '12345670|'},
  {name: 'Delete at the start pulls every row back', keys: [...typed('1234567890123'), K.home, K.delete, K.delete],
    shows: '|34567890123'},
  {name: 'a long line from history over a short one, and back',
    keys: [...typed('12345678901234\r'), '5', K.up, K.down, K.up, K.home, K.right, K.enter], reads: ['12345678901234\n', '12345678901234\n']},
  {name: 'Ctrl-U over two rows from the middle', keys: [...typed('123456789012'), K.left, ctrl('U')], shows: '|2'},
  {name: 'Ctrl-K from the first row blanks the rows after it', keys: [...typed('1234567890123456789'), K.home, K.right,
    K.right, ctrl('K'), '3'], shows: '123|'},
  {name: 'a tab at a row end goes to the row end', keys: ['1', '2', '3', '4', '5', '6', K.tab, '7', K.home, K.delete],
    shows: '|23456 7'},
  {name: 'a tab that reaches the row end is as wide as the rest of the row', keys: [...typed('123456'), K.tab, '7', K.left],
    shows: '123456  |7'},
];

// The screen of the lines read, each after a prompt, then the unfinished line as shown.
async function expectedScreen({cols, rows, prompt, reads, shows}) {
  let bytes = prompt;
  for (const chunk of reads) bytes += Buffer.from(chunk, 'latin1').toString('utf8').replace(/\n$/, '\r\n') + prompt;
  if (shows === undefined) return screenOfBytes(cols, bytes, rows);
  const [before, after] = shows.split('|');
  const {cursor} = await screenOfBytes(cols, bytes + before, rows);
  return {lines: (await screenOfBytes(cols, bytes + before + after, rows)).lines, cursor};
}

test('the editing keys give the program the line they make, and show just that line',
    {skip: noTerminal}, async (t) => {
  const tables = [[editingCases, 80, ROWS, PROMPT], [wrappedCases, 10, 4, '> ']];
  for (const [cases, cols, rows, prompt] of tables) {
    for (const c of cases) {
      await t.test(`${cols} columns: ${c.name}`, async () => {
        const page = await session({cols, rows, prompt, keys: c.keys});
        const reads = c.reads || [];
        assert.deepEqual(page.reads, reads, 'the chunks the program read');
        assert.deepEqual(page.signals, c.signals || [], 'the signals');
        const shows = 'shows' in c ? c.shows : (reads.length === 0 ? '|' : undefined);
        assert.deepEqual(page.screen, await expectedScreen({cols, rows, prompt, reads, shows}), 'the screen');
      });
    }
  }
});

// What the program reads, a read of `room` bytes at a time, as latin1 strings.
function readAll(discipline, room = 4096) {
  const chunks = [];
  for (let chunk; (chunk = discipline.take(room)) !== null;) chunks.push(Buffer.from(chunk).toString('latin1'));
  return chunks;
}

test('history holds the lines the program read whole, parts ended by Ctrl-D joined, until a fresh program', () => {
  const discipline = new LineDiscipline({echo: () => {}, column: () => 0, columns: () => 80, signal: () => {}});
  discipline.type('5\r');
  discipline.type('1' + K.left + '2\r');
  discipline.type('\r');
  discipline.type('x' + ctrl('D'));
  discipline.type('é' + ctrl('V') + ctrl('A') + ctrl('V') + '\r\n');
  assert.deepEqual(discipline.history, [], 'nothing read yet');
  readAll(discipline, 1);  // é in two reads
  assert.deepEqual(discipline.history, ['5', '21', '', 'xé\x01\r']);
  discipline.type('9' + ctrl('D'));
  readAll(discipline);
  assert.deepEqual(discipline.history, ['5', '21', '', 'xé\x01\r'], 'a line read in part is not in it');
  discipline.type('3');
  discipline.discard();
  discipline.type(K.up + '\r');
  readAll(discipline);
  assert.deepEqual(discipline.history, ['5', '21', '', 'xé\x01\r', '9xé\x01\r'],
                   'an interrupt keeps the history; Up brings back a line as it was read');
  // Lines read while another is typed: Up still starts from the newest.
  discipline.type('8\r');
  discipline.type('6');
  readAll(discipline);
  discipline.type(K.up + K.up + K.down + K.down + '\r');
  assert.deepEqual(readAll(discipline), ['6\n'], 'Down past the newest gives back the line typed');
  discipline.type(K.up + K.up + K.up + '\r');
  assert.deepEqual(readAll(discipline), [utf8('9xé\x01\r\n')]);
  discipline.type('4' + ctrl('D'));
  readAll(discipline);
  discipline.reset();
  assert.deepEqual(discipline.history, []);
  discipline.type(K.up + '7\r');
  discipline.reset();
  discipline.type('2\r');
  assert.deepEqual(readAll(discipline), ['2\n'], 'a reset drops the lines not yet read');
  assert.deepEqual(discipline.history, ['2'], 'and the part of a line read before it');
});

test('an interrupt in a long paste: the echo not yet shown is dropped, then ^C shown; history holds the lines read',
    {skip: noTerminal}, async () => {
  const terminal = new Terminal({cols: 80, rows: ROWS, allowProposedApi: true});
  const wired = atTerminal(terminal), {discipline, signals} = wired;
  await write(terminal, PROMPT);
  const lines = Array.from({length: 2000}, (_, k) => String(k));
  discipline.type(lines.join('\r') + '\r');
  const pasted = Buffer.concat(wired.queue.splice(0));
  let shown = 0;
  for (let k = 0; k < 10; k++) shown = pasted.indexOf('\n', shown) + 1;
  await write(terminal, pasted.subarray(0, shown));  // the terminal has shown ten lines of it
  wired.queue.push(pasted.subarray(shown));
  for (let k = 0; k < 3; k++) discipline.take(4096);
  discipline.type(ctrl('C'));
  for (const bytes of wired.queue) await write(terminal, bytes);
  assert.deepEqual(signals, [130]);
  assert.deepEqual(screenOf(terminal), {lines: [PROMPT + '0', ...lines.slice(1, 10), '^C'], cursor: [2, 10]});
  assert.deepEqual(discipline.history, ['0', '1', '2']);
  assert.equal(discipline.take(4096), null, 'the lines not read are dropped');
  terminal.dispose();
});

test('a paste far longer than a read is given in parts, in order, and fast at the end of the line', () => {
  const discipline = new LineDiscipline({echo: () => {}, column: () => 0, columns: () => 80, signal: () => {}});
  const line = '1234567890'.repeat(20000);
  discipline.type(line + '\n' + 'x'.repeat(10));
  discipline.type(K.home + '-\r');
  let got = '';
  for (let chunk; (chunk = discipline.take(4096)) !== null;) {
    assert.ok(chunk.length <= 4096);
    got += Buffer.from(chunk).toString();
  }
  assert.equal(got, line + '\n-xxxxxxxxxx\n');
});

// ---- Keys typed ahead of a prompt, while the answers to a paste still come ----

// The program's answer to -1 with 0 in the tree, as it writes it: output that breaks into
// a line typed ahead of the prompt it ends with.
const ANSWER = 'The min node is 0\n\n' + PROMPT;

// A line discipline at a terminal, told of the output as the page tells it: written(bytes)
// when output joins the echo on its way to the terminal, shown() once the terminal has
// shown all it was given.
function withOutput(terminal) {
  const wired = atTerminal(terminal), {discipline} = wired;
  return {
    discipline,
    output(text) {
      discipline.written(Buffer.from(text));
      wired.queue.push(text);
    },
    async catchUp() {
      for (const bytes of wired.queue.splice(0)) terminal.write(bytes);
      await write(terminal, '');
      discipline.shown();
    },
  };
}

// Keys typed ahead, the first at byte `one` of the answer and the second at `two`, then an
// edit: the line as the screen must show it after the prompt, the cursor at |, and the
// line the program gets. In the second the line, erased, is shorter than its part typed
// after the output.
const TYPED_AHEAD = [
  {typed: ['1', '2'], edit: [K.left, K.backspace, '9'], shows: '9|2', reads: ['92\n']},
  {typed: ['1', '23'], edit: [ctrl('U'), '4'], shows: '4|', reads: ['4\n']},
];

// The answer comes with the keys typed at `one` and `two` in it (the terminal showing all
// it was given after each step, or only at the end), then the edit: the screen, and what
// the program reads.
async function editTypedAhead({cols, typed, edit, one, two, shownEach}) {
  const terminal = new Terminal({cols, rows: ROWS, convertEol: true, allowProposedApi: true});
  const page = withOutput(terminal), {discipline} = page;
  const steps = [{output: PROMPT}, {keys: '-1\r'}, {output: ANSWER.slice(0, one)}, {keys: typed[0]},
                 {output: ANSWER.slice(one, two)}, {keys: typed[1]}, {output: ANSWER.slice(two)}];
  for (const step of steps) {
    if (step.output === '') continue;
    if (step.keys) discipline.type(step.keys);
    else page.output(step.output);
    if (shownEach) await page.catchUp();
  }
  await page.catchUp();
  for (const key of edit) discipline.type(key);
  await page.catchUp();
  const screen = screenOf(terminal);
  terminal.dispose();
  discipline.type(K.enter);
  return {screen, reads: readAll(discipline).slice(1)};  // after -1
}

// What the terminal must show: the answer with the keys echoed where they came in it, then
// the line as edited after the prompt, over the keys that came after the answer.
async function typedAheadScreen({cols, typed, shows, one, two}) {
  const echoed = (at, key) => at < ANSWER.length ? key : '';
  const shown = PROMPT + '-1\n' + ANSWER.slice(0, one) + echoed(one, typed[0]) + ANSWER.slice(one, two) +
      echoed(two, typed[1]) + ANSWER.slice(two);
  const [before, after] = shows.split('|');
  const terminal = new Terminal({cols, rows: ROWS, convertEol: true, allowProposedApi: true});
  await write(terminal, shown + before);
  const {cursor} = screenOf(terminal);
  await write(terminal, after);
  const {lines} = screenOf(terminal);
  terminal.dispose();
  return {lines, cursor};
}

// Every place the keys can come in the answer: before it, in it at every byte, after it;
// at a wide terminal, and at widths whose rows end a column before the prompt's end, at
// it, and a column after it.
test('a line typed ahead of a prompt and edited is drawn after the prompt, wherever the output broke into it',
    {skip: noTerminal}, async () => {
  const places = [];
  for (const cols of [80, PROMPT.length - 1, PROMPT.length, PROMPT.length + 1]) {
    for (const c of TYPED_AHEAD) {
      for (let one = 0; one <= ANSWER.length; one++) {
        for (let two = one; two <= ANSWER.length; two++) places.push({cols, ...c, one, two});
      }
    }
  }
  const failures = [];
  const check = async (place) => {
    const expected = {screen: await typedAheadScreen(place), reads: place.reads};
    for (const shownEach of [false, true]) {
      const got = await editTypedAhead({...place, shownEach});
      if (!util.isDeepStrictEqual(got, expected)) {
        const {cols, typed, one, two} = place;
        failures.push({cols, typed, one, two, shownEach, shows: got.screen.lines.slice(-2),
                       cursor: got.screen.cursor, reads: got.reads});
      }
    }
  };
  // Each waits for its own terminal: many at a time.
  for (let i = 0; i < places.length; i += 200) await Promise.all(places.slice(i, i + 200).map(check));
  assert.deepEqual(failures.slice(0, 5), [], `${failures.length} of ${2 * places.length} wrong`);
});
