// The page's keys that are not a Linux terminal's, in headless Chromium: copy and paste
// from the keyboard and the context menu, Tab out of the terminal, text from a soft
// keyboard, the on-screen keys; and what happens at the end of a program and when the
// window changes. Where the program gets input, its output is set beside the native
// program's for the same bytes (native_session.py).
//
//   node web/tests/page-keys.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium, python3 or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests("the page's key tests", buildDir);
const parts = suite.parts;
const pageUrl = 'file://' + parts.page + '?keep-output';

// Presses a chord such as 'Control+Shift+KeyC'; `commands` are the editing commands the
// platform's own key bindings would run (a Mac's Cmd+V: ['paste']).
async function press(page, chord, commands = []) {
  const keys = chord.split('+');
  const last = keys.pop();
  for (const key of keys) await page.keyboard.down(key);
  await page.keyboard.press(last, { commands });
  for (const key of keys.reverse()) await page.keyboard.up(key);
}

// The program's output and status are the native program's for the keys the page took.
async function sameAsNative(page, chunks) {
  await h.settle(page);
  const size = await page.evaluate(() => ({ cols: bstree.terminal.cols, rows: bstree.terminal.rows }));
  const native = h.nativeSession(parts, size, chunks.map((chunk) => ({ keys: [chunk] })));
  const outcome = await h.pageOutcome(page);
  assert.equal(outcome.output.toString('latin1'), native.output.toString('latin1'), 'standard output');
  assert.equal(outcome.status, native.status, 'exit status');
}

const typedText = async (page) => (await h.takeTypedKeys(page)).map(String).join('');

test('copy and paste keys: a table of chords, with the clipboard', async (t) => {
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page),
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  t.after(() => server.close());
  const page = await h.openPage(suite.browser, server.url + '?keep-output');
  t.after(() => page.close());
  await h.typeKeys(page, '50{Enter}');
  await h.settle(page);
  const typed = await h.takeTypedKeys(page);
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  await page.evaluate(() => window.addEventListener('keydown', (event) => {
    window.lastKeyPrevented = event.defaultPrevented;
  }));

  const copies = [['Control+KeyC', []], ['Control+Shift+KeyC', []], ['Control+Insert', []],
    ['Meta+KeyC', []]];
  for (const [chord, commands] of copies) {
    await page.evaluate(() => navigator.clipboard.writeText('nothing yet'));
    const selected = await page.evaluate(() => {
      bstree.terminal.selectLines(0, 0);
      return bstree.terminal.getSelection();
    });
    assert.match(selected, /\S/, 'a selection');
    await press(page, chord, commands);
    assert.equal(await clipboard(), selected, `${chord} copies the selection`);
    assert.equal(await page.evaluate(() => bstree.terminal.hasSelection()), false, `${chord}: the selection is cleared`);
    assert.equal(await page.evaluate(() => window.lastKeyPrevented), true, `${chord}: the browser does nothing more`);
    assert.equal(await typedText(page), '', `${chord} gives the program nothing`);
    assert.equal(await page.evaluate(() => bstree.status), null, `${chord}: the program runs on`);
  }

  // Pastes, each of two lines: the browser's own paste, given as typed lines.
  const pastes = [['Control+KeyV', []], ['Shift+Insert', []], ['Control+Shift+KeyV', []],
    ['Meta+KeyV', ['paste']]];
  for (const [k, [chord, commands]] of pastes.entries()) {
    await page.evaluate((text) => navigator.clipboard.writeText(text), `${k + 1}\n-${k + 1}\n`);
    await press(page, chord, commands);
    await h.settle(page);
    const got = await h.takeTypedKeys(page);
    assert.deepEqual(got.map(String), [`${k + 1}\r-${k + 1}\r`], `${chord} pastes as typed lines`);
    typed.push(...got);
  }

  // The context menu's Copy: a right click readies the selection for the browser's copy.
  await page.evaluate(() => bstree.terminal.selectLines(0, 0));
  const selected = await page.evaluate(() => bstree.terminal.getSelection());
  const box = await page.$eval('.xterm-screen', (e) => e.getBoundingClientRect().toJSON());
  await page.mouse.click(box.x + 20, box.y + 8, { button: 'right' });
  await page.evaluate(() => document.execCommand('copy'));  // what the menu's Copy does
  assert.equal((await clipboard()).trim(), selected.trim(), "the context menu's Copy");

  await page.evaluate(() => bstree.terminal.clearSelection());
  await page.evaluate(() => bstree.terminal.focus());
  await press(page, 'Control+KeyC');
  await page.waitForFunction(() => bstree.status !== null);
  typed.push(...await h.takeTypedKeys(page));
  assert.equal(await page.evaluate(() => bstree.status), 130, 'Ctrl+C without a selection interrupts');
  await sameAsNative(page, typed);
});

test('Tab and Shift+Tab move the focus, in the order of the page; a pasted tab is kept', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e.classList.contains('xterm-helper-textarea') ? 'terminal' : e.dataset.key || e.id || e.tagName;
  });
  const ring = () => page.$eval('#terminal', (e) => getComputedStyle(e).outlineColor);
  assert.equal(await focused(), 'terminal');
  const focusRing = await ring();
  assert.notEqual(focusRing, 'rgba(0, 0, 0, 0)', 'a focus ring on the terminal');
  await press(page, 'Tab');
  assert.equal(await focused(), 'ctrl-d', 'Tab goes to the next control');
  assert.equal(await ring(), 'rgba(0, 0, 0, 0)', 'no ring once the focus has left');
  await press(page, 'Shift+Tab');
  assert.equal(await focused(), 'terminal', 'Shift+Tab comes back');
  assert.equal(await ring(), focusRing);
  await press(page, 'Shift+Tab');
  assert.notEqual(await focused(), 'terminal', 'Shift+Tab leaves it backwards');
  assert.equal(await typedText(page), '', 'the program got no tab');

  // Every control, reached by Tab from the top of the page, comes in the page's order.
  await page.evaluate(() => document.activeElement.blur());
  const order = [];
  for (let i = 0; i < 30; i++) {
    await press(page, 'Tab');
    const at = await page.evaluate(() => {
      const all = Array.from(document.querySelectorAll('*'));
      return all.indexOf(document.activeElement);
    });
    if (at < 0 || order.includes(at)) break;
    order.push(at);
  }
  assert.ok(order.length >= 3, `few controls reached: ${order}`);
  // Tab goes on from where the focus was (the terminal) and comes round to the top.
  const first = order.indexOf(Math.min(...order));
  const fromTop = order.slice(first).concat(order.slice(0, first));
  assert.deepEqual(fromTop, order.slice().sort((a, b) => a - b), 'the tab order follows the page');

  await page.evaluate(() => bstree.terminal.focus());
  await h.takeTypedKeys(page);
  await h.paste(page, '1\t2\n');
  const pasted = await h.takeTypedKeys(page);
  assert.deepEqual(pasted.map(String), ['1\t2\r'], 'the paste keeps its tab');
  await h.typeKeys(page, '{Ctrl-D}');
  await sameAsNative(page, [...pasted, ...await h.takeTypedKeys(page)]);
});

// What soft keyboards send, as Chromium's input machinery sends it (Input.insertText, an
// IME's composition) or as events a keyboard makes without a key event.
test('text from a soft keyboard, however it comes', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  const cdp = await page.target().createCDPSession();
  const edit = (inputType, data = null) => page.evaluate((inputType, data) => {
    const field = document.querySelector('.xterm-helper-textarea');
    const event = new InputEvent('beforeinput', { inputType, data, bubbles: true, cancelable: true });
    if (field.dispatchEvent(event) && data !== null) {
      field.dispatchEvent(new InputEvent('input', { inputType, data, bubbles: true }));
    }
  }, inputType, data);
  const key229 = (type) => cdp.send('Input.dispatchKeyEvent', {
    type, key: 'Unidentified', code: '', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });

  await page.keyboard.sendCharacter('5');
  await page.keyboard.sendCharacter('0');
  await edit('insertLineBreak');
  await h.settle(page);
  await page.keyboard.sendCharacter('3');
  await edit('deleteContentBackward');
  await edit('insertText', '40\n');
  await h.settle(page);
  await cdp.send('Input.imeSetComposition', { text: '2', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.imeSetComposition', { text: '25', selectionStart: 2, selectionEnd: 2 });
  await cdp.send('Input.insertText', { text: '25' });
  await page.evaluate(() => document.querySelector('.xterm-helper-textarea').value = '');
  await key229('rawKeyDown');  // a Backspace that an empty text field has nothing for
  await edit('deleteContentBackward');
  await key229('keyUp');
  await edit('insertParagraph');
  await h.settle(page);
  const typed = await h.takeTypedKeys(page);
  assert.equal(typed.map(String).join(''), '50\r3\x7f40\r25\x7f\r');
  assert.match((await h.pageOutcome(page)).output.toString(), /Enter an integer value: 2, 40, 50, \n/);
  await h.typeKeys(page, '{Ctrl-D}');
  await sameAsNative(page, [...typed, ...await h.takeTypedKeys(page)]);
});

test('the on-screen keys: end of input, interrupt, and a restart when ended', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  const shown = (selector) => page.$eval(selector, (e) => e.getClientRects().length > 0);
  assert.ok(await shown('[data-key="ctrl-d"]') && await shown('[data-key="ctrl-c"]'));
  assert.equal(await shown('#restart'), false);
  await page.click('[data-key="ctrl-d"]');
  await page.waitForFunction(() => bstree.status !== null);
  assert.equal(await page.evaluate(() => bstree.status), 0);
  assert.ok(await shown('#restart'), 'Start again is shown');
  assert.equal(await shown('[data-key="ctrl-d"]'), false, 'the keys of a running program are not');
  await page.click('#restart');
  await page.waitForFunction(() => bstree.status === null && bstree.reading);
  await h.typeKeys(page, '7{Enter}');
  await h.settle(page);
  await page.click('[data-key="ctrl-c"]');
  await page.waitForFunction(() => bstree.status !== null);
  assert.equal(await page.evaluate(() => bstree.status), 130);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea',
    'the terminal keeps the focus');
});

test('after the end: a paste goes to the fresh program, Enter while output drains is kept', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  await h.typeKeys(page, '{Ctrl-D}');
  await h.settle(page);
  await h.takeTypedKeys(page);
  await h.paste(page, '5\n-1\n');
  await page.waitForFunction(() => bstree.status === null && bstree.reading);
  await h.settle(page);
  const pasted = await h.takeTypedKeys(page);
  assert.deepEqual(pasted.map(String), ['5\r-1\r']);
  await h.typeKeys(page, '{Ctrl-D}');
  await sameAsNative(page, [...pasted, ...await h.takeTypedKeys(page)]);

  // The terminal holds back what it is given until the test lets it go: the program has
  // ended (all its output is in the record) while the terminal is still to show it.
  await h.typeKeys(page, '{Enter}');
  await page.waitForFunction(() => bstree.status === null && bstree.reading);
  await h.takeTypedKeys(page);
  await page.evaluate(() => {
    const terminal = bstree.terminal;
    const write = terminal.write.bind(terminal);
    window.heldWrites = [];
    terminal.write = (data, done) => window.heldWrites.push(() => write(data, done));
  });
  await h.paste(page, '8\n9\n\x04');
  const keys = await h.takeTypedKeys(page);
  const native = h.nativeSession(parts, { cols: 80, rows: 24 }, [{ keys }]);
  await page.waitForFunction((length) => bstree.output.length === length, {}, native.output.length);
  assert.equal(await page.evaluate(() => bstree.status), null, 'still being shown');
  await h.typeKeys(page, '{Enter}');
  await page.evaluate(() => {
    delete bstree.terminal.write;
    const release = () => {
      const held = window.heldWrites.shift();
      if (held) held();
      if (window.heldWrites.length > 0) setTimeout(release, 0);
    };
    release();
  });
  await page.waitForFunction(() => bstree.status === null && bstree.reading && bstree.output.length < 400);
  assert.match((await h.pageOutcome(page)).output.toString(), /^[^,]*Enter an integer value: $/, 'a fresh program');
});

// The longest status is an error's (here: no memory to start in).
test('at 1280 px the ended status and Start again each keep to one line, the status whole', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl, { width: 1280, height: 800 });
  t.after(() => page.close());
  const failed = await h.openPage(suite.browser, pageUrl + '&free-heap=0', { width: 1280, height: 800 });
  t.after(() => failed.close());
  const lines = (page, selector) => page.$eval(selector, (e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    return new Set(Array.from(range.getClientRects(), (r) => Math.round(r.top))).size;
  });
  const check = async (page, how, status) => {
    await page.waitForFunction(() => bstree.status !== null);
    await h.settle(page);
    assert.equal(await page.evaluate(() => bstree.status), status, how);
    assert.equal(await lines(page, '#status'), 1, `the status after ${how}`);
    assert.ok(await page.$eval('#status', (e) => e.scrollWidth <= e.clientWidth), `the status after ${how} is cut`);
    assert.match(await page.$eval('#status', (e) => e.textContent), new RegExp(`exit status ${status}\\.$`), how);
    assert.equal(await lines(page, '#restart'), 1, `Start again after ${how}`);
  };
  for (const [key, status] of [['{Ctrl-D}', 0], ['{Ctrl-\\}', 131], ['{Ctrl-C}', 130]]) {
    await h.typeKeys(page, key);
    await check(page, key, status);
    await h.typeKeys(page, '{Enter}');
    await page.waitForFunction(() => bstree.status === null && bstree.reading);
  }
  await check(failed, 'an error', 1);
});

test('a window narrowed to 200 px and back keeps the line being typed whole', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl, { width: 1280, height: 800 });
  t.after(() => page.close());
  await h.typeKeys(page, '12');
  await page.setViewport({ width: 200, height: 800 });
  await page.waitForFunction(() => {
    const box = document.getElementById('terminal');
    return box.clientWidth < 200 && box.scrollWidth > box.clientWidth;  // it scrolls sideways
  });
  await h.typeKeys(page, '3');
  await page.setViewport({ width: 1280, height: 800 });
  await page.waitForFunction(() => document.getElementById('terminal').clientWidth > 600);
  await h.typeKeys(page, '4');
  await page.evaluate(() => new Promise((done) => bstree.terminal.write('', done)));
  const screen = await h.pageScreen(page);
  assert.equal(screen.lines[screen.cursor[1]], 'Enter an integer value: 1234');
  await h.typeKeys(page, '{Enter}{Ctrl-D}');
  await sameAsNative(page, await h.takeTypedKeys(page));
});

// The terminal's row the cursor is on, and the cursor's column; `rows` of the screen.
const cursorRow = (page) => page.evaluate(() => {
  const buffer = bstree.terminal.buffer.active;
  // A cell blanked by the echo of an edit looks as one never written.
  return {text: buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(true).trimEnd(),
          column: buffer.cursorX};
});
const screenRows = (page) => page.evaluate(() => {
  const terminal = bstree.terminal, buffer = terminal.buffer.active;
  return Array.from({length: terminal.rows}, (_, i) => buffer.getLine(buffer.baseY + i).translateToString(true));
});
const drawn = (page) => page.evaluate(() => new Promise((done) => bstree.terminal.write('', done)));
const PROMPT = 'Enter an integer value: ';

// Each: keys typed at the prompt, after `before` (a paste, whose answers are still coming
// when the keys are typed: the program runs a write at a time), the line as the screen must
// show it with the cursor at |, and the line the program gets.
const EDITS_WHERE_THE_LINE_IS = [
  {name: 'a typed-ahead edit, at its prompt', before: Array.from({length: 12}, (_, i) => `${i * 7}\n`).join(''),
   keys: '12', edit: '{ArrowLeft}{Backspace}9', shows: '9|2', line: '92\n'},
  {name: 'wide characters', keys: '中中1', edit: '{Home}x', shows: 'x|中中1', line: 'x中中1\n'},
  {name: 'wide characters, edited in the middle', keys: '中中1', edit: '{ArrowLeft}{ArrowLeft}{Backspace}2',
   shows: '2|中1', line: '2中1\n', prompt: "That's not an integer - please try again: "},
];

test('an edit is drawn where the line is: typed ahead of a prompt, or with wide characters', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl + '&turn-ms=0');
  t.after(() => page.close());
  const native = [];
  for (const row of EDITS_WHERE_THE_LINE_IS) {
    if (row.before) {
      await h.paste(page, row.before);
      native.push(Buffer.from(row.before));
    }
    await page.keyboard.type(row.keys);  // at once: while the paste's answers come
    await h.settle(page);
    await h.typeKeys(page, row.edit);
    await drawn(page);
    const [before, after] = row.shows.split('|');
    const shown = await cursorRow(page);
    const prompt = row.prompt || PROMPT;
    assert.equal(shown.text, prompt + before + after, `${row.name}: the line`);
    const columns = (text) => [...text].reduce((sum, c) => sum + (/[\u4e00-\u9fff]/.test(c) ? 2 : 1), 0);
    assert.equal(shown.column, columns(prompt + before), `${row.name}: the cursor`);
    await h.typeKeys(page, '{Enter}');
    await h.settle(page);
    native.push(Buffer.from(row.line));
  }
  await h.typeKeys(page, '{Ctrl-D}');
  await sameAsNative(page, [...native, Buffer.from('\x04')]);
});

test('a line taller than the screen is edited where it stands, from its prompt on', async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  await page.evaluate(() => bstree.terminal.resize(77, 25));
  const typed = '1' + 'x'.repeat(2310), line = '7 ' + typed;
  await page.keyboard.type(typed.slice(0, 80));
  await h.paste(page, typed.slice(80));
  await h.typeKeys(page, '{Home}7 ');
  await drawn(page);
  const rowsOf = (text) => Array.from({length: Math.ceil(text.length / 77)}, (_, i) => text.slice(77 * i, 77 * (i + 1)));
  const [before, after] = [rowsOf(PROMPT + typed), rowsOf(PROMPT + line)];
  assert.ok(after.length > 25 && after.length === before.length, 'taller than the screen');
  // The rows above the screen cannot be drawn again: they stay as they were.
  const hidden = after.length - 25;
  const {lines} = await h.pageScreen(page);
  const prompt = lines.findLastIndex((row) => row.startsWith(PROMPT));
  assert.deepEqual(lines.slice(prompt), [...before.slice(0, hidden), ...after.slice(hidden)], 'the line, from its prompt');
  assert.deepEqual(await screenRows(page), after.slice(hidden), 'the rows on the screen');
  const {text} = await cursorRow(page);
  assert.equal(text, after[hidden], 'the cursor waits on the top row, the nearest to its place');
  await h.typeKeys(page, '{Enter}{Ctrl-D}');
  await sameAsNative(page, [Buffer.from(line + '\n'), Buffer.from('\x04')]);
});

// A soft keyboard's Enter, as its key (229) and the edit it makes, with no text of its own
// in the field: the page takes each as Enter.
const SOFT_ENTERS = [['insertText', '\n'], ['insertText', '4\n'], ['insertLineBreak', null], ['insertParagraph', null]];

test("a soft keyboard's newline, line break and paragraph are Enter", async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  const cdp = await page.target().createCDPSession();
  const key229 = (type) => cdp.send('Input.dispatchKeyEvent', {
    type, key: 'Unidentified', code: '', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
  const lines = [];
  for (const [k, [inputType, data]] of SOFT_ENTERS.entries()) {
    await page.keyboard.sendCharacter(String(k + 1));
    await key229('rawKeyDown');
    await page.evaluate((inputType, data) => document.querySelector('.xterm-helper-textarea').dispatchEvent(
      new InputEvent('beforeinput', {inputType, data, bubbles: true, cancelable: true})), inputType, data);
    await key229('keyUp');
    await h.settle(page);
    const line = String(k + 1) + (data || '\n').replace(/\n$/, '') + '\n';
    assert.equal(await typedText(page), line.replace('\n', '\r'), `${inputType} ${JSON.stringify(data)}`);
    lines.push(Buffer.from(line));
  }
  await h.typeKeys(page, '{Ctrl-D}');
  await sameAsNative(page, [...lines, Buffer.from('\x04')]);
});

// Each on-screen key sends what its key on a keyboard sends.
const TOUCH_KEYS = [['left', '\x1b[D'], ['right', '\x1b[C'], ['home', '\x1b[H'], ['end', '\x1b[F'],
                    ['up', '\x1b[A'], ['down', '\x1b[B']];

test('on a touch screen, keys for Left, Right, Home, End, Up and Down; none with a mouse', async (t) => {
  const shown = (page) => page.$$eval('#keys button[data-key]', (buttons) =>
    buttons.filter((b) => b.getClientRects().length > 0).map((b) => b.dataset.key));
  const desktop = await h.openPage(suite.browser, pageUrl);
  t.after(() => desktop.close());
  assert.deepEqual(await shown(desktop), ['ctrl-d', 'ctrl-c'], 'with a mouse');
  const page = await h.openPage(suite.browser, pageUrl, {beforeLoad: (page) => page.setViewport(
    {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true})});
  t.after(() => page.close());
  assert.ok(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), 'a finger');
  assert.deepEqual(await shown(page), ['ctrl-d', 'ctrl-c', ...TOUCH_KEYS.map(([key]) => key)], 'on a touch screen');
  await h.typeKeys(page, '50{Enter}');
  await h.settle(page);
  await h.takeTypedKeys(page);
  for (const [key, bytes] of TOUCH_KEYS) {
    await page.tap(`[data-key="${key}"]`);
    assert.equal(await typedText(page), bytes, `${key} sends its key`);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea',
      `${key}: the terminal keeps the focus`);
  }
  // The same keys make a line: 12, Left, 3, Home, 4, End, 5 is 41325; Up brings it back.
  await h.typeKeys(page, '12');
  for (const [key, text] of [['left', '3'], ['home', '4'], ['end', '5']]) {
    await page.tap(`[data-key="${key}"]`);
    await h.typeKeys(page, text);
  }
  await h.typeKeys(page, '{Enter}');
  await h.settle(page);
  await page.tap('[data-key="up"]');
  await h.typeKeys(page, '{Backspace}{Enter}{Ctrl-D}');
  await sameAsNative(page, [Buffer.from('50\n41325\n4132\n\x04')]);
});

// The terminal's text field holds the line being edited, its caret at the cursor, after each
// key; and what is typed is sent once.
const FIELD_STEPS = [
  {keys: '123', value: '123', caret: 3},
  {keys: '{ArrowLeft}', value: '123', caret: 2},
  {keys: '{Backspace}', value: '13', caret: 1},
  {keys: 'é', value: '1é3', caret: 2},
  {keys: '{Home}', value: '1é3', caret: 0},
  {keys: '{End}', value: '1é3', caret: 3},
  {keys: '{Backspace}{Backspace}{Backspace}4', value: '4', caret: 1},
  {keys: '{Enter}', value: '', caret: 0},
  {keys: '{ArrowUp}', value: '4', caret: 1},
  {keys: '{ArrowLeft}9', value: '94', caret: 1},
  {keys: '{ArrowDown}', value: '', caret: 0},
];

test("the terminal's text field holds the line being edited, its caret at the cursor", async (t) => {
  const page = await h.openPage(suite.browser, pageUrl);
  t.after(() => page.close());
  const field = () => page.evaluate(() => {
    const e = document.activeElement;
    return {value: e.value, caret: e.selectionStart, end: e.selectionEnd, field: e.className};
  });
  for (const step of FIELD_STEPS) {
    await h.typeKeys(page, step.keys);
    await h.settle(page);
    assert.deepEqual(await field(), {value: step.value, caret: step.caret, end: step.caret,
                                     field: 'xterm-helper-textarea'}, `after ${step.keys}`);
  }
  const typed = await h.takeTypedKeys(page);
  assert.equal(typed.map(String).join(''), '123\x1b[D\x7fé\x1b[H\x1b[F\x7f\x7f\x7f4\r\x1b[A\x1b[D9\x1b[B',
               'each key sent once');
  await h.paste(page, '7\n');
  assert.deepEqual(await field(), {value: '', caret: 0, end: 0, field: 'xterm-helper-textarea'}, 'after a paste');
  await h.typeKeys(page, '{Ctrl-D}');
  await sameAsNative(page, [Buffer.from('4\n7\n\x04')]);
});
