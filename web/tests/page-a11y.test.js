// The page for a screen reader, the keyboard and paper, in headless Chromium: the answers
// in the page's log and in Chromium's accessibility tree, once each and in order, each
// after its line, and lines typed on told in one entry; the
// drawing's accessible tree walked by keys; axe-core at the start, in the middle and after
// the end of a session, in the light and the dark colour scheme; the printed page and the
// saved session, set beside what the native program shows at a pseudo-terminal.
//
//   node web/tests/page-a11y.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests('the accessibility tests', buildDir);
const parts = suite.parts;
const AXE = path.join(parts.modules, 'axe-core', 'axe.min.js');
const PROMPT = 'Enter an integer value:';

async function open(options) {
  return h.openPage(suite.browser, 'file://' + parts.page, options);
}

// Types a line and waits until the program waits again and the drawing is made.
async function typeLine(page, line) {
  await h.typeKeys(page, line + '{Enter}');
  await h.settle(page);
  await page.waitForFunction(() => !document.getElementById('drawing').hasAttribute('data-pending'),
                             {polling: 10});
}

function logEntries(page) {
  return page.$$eval('#answers p', (entries) => entries.map((p) => p.textContent));
}

// The log's entries once it holds `count` (the answers are told after a pause in the keys).
async function entriesWhen(page, count) {
  await page.waitForFunction((count) => document.querySelectorAll('#answers p').length >= count,
                             {polling: 10}, count);
  return logEntries(page);
}

// Every name and text in Chromium's accessibility tree of the page, by role.
async function accessibleNames(page) {
  const session = await page.createCDPSession();
  const {nodes} = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const names = {};
  for (const node of nodes) {
    if (node.ignored || !node.name || !node.name.value) continue;
    const role = node.role ? node.role.value : '';
    (names[role] = names[role] || []).push(node.name.value);
  }
  return names;
}

test('each answer is told once, in order, after its line, and is in the accessibility tree', async () => {
  const page = await open();
  // What the log holds after each step: the greeting, then one entry for each line.
  const steps = [
    {line: '50', heard: `50: the root. 50. ${PROMPT}`},
    {line: '30', heard: `30: left at 50. 30, 50. ${PROMPT}`},
    {line: '70', heard: `70: right at 50. 30, 50, 70. ${PROMPT}`},
    {line: '-1', heard: `-1: The min node is 30. ${PROMPT}`},
    {line: 'hello', heard: "hello: That's not an integer - please try again:"},
    {line: '20', heard: `20: left at 50, left at 30. 20, 30, 50, 70. ${PROMPT}`},
    {line: '5 -3', heard: `5: left at 50, left at 30, left at 20. 5, 20, 30, 50, 70. ` +
                          `-3: The min node is 5. ${PROMPT}`},
  ];
  const expected = [(await entriesWhen(page, 1))[0]];
  assert.match(expected[0], /^Binary Tree - GET MIN NODE \(Solution\)\. .*\. Enter an integer value:$/);
  for (const {line, heard} of steps) {
    await typeLine(page, line);
    expected.push(heard);
    assert.deepEqual(await entriesWhen(page, expected.length), expected, `after ${line}`);
  }
  // A paste of 300 values, one of them not a number: told in one entry, summed up.
  const values = Array.from({length: 300}, (_, k) => (k * 7919) % 1000 + 100);
  await h.paste(page, values.slice(0, 150).join('\n') + '\nx\n' + values.slice(150).join('\n') +
                '\n-1\n');
  await h.settle(page);
  const pasted = (await entriesWhen(page, expected.length + 1)).slice(expected.length);
  assert.deepEqual(pasted, ['302 answers: 300 trees printed, 1 minimum answered, 1 line ' +
                            'rejected. The last was -1: The min node is 5. ' + PROMPT]);
  expected.push(pasted[0]);

  await typeLine(page, '7');  // the pasted values all went right of 50
  const long = (await entriesWhen(page, expected.length + 1)).pop();
  const first = [50, 30, 70, 20, 5, 7].concat(values).sort((a, b) => a - b).slice(0, 12);
  assert.equal(long, `7: left at 50, left at 30, left at 20, right at 5. ` +
                     `306 values: ${first.join(', ')}, and 294 more. ${PROMPT}`);
  const names = await accessibleNames(page);
  for (const entry of expected.slice(1)) {
    assert.ok(names.StaticText.includes(entry), `${entry} is in the accessibility tree`);
  }
  assert.ok(names.log.includes("The program's answers"));
  assert.ok(names.treeitem.includes('50, the root, two children, on the path to 7'), names.treeitem.join('; '));

  await h.typeKeys(page, '{Ctrl-D}');
  await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
  await h.settle(page);
  // The status line says how it ended; the log what to do next.
  const before = expected.length + 2;
  assert.equal((await entriesWhen(page, before)).pop(), 'Press Enter to start again.');
  const ended = await accessibleNames(page);
  assert.ok(ended.StaticText.some((text) => /^Ended at the end of input: exit status 0\.$/.test(text)));
  assert.ok(ended.StaticText.includes('Press Enter to start again.'));
  // Enter starts the program again, whose greeting is told anew.
  await h.typeKeys(page, '{Enter}');
  await h.settle(page);
  assert.equal((await entriesWhen(page, before + 1)).pop(), expected[0]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Lines typed on before the answer to the one before is told, as a quick typist does: a
// screen reader drops what it has yet to say when a key is pressed, so they are told in
// one entry once the keys pause, each answer after its line.
test('answers to lines typed on come in one entry, each after its line', async () => {
  const page = await open();
  await entriesWhen(page, 1);
  for (const key of '5\r6\r7\r') {
    await page.keyboard.press(key === '\r' ? 'Enter' : key);
    await new Promise((done) => setTimeout(done, 120));
  }
  await h.settle(page);
  const heard = `5: the root. 5. 6: right at 5. 5, 6. 7: right at 5, right at 6. 5, 6, 7. ${PROMPT}`;
  assert.deepEqual((await entriesWhen(page, 2)).slice(1), [heard]);
  assert.ok((await accessibleNames(page)).StaticText.includes(heard), 'in the accessibility tree');
  await new Promise((done) => setTimeout(done, 1000));
  assert.equal((await logEntries(page)).length, 2, 'told once');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Each key, and the item that has the focus after it: its name, and the node the drawing
// shows as pointed at.
const WALK = [
  ['Home', '50, the root, two children, on the path to 80'],
  ['ArrowDown', '30, left child of 50, two children'],
  ['ArrowRight', '20, left child of 30, no children'],
  ['ArrowDown', '40, right child of 30, no children'],
  ['ArrowDown', '70, right child of 50, a right child, on the path to 80'],
  ['ArrowDown', '70, right child of 50, a right child, on the path to 80'],  // the last item seen
  ['ArrowLeft', '50, the root, two children, on the path to 80'],
  ['ArrowLeft', '50, the root, two children, on the path to 80'],  // the root has no parent
  ['End', '70, right child of 50, a right child, on the path to 80'],
  ['m', '80, right child of 70, no children, just inserted'],
  ['ArrowUp', '70, right child of 50, a right child, on the path to 80'],
  ['Enter', '70, right child of 50, a right child, on the path to 80'],  // collapsed
  ['End', '70, right child of 50, a right child, on the path to 80'],
  ['ArrowUp', '40, right child of 30, no children'],
  ['ArrowLeft', '30, left child of 50, two children'],
];

test('the drawing is walked by keys as a tree, and each node is shown as pointed at', async () => {
  const page = await open();
  for (const value of [50, 30, 70, 20, 40, 80]) await typeLine(page, String(value));
  await page.focus('#tree-outline [tabindex="0"]');
  const focused = () => page.evaluate(() => {
    const item = document.activeElement;
    const pointed = Array.from(document.querySelectorAll('#drawing .node.hover'), (g) => g.dataset.value);
    return {name: item.getAttribute('aria-label'), pointed,
            value: item.getAttribute('aria-label').split(',')[0],
            roving: document.querySelectorAll('#tree-outline [tabindex="0"]').length};
  });
  for (const [key, name] of WALK) {
    await page.keyboard.press(key);
    const at = await focused();
    assert.deepEqual(at, {name, pointed: [at.value], value: name.split(',')[0], roving: 1},
                     `after ${key}`);
  }
  // Output that comes while the tree has the focus: it stays on its node, named anew.
  await page.keyboard.press('ArrowUp');  // 50
  await page.keyboard.press('ArrowDown');  // 30
  await page.evaluate(() => window.bstree.terminal.input('35\r'));
  await page.waitForFunction(() => document.querySelectorAll('#drawing .node').length === 7 &&
                             !document.getElementById('drawing').hasAttribute('data-pending'),
                             {polling: 10});
  assert.equal((await focused()).name, '30, left child of 50, two children, on the path to 35');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.equal((await focused()).name, '40, right child of 30, a left child, on the path to 35');
  await page.keyboard.press('ArrowRight');
  assert.equal((await focused()).name, '35, left child of 40, no children, just inserted');
  // A query marks the minimum; off the tree, nothing is pointed at.
  await page.evaluate(() => window.bstree.terminal.input('-1\r'));
  await page.waitForFunction(() => document.querySelector('#drawing .node.marked').dataset.value === '20',
                             {polling: 10});
  await page.keyboard.press('m');
  assert.equal((await focused()).name, '20, left child of 30, no children, the minimum, as asked');
  await page.keyboard.press('ArrowLeft');
  assert.equal((await focused()).name, '30, left child of 50, two children, on the path to 20');
  await page.keyboard.press('ArrowUp');
  assert.equal((await focused()).name, '50, the root, two children, on the path to 20');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal((await focused()).name, '20, left child of 30, no children, the minimum, as asked');
  await page.keyboard.press('ArrowDown');
  assert.equal((await focused()).name, '40, right child of 30, a left child', 'off the path');
  await page.evaluate(() => window.bstree.terminal.focus());
  assert.equal(await page.$$eval('#drawing .node.hover', (nodes) => nodes.length), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The drawing says why a node is marked; the outline takes it from there, however the lines
// came: a link, or a paste drawn at once.
test('the mark of a query after a link or a paste; a restart leaves the focus on the terminal', async () => {
  for (const how of ['link', 'paste']) {
    const page = await h.openPage(suite.browser, 'file://' + parts.page + (how === 'link' ? '#50,30,10,25,-1' : ''));
    if (how === 'paste') await h.paste(page, '50\n30\n10\n25\n-1\n');
    await page.waitForFunction(() => document.querySelector('#drawing .node.marked') &&
                               !document.getElementById('drawing').hasAttribute('data-pending'), {polling: 10});
    await h.settle(page);
    await page.focus('#tree-outline [tabindex="0"]');
    await page.keyboard.press('m');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
                 '10, left child of 30, a right child, the minimum, as asked', how);
    // The program ends and starts afresh while the focus is on the tree.
    await page.evaluate(() => window.bstree.terminal.input('\x04'));
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await page.evaluate(() => window.bstree.terminal.input('\r'));
    await page.waitForFunction(() => window.bstree.status === null && window.bstree.reading &&
                               document.getElementById('tree-outline').hidden, {polling: 10});
    assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea', how);
    await typeLine(page, '7');
    assert.match((await h.pageOutcome(page)).output.toString(), /Enter an integer value: 7, \n/, how);
    assert.deepEqual(page.errors, [], how);
    await page.close();
  }
});

async function noViolations(page, when) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({path: AXE});
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations.map(
      (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  assert.deepEqual(violations, [], when);
}

for (const scheme of ['light', 'dark']) {
  test(`axe-core finds no violation at the start, mid-session and after the end (${scheme})`,
       async () => {
    const page = await open();
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
    await noViolations(page, 'at the start');
    for (const line of ['50', '30', '70', 'hello', '-1', '40']) await typeLine(page, line);
    await page.focus('#tree-outline [tabindex="0"]');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    await noViolations(page, 'in the middle, the tree explored');
    await page.evaluate(() => window.bstree.terminal.focus());
    await h.typeKeys(page, '{Ctrl-D}');
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await h.settle(page);
    await noViolations(page, 'after the end');
    await page.close();
  });
}

test('the session printed and saved holds it whole, as the native program showed it',
     async () => {
  const page = await open();
  // Enough to scroll the first lines out of view, and a line that wraps.
  const lines = ['50', '30', 'hello', '-1', Array.from({length: 30}, (_, k) => k + 1).join(' '),
                 'x'.repeat(420), '-7'];
  const typed = [];
  for (const line of lines) {
    await typeLine(page, line);
    typed.push({keys: await h.takeTypedKeys(page)});
  }
  const size = await page.evaluate(() => ({cols: bstree.terminal.cols, rows: bstree.terminal.rows}));
  const native = h.nativeSession(parts, size, typed);
  // The native screen's lines, as a file of text holds them.
  const shown = native.screen.toString('latin1').replace(/\r/g, '').split('\n');
  while (shown[shown.length - 1] === '') shown.pop();
  const expected = shown.join('\n') + '\n';
  assert.ok(shown.length > size.rows * 2, `${shown.length} lines, ${size.rows} rows in view`);
  assert.ok(shown.some((line) => line.length > size.cols), 'a line wraps');

  const files = await h.downloads(suite.browser);
  const saved = await files.saved(page, '#save-session', 'bstree.txt');
  files.remove();
  assert.equal(saved && saved.toString('latin1'), expected);

  await page.emulateMediaType('print');
  await page.waitForFunction(() => document.querySelector('#sheet pre'), {polling: 10});
  const printed = await page.evaluate(() => {
    const text = document.querySelector('#sheet pre'), drawing = document.querySelector('#sheet svg');
    return {text: document.body.innerText,
            ink: getComputedStyle(text).color,
            terminalShown: document.getElementById('terminal').offsetHeight > 0,
            pageBreak: getComputedStyle(drawing).breakBefore,
            nodes: drawing.querySelectorAll('.node').length,
            // The nodes that stand outside the copy's view.
            outside: Array.from(drawing.querySelectorAll('.node'), (g) => {
              const [x, y] = g.getAttribute('transform').match(/-?[\d.]+/g).map(Number);
              const [left, top, width, height] = drawing.getAttribute('viewBox').split(' ').map(Number);
              return x < left || x > left + width || y < top || y > top + height;
            }).filter(Boolean).length};
  });
  assert.ok(printed.text.includes(expected.trimEnd()), 'the printed text holds the session');
  assert.equal(printed.ink, 'rgb(0, 0, 0)');
  assert.equal(printed.terminalShown, false);
  assert.equal(printed.pageBreak, 'page');
  assert.equal(printed.nodes, 32);
  assert.equal(printed.outside, 0);
  await page.close();
});

// A session far longer than the terminal keeps: the file and the paper still hold all of
// it, from the greeting on, as a dialogue (each line after the prompt that read it).
test('a session longer than the scrollback is saved and printed whole', async () => {
  const page = await open();
  const values = h.numbers(150, 100000, 5);
  await h.paste(page, values.join('\n') + '\n');
  await h.settle(page);
  const native = childProcess.spawnSync(parts.program, {input: values.join('\n') + '\n'});
  const replies = native.stdout.toString('latin1').split('Enter an integer value: ');
  const expected = replies.map((reply, k) => (k === 0 ? reply : 'Enter an integer value: ' +
                                              (k <= values.length ? values[k - 1] + '\n' : '') + reply)).join('');
  assert.ok(expected.length > 500000, `${expected.length} bytes`);
  const bufferLines = await page.evaluate(() => window.bstree.terminal.buffer.active.length);
  assert.ok(expected.split('\n').length > bufferLines, 'the terminal holds the whole session');

  const files = await h.downloads(suite.browser);
  const saved = (await files.saved(page, '#save-session', 'bstree.txt') ?? '').toString('latin1');
  files.remove();
  assert.ok(saved === expected, `the file has ${saved.length} bytes of ${expected.length}, ` +
            `and begins ${JSON.stringify(saved.slice(0, 40))}`);

  await page.emulateMediaType('print');
  await page.waitForFunction(() => document.querySelector('#sheet pre'), {polling: 10});
  const printed = await page.evaluate(() => document.querySelector('#sheet pre').textContent);
  assert.ok(printed.startsWith('Binary Tree - GET MIN NODE (Solution)\n'), 'no greeting on paper');
  assert.equal(printed.split('Printing Tree (Geeks)').length - 1, values.length, 'trees on paper');
  assert.ok(printed === expected, 'the paper is not the session');
  await page.close();
});

// ---- Paper at the edges: what the terminal showed, and what the native program shows ----

// The session's text as printed (the sheet's text, with the page in print media).
async function printedText(page) {
  await page.emulateMediaType('print');
  await page.waitForFunction(() => document.querySelector('#sheet pre'), {polling: 10});
  const text = await page.evaluate(() => document.querySelector('#sheet pre').textContent);
  await page.emulateMediaType(null);
  await page.waitForFunction(() => !document.querySelector('#sheet pre'), {polling: 10});
  return text;
}

async function terminalText(page) {
  return (await h.pageScreen(page)).lines.join('\n');
}

const NOT_INSERTED = 'Out of memory - the number was not inserted';
const count = (text, part) => text.split(part).length - 1;

// With ?free-heap= the program runs out of memory partway: the terminal says so for each
// number it could not insert. The saved session is the same dialogue, so it must say so
// for the same numbers, and show no tree the terminal never showed.
test('with little memory, paper says "Out of memory" for the numbers the terminal did', async () => {
  let limited = 0;
  for (let free = 7936; free <= 8704; free += 48) {
    const page = await h.openPage(suite.browser, 'file://' + parts.page + '?free-heap=' + free);
    if (await page.evaluate(() => window.bstree.status === null)) {
      await h.typeKeys(page, '5{Enter}3{Enter}7{Enter}-1{Enter}8{Enter}');
    }
    await h.settle(page);
    const onScreen = await terminalText(page), printed = await printedText(page);
    if (count(onScreen, NOT_INSERTED) > 0) limited++;
    assert.equal(count(printed, NOT_INSERTED), count(onScreen, NOT_INSERTED),
                 `free-heap=${free}: "${NOT_INSERTED}" on paper and on the terminal`);
    assert.equal(count(printed, 'Printing Tree (Geeks)'), count(onScreen, 'Printing Tree (Geeks)'),
                 `free-heap=${free}: trees on paper and on the terminal`);
    await page.close();
  }
  assert.ok(limited > 0, 'no limit made the program run out of memory partway');
});

// What the program writes to standard error is on the terminal, as at a Linux terminal; the
// session on paper holds it too.
test('paper holds what the program wrote to standard error', async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page + '?free-heap=0');
  await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
  await h.settle(page);
  assert.equal(await page.evaluate(() => window.bstree.status), 1);
  assert.ok((await terminalText(page)).includes('bstree: out of memory'), 'not on the terminal');
  const printed = await printedText(page);
  assert.ok(printed.includes('bstree: out of memory'), `not on paper: ${JSON.stringify(printed.slice(-60))}`);
  await page.close();
});

// Keys typed on a line, then Ctrl-C: the terminal, and the native program's, show the line
// and ^C after it; so must paper.
test('paper after Ctrl-C on a line being typed shows the line, as the native program does', async () => {
  for (const keys of ['12{Ctrl-C}', '12{Ctrl-D}3{Ctrl-C}', '7{Ctrl-\\}']) {
    const page = await open();
    await typeLine(page, '50');
    const typed = [{keys: await h.takeTypedKeys(page)}];
    await h.typeKeys(page, keys);
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await h.settle(page);
    typed.push({keys: await h.takeTypedKeys(page)});
    const size = await page.evaluate(() => ({cols: bstree.terminal.cols, rows: bstree.terminal.rows}));
    const native = h.nativeSession(parts, size, typed);
    const nativeLines = native.screen.toString('latin1').replace(/\r/g, '').split('\n');
    while (nativeLines[nativeLines.length - 1] === '') nativeLines.pop();
    const printed = (await printedText(page)).replace(/\n$/, '').split('\n');
    assert.equal(printed[printed.length - 1], nativeLines[nativeLines.length - 1], `${keys}: the last line`);
    assert.equal(printed[printed.length - 1], (await h.pageScreen(page)).lines.pop(),
                 `${keys}: the last line on paper and on the terminal`);
    await page.close();
  }
});

// A line longer than the program's read (64 KiB) reaches it in two reads, with answers
// between them. On the terminal, as at any, the line is typed whole before the answers;
// paper shows it whole after the prompt that read its first part, as it shows a line of
// several numbers, and with its characters whole where the read cut one in two.
test('paper shows a line longer than a read whole, its characters whole', async () => {
  const lines = ['7 ' + ' '.repeat(65530) + '8 9' + ' '.repeat(34000) + '10', 'x'.repeat(65535) + '\u00e9 \u4e2d'];
  for (const line of lines) {
    const page = await open();
    await h.paste(page, line + '\n');
    await h.settle(page);
    const native = childProcess.spawnSync(parts.program, {input: line + '\n'}).stdout.toString('utf8');
    const at = native.indexOf('Enter an integer value: ') + 'Enter an integer value: '.length;
    const expected = native.slice(0, at) + line + '\n' + native.slice(at);
    const printed = await printedText(page);
    const shorter = (text) => text.replace(/ {20,}|x{20,}/g, (run) => `<${run.length} of ${run[0]}>`);
    assert.ok(printed === expected, `paper: ${JSON.stringify(shorter(printed).slice(180, 420))}\n` +
              `expected: ${JSON.stringify(shorter(expected).slice(180, 420))}`);
    await page.close();
  }
});

// A session of 700 values in ascending order: 574 MB of output, which the page shows (the
// scrollback's worth of it) in seconds, and more than a browser saves at once (Chromium
// saved none of it). Saved, it is what the program read, from which the native program
// makes the whole text again, and the status line says so: it must not fail unseen.
test('a session of half a gigabyte saves what the program read, and says so', async () => {
  const page = await open();
  const values = Array.from({length: 700}, (_, k) => k + 1);
  const input = values.join('\n') + '\n';
  await h.paste(page, input);
  await h.settle(page);
  const files = await h.downloads(suite.browser);
  const saved = await files.saved(page, '#save-session', 'bstree-input.txt');
  files.remove();
  assert.deepEqual(page.errors, [], 'errors in the page');
  assert.equal(saved && saved.toString('latin1'), input, 'what the program read');
  assert.match(await page.$eval('#status', (status) => status.textContent),
               /^The session is 574 MB of text, more than a browser saves at once: saved what the program read, bstree-input.txt/);
  await page.close();
});
