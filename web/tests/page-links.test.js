// The drawing and the terminal linked, and sessions shared by a link, in headless Chromium.
// Links: after typed and pasted sessions, a node hovered in the drawing marks (class
// `linked`) its line in the newest diagram and its value in the listing above it; a line of
// that diagram hovered in the terminal points at its node in the drawing; older diagrams,
// scrolled back, and a diagram whose top has left the scrollback link to nothing. Session
// links: odd, hostile and huge fragments, each giving the program exactly the lines the
// native program gets for the same input, and the "Link to this session" round trip.
//
//   node web/tests/page-links.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {spawnSync} from 'node:child_process';
import * as h from './harness.js';
import {referenceTrees} from './reference.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests('the links tests', buildDir);
const parts = suite.parts;
const pageUrl = 'file://' + parts.page;

const HEADING = 'Printing Tree (Geeks) ****************';

const frames = (page) => page.evaluate(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));

async function typeLine(page, line) {
  await h.typeKeys(page, line + '{Enter}');
  await h.settle(page);
  await frames(page);
}

// The terminal's logical lines (rows joined where they wrapped), each with its first row,
// and where the viewport is.
async function terminalLines(page) {
  return page.evaluate(() => {
    const buffer = window.bstree.terminal.buffer.active, lines = [];
    let wrapped = 0;  // rows that go on a line of the row before
    for (let row = 0; row < buffer.length; row++) {
      const line = buffer.getLine(row), text = line.translateToString(true);
      if (line.isWrapped) lines[lines.length - 1].text += text;
      else lines.push({row, text});
      wrapped += line.isWrapped;
    }
    return {lines, wrapped, rows: window.bstree.terminal.rows, cols: window.bstree.terminal.cols};
  });
}

// Where the newest diagram's node lines and listing values are, read from the text alone:
// node n of a tree of `size` is the (size - n)-th node line after the last heading.
function expectedMarks({lines, cols}, tree, node) {
  const cell = (line, offset) => ({row: line.row + Math.floor(offset / cols), column: offset % cols});
  const heading = lines.map((l) => l.text).lastIndexOf(HEADING);
  assert.ok(heading > 0, 'a heading in the terminal');
  const line = lines[heading + 2 * (tree.size - node)];
  const depth = tree.depths[node], value = String(tree.values[node]);
  const indent = depth === 0 ? 0 : 10 * depth - 1;
  assert.equal(line.text.length - line.text.trimStart().length, indent, 'the depth, as indentation');
  const listing = lines[heading - 1].text;
  const listed = listing.slice(listing.length - (Array.from(tree.values).join(', ') + ', ').length);
  const at = listing.length - listed.length + listed.split(', ').slice(0, node).join(', ').length +
             (node > 0 ? 2 : 0);
  return [{...cell(lines[heading - 1], at), text: value},
          {...cell(line, indent), text: line.text.trim()}];
}

// The cells each `linked` mark covers, as buffer row, column and the text there (a mark
// wrapped onto rows of its own is joined to the one before it).
async function linkedMarks(page) {
  const marks = await page.evaluate(() => {
    const terminal = window.bstree.terminal, buffer = terminal.buffer.active;
    const box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    const cellWidth = box.width / terminal.cols, cellHeight = box.height / terminal.rows;
    const shown = Array.from(document.querySelectorAll('#terminal .linked')).filter((element) => {
      const rect = element.getBoundingClientRect();
      return element.style.display !== 'none' && rect.height > 0 && rect.bottom > box.top &&
             rect.top < box.bottom;
    });
    return shown.map((element) => {
      const rect = element.getBoundingClientRect();
      const row = Math.round((rect.top - box.top) / cellHeight) + buffer.viewportY;
      const column = Math.round((rect.left - box.left) / cellWidth);
      const width = Math.round(rect.width / cellWidth);
      return {row, column, text: buffer.getLine(row).translateToString(false, column, column + width),
              wrapped: buffer.getLine(row).isWrapped && column === 0};
    }).sort((a, b) => a.row - b.row || a.column - b.column);
  });
  const joined = [];
  for (const mark of marks) {
    const last = joined[joined.length - 1];
    if (mark.wrapped && last) last.text += mark.text;
    else joined.push({row: mark.row, column: mark.column, text: mark.text});
  }
  return joined;
}

async function hoverNode(page, node) {
  await page.hover(`#drawing .node[data-node="${node}"]`);
}

// The mouse on a row of the buffer, which must be in the viewport, in the middle of the part
// of the terminal in view (a terminal widened for long lines scrolls sideways).
async function hoverRow(page, row) {
  const box = await page.evaluate((row) => {
    const terminal = window.bstree.terminal, screen = terminal.element.querySelector('.xterm-screen');
    screen.scrollIntoView({block: 'nearest'});  // on a narrow page, the drawing may be in view
    const rect = screen.getBoundingClientRect();
    const shown = document.getElementById('terminal').getBoundingClientRect();
    const left = Math.max(rect.left, shown.left), right = Math.min(rect.right, shown.right);
    const cellHeight = rect.height / terminal.rows;
    const y = row - terminal.buffer.active.viewportY;
    return y < 0 || y >= terminal.rows ? null
      : {x: (left + right) / 2, y: rect.top + (y + 0.5) * cellHeight};
  }, row);
  assert.ok(box, `row ${row} is in the viewport`);
  await page.mouse.move(box.x, box.y);
}

const pointedInDrawing = (page) => page.evaluate(() =>
  Array.from(document.querySelectorAll('#drawing .node.hover'), (g) => Number(g.dataset.node)));

// The marks shown about `row`, once there is one on it (the terminal draws only what is in
// view): those in view must all be expected ones.
async function marksAbout(page, row, expected, what) {
  await page.waitForFunction((row) => {
    const terminal = window.bstree.terminal;
    const box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    const cellHeight = box.height / terminal.rows;
    return Array.from(document.querySelectorAll('#terminal .linked')).some((element) =>
      Math.round((element.getBoundingClientRect().top - box.top) / cellHeight) +
      terminal.buffer.active.viewportY === row);
  }, {polling: 'raf'}, row);
  const marks = await linkedMarks(page);
  for (const mark of marks) {
    assert.ok(expected.some((e) => e.row === mark.row && e.column === mark.column && e.text === mark.text),
              `${what}: ${JSON.stringify(mark)} marked, where ${JSON.stringify(expected)} are expected`);
  }
  return marks.filter((mark) => mark.row === row);
}

// Scrolls the terminal to show `row`, and waits until its decorations have followed.
async function scrollTo(page, row) {
  await page.evaluate((row) => window.bstree.terminal.scrollToLine(Math.max(0, row - 2)), row);
  await frames(page);
}

// With nothing linked, the marks stay away: waited for a few frames, as a mark would come
// at the next one.
async function noMarks(page, what) {
  await frames(page);
  await frames(page);
  assert.deepEqual(await linkedMarks(page), [], `${what}: nothing marked in the terminal`);
}

// Every node of the newest diagram, both ways: hovered in the drawing, its two marks; its
// line hovered in the terminal, the node pointed at in the drawing and its line marked.
async function assertLinked(page, tree, what, every = 1) {
  const nodes = Array.from({length: tree.size}, (_, k) => k).filter((k) => k % every === 0 ||
                                                                   k === tree.size - 1);
  for (const node of nodes) {
    await page.mouse.move(0, 0);
    await hoverNode(page, node);
    const expected = expectedMarks(await terminalLines(page), tree, node);
    for (const mark of expected) {
      await scrollTo(page, mark.row);
      assert.deepEqual(await marksAbout(page, mark.row, expected, what), [mark],
                       `${what}: node ${node} hovered`);
    }
  }
  for (const node of nodes) {
    const expected = expectedMarks(await terminalLines(page), tree, node);
    const line = expected[1];  // the node's line, below the listing
    await page.mouse.move(0, 0);
    await scrollTo(page, line.row);
    await hoverRow(page, line.row);
    await page.waitForFunction((node) => document.querySelector(`#drawing .node.hover[data-node="${node}"]`),
                               {polling: 'raf'}, node);
    assert.deepEqual(await pointedInDrawing(page), [node], `${what}: line of node ${node} hovered`);
    assert.deepEqual(await marksAbout(page, line.row, expected, what), [line],
                     `${what}: line of node ${node} marked`);
  }
}

// Rows of older diagrams and of the text around the newest link to nothing.
async function assertUnlinkedRows(page, rows, what) {
  for (const row of rows) {
    await page.mouse.move(0, 0);
    await scrollTo(page, row);
    await hoverRow(page, row);
    await noMarks(page, `${what}, row ${row}`);
    assert.deepEqual(await pointedInDrawing(page), [], `${what}, row ${row}: nothing pointed at`);
  }
}

// The rows of every node line of every diagram but the newest.
function olderDiagramRows(lines) {
  const headings = lines.flatMap((l, k) => (l.text === HEADING ? [k] : []));
  const rows = [];
  for (let k = 0; k < headings.length - 1; k++) {
    for (let at = headings[k] + 2; at < headings[k + 1] && lines[at].text.trim() !== '' &&
         !lines[at].text.startsWith('Enter'); at += 2) {
      rows.push(lines[at].row);
    }
  }
  return rows;
}

test('typed values, equal ones and queries: every node and line of the newest diagram linked, older diagrams not', async () => {
  const page = await h.openPage(suite.browser, pageUrl);
  const values = [50, 30, 70, 30, 20, 40, 60, 50];
  for (const value of values.slice(0, 4)) await typeLine(page, String(value));
  await typeLine(page, '-1');
  for (const value of values.slice(4)) await typeLine(page, String(value));
  await typeLine(page, 'hello');
  await typeLine(page, '-3');
  const tree = referenceTrees(values).pop().tree;
  await assertLinked(page, tree, 'typed');
  const {lines} = await terminalLines(page);
  const older = olderDiagramRows(lines);
  assert.ok(older.length > 20, `${older.length} rows of older diagrams`);
  const heading = lines.map((l) => l.text).lastIndexOf(HEADING);
  await assertUnlinkedRows(page, [...older.filter((_, k) => k % 3 === 0), lines[heading].row,
                                  lines[heading + 1].row, lines[lines.length - 1].row], 'typed');
  // The keyboard's focus on a node's item in the outline of the tree marks the node too.
  await page.mouse.move(0, 0);
  await page.evaluate((node) => document.querySelector(`#tree-outline [data-node="${node}"]`).focus(),
                      tree.root);
  const expected = expectedMarks(await terminalLines(page), tree, tree.root);
  for (const mark of expected) {
    await scrollTo(page, mark.row);
    assert.deepEqual(await marksAbout(page, mark.row, expected, 'focus'), [mark], 'the root focused');
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a long pasted session, the scrollback trimmed: the newest diagram linked, also with wrapped lines and on a narrow screen', async () => {
  for (const {width, values, every, shows} of [
    {width: 1280, values: Array.from({length: 70}, (_, k) => (k * 37) % 101), every: 6, shows: 'trimmed'},
    // Ascending values go deep: lines longer than the widest terminal (400 columns) wrap at
    // its edge.
    {width: 1280, values: [...Array.from({length: 54}, (_, k) => 1000 + k * 111), 5, 999], every: 4,
     shows: 'wrapped'},
    // The terminal wider than the window, scrolled sideways.
    {width: 420, values: [...Array.from({length: 9}, (_, k) => 1000 + k * 111), 5, 999], every: 1,
     shows: 'sideways'},
  ]) {
    const page = await h.openPage(suite.browser, pageUrl, {width, height: 700});
    // A short scrollback, so that the paste scrolls lines out of the buffer.
    await page.evaluate(() => { window.bstree.terminal.options.scrollback = 300; });
    await h.paste(page, values.join('\n') + '\n');
    await h.settle(page);
    await frames(page);
    const {lines, rows, wrapped} = await terminalLines(page);
    const what = `${values.length} values pasted at ${width} px`;
    if (shows === 'trimmed') {
      assert.ok(lines.every((l) => !l.text.startsWith('Binary Tree')) && lines.length <= 300 + rows,
                `${what}: the start has left the buffer`);
    } else if (shows === 'wrapped') {
      assert.ok(wrapped > 10, `${what}: ${wrapped} rows wrapped`);
    } else {
      assert.ok(await page.$eval('#terminal', (e) => e.scrollWidth > e.clientWidth), `${what}: no sideways scroll`);
    }
    const tree = referenceTrees(values).pop().tree;
    await assertLinked(page, tree, what, every);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a diagram whose top has left the scrollback links to nothing', async () => {
  const page = await h.openPage(suite.browser, pageUrl);
  await page.evaluate(() => { window.bstree.terminal.options.scrollback = 40; });
  const values = Array.from({length: 60}, (_, k) => (k * 23) % 61);
  await h.paste(page, values.join('\n') + '\n');
  await h.settle(page);
  await frames(page);
  for (const node of [0, 30, 59]) {
    await hoverNode(page, node);
    await noMarks(page, `node ${node}`);
  }
  const {lines} = await terminalLines(page);
  await page.mouse.move(0, 0);
  await assertUnlinkedRows(page, [lines[lines.length - 3].row, lines[lines.length - 5].row],
                           'the tail of a diagram');
  await page.close();
});

// ---- Session links ----

function nativeOutput(lines) {
  const result = spawnSync(parts.program, [], {input: lines.map((l) => l + '\n').join('')});
  return result.stdout;
}

// The page opened at a link, once the program has read every line and the end of input
// (Ctrl-D) after them: its whole output, and the status bar's text.
async function openLink(fragment) {
  const page = await h.openPage(suite.browser, pageUrl + '?keep-output' + fragment);
  await h.settle(page);
  const status = await page.$eval('#status', (e) => e.textContent);
  await h.typeKeys(page, '{Ctrl-D}');
  await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
  await h.settle(page);
  return {page, status, output: (await h.pageOutcome(page)).output};
}

test('session links: the lines each item gives the program, and fragments that are not lists', async () => {
  const plain = await openLink('');
  assert.equal(plain.status, 'Running.');
  await plain.page.close();
  const cases = [
    {fragment: '50,30,70,-1', lines: ['50', '30', '70', '-1']},
    {fragment: '50,,30,,,', lines: ['50', '', '30', '', '', '']},
    {fragment: '1%2C2,3,%2c', lines: ['1,2', '3', ',']},
    {fragment: 'hello,12abc,%20%205,+7,-0,99999999999,-', lines: ['hello', '12abc', '  5', '+7', '-0',
                                                          '99999999999', '-']},
    {fragment: '5%25,%E2%82%AC,7', lines: ['5%', '\u20ac', '7']},
    // A control character in a line is the program's, not an interrupt or an end of input.
    {fragment: '%03,5,%04,6%0A7,8', lines: ['\x03', '5', '\x04', '6\n7', '8']},
    {fragment: '<img src=x onerror="window.attacked=1">,5,<script>window.attacked=2</script>',
     lines: ['<img src=x onerror="window.attacked=1">', '5', '<script>window.attacked=2</script>']},
    // Parts that do not decode are dropped, and the status says how many; with none
    // left, the fragment is not a list of lines.
    {fragment: '50,%E0%A4%A,30', lines: ['50', '30'], dropped: 1},
    {fragment: '%,5', lines: ['5'], dropped: 1},
    {fragment: '%FF,5,%zz', lines: ['5'], dropped: 2},
    {fragment: '%,%FF', lines: null},
  ];
  for (const {fragment, lines, dropped = 0} of cases) {
    const {page, status, output} = await openLink('#' + fragment);
    if (lines === null) {
      assert.match(status, /not a list of lines/, `#${fragment}: the status`);
      assert.deepEqual(output, plain.output, `#${fragment}: nothing typed`);
    } else {
      const droppedWords = dropped === 0 ? '' : ` Dropped ${dropped} parts? that did not decode\\.`;
      assert.match(status, new RegExp(`^Typed the \\d+ lines? of the link\\.${droppedWords}$`),
                   `#${fragment}: the status`);
      assert.deepEqual(output.toString('latin1'), nativeOutput(lines).toString('latin1'), `#${fragment}`);
    }
    assert.equal(await page.evaluate(() => window.attacked), undefined, `#${fragment}: nothing run`);
    assert.equal(await page.$$eval('img, script:not([src])', (e) => e.length), 0, `#${fragment}: no markup`);
    assert.equal(await page.evaluate(() => window.bstree.status), 0, `#${fragment}: not interrupted`);
    assert.deepEqual(page.errors, [], `#${fragment}`);
    await page.close();
  }
});

test('a link of 10,000 lines is typed whole', async () => {
  const lines = ['40', '20', '60'];
  for (let k = 0; lines.length < 10000; k++) lines.push(k % 3 === 0 ? 'x' + k : k % 3 === 1 ? '-1' : '');
  lines[9999] = '10';
  const {page, status, output} = await openLink('#' + lines.map(encodeURIComponent).join(','));
  assert.deepEqual(output.toString('latin1'), nativeOutput(lines).toString('latin1'));
  assert.equal(status, 'Typed the 10000 lines of the link.');
  await page.close();
});

test('"Link to this session": the link opened in a new tab gives the same output', async () => {
  const server = await h.serve(path.dirname(parts.page));
  const context = suite.browser.defaultBrowserContext();
  await context.overridePermissions(server.url.slice(0, -1), ['clipboard-read', 'clipboard-sanitized-write']);
  try {
    const page = await h.openPage(suite.browser, server.url + 'index.html?keep-output');
    // Edited lines, a comma and a percent sign in a line, a control character (Ctrl-C)
    // kept by the ^V before it in a paste (Ctrl+V pastes on the page), words and queries,
    // a line the program reads in two parts (the first ended by Ctrl-D).
    for (const keys of ['50', '7{Backspace}30', '1,2', '80%', {paste: 'ab\x16\x03cd\n'}, '  60',
                        'hello', '-1', '5{Ctrl-D}6', '55 45', '']) {
      if (typeof keys === 'string') {
        await typeLine(page, keys);
      } else {
        await h.paste(page, keys.paste);
        await h.settle(page);
      }
    }
    await page.click('#session-link');
    await page.waitForFunction(() => /Copied a link/.test(document.getElementById('status').textContent),
                               {polling: 50});
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(link, server.url +
                 'index.html?keep-output#50,30,1%2C2,80%25,ab%03cd,%20%2060,hello,-1,56,55%2045,');
    const before = await h.pageOutcome(page);
    const again = await h.openPage(suite.browser, link);
    await h.settle(again);
    const after = await h.pageOutcome(again);
    assert.deepEqual(after.output.toString('latin1'), before.output.toString('latin1'));
    // And a link of its own, of the same lines.
    await again.click('#session-link');
    await again.waitForFunction(() => /Copied a link/.test(document.getElementById('status').textContent),
                                {polling: 50});
    assert.equal(await again.evaluate(() => navigator.clipboard.readText()), link);
    await again.close();
    await page.close();
  } finally {
    await server.close();
  }
});

// The link "Link to this session" copies.
async function copiedLink(page) {
  await page.click('#session-link');
  await page.waitForFunction(() => /Copied a link/.test(document.getElementById('status').textContent),
                             {polling: 50});
  return page.evaluate(() => navigator.clipboard.readText());
}

test('Ctrl-C in a long paste: ^C shown after what was shown, and the link holds the lines read', async () => {
  const server = await h.serve(path.dirname(parts.page));
  const context = suite.browser.defaultBrowserContext();
  await context.overridePermissions(server.url.slice(0, -1), ['clipboard-read', 'clipboard-sanitized-write']);
  try {
    const page = await h.openPage(suite.browser, server.url + 'index.html?keep-output');
    const lines = Array.from({length: 2000}, (_, k) => String((k * 7919) % 100000));
    await h.interruptAtNextOutput(page);
    await h.paste(page, lines.join('\n') + '\n');
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await h.settle(page);
    assert.equal(await page.evaluate(() => window.bstree.status), 130);
    const screen = await h.pageScreen(page);
    assert.match(screen.lines[screen.cursor[1]], /\^C$/, 'the echo of Ctrl-C, where the cursor is');
    const before = (await h.pageOutcome(page)).output;
    const link = await copiedLink(page);
    const fragment = link.split('#')[1];
    const linked = fragment ? fragment.split(',').map(decodeURIComponent) : [];
    // The program reads a line after its prompt, and may be stopped in its answer.
    const prompts = before.toString('latin1').split('Enter an integer value: ').length - 1;
    assert.ok(linked.length < lines.length && [prompts - 1, prompts].includes(linked.length),
              `${linked.length} lines linked, ${prompts} prompts`);
    assert.deepEqual(linked, lines.slice(0, linked.length));
    const again = await h.openPage(suite.browser, link);
    await h.settle(again);
    const after = (await h.pageOutcome(again)).output;
    assert.deepEqual(after.subarray(0, before.length).toString('latin1'), before.toString('latin1'),
                     'the link gives the output the program gave');
    assert.deepEqual([page.errors, again.errors], [[], []]);
    await again.close();
    await page.close();
  } finally {
    await server.close();
  }
});

// Input ended by Ctrl-D without a newline is read as it stands: "5 " inserts 5 at once, and
// "5" then the end of input inserts 5 too (a number at the very end still counts). The link
// to the session gives the program the same input, so opening it inserts the same values;
// a link's items are lines, so "7 8" sent by Ctrl-D (7 inserted, 8 waiting for what follows
// it) comes back as a line, which inserts 8 too.
test('"Link to this session" after a number sent by Ctrl-D: the link inserts it too', async () => {
  const server = await h.serve(path.dirname(parts.page));
  const context = suite.browser.defaultBrowserContext();
  await context.overridePermissions(server.url.slice(0, -1), ['clipboard-read', 'clipboard-sanitized-write']);
  try {
    for (const [keys, more] of [['5 {Ctrl-D}', 0], ['7 8{Ctrl-D}', 1], ['5{Ctrl-D}{Ctrl-D}', 0]]) {
      const page = await h.openPage(suite.browser, server.url + 'index.html?keep-output');
      await typeLine(page, '50');
      await h.typeKeys(page, keys);
      await h.settle(page);
      const before = (await h.pageOutcome(page)).output.toString('latin1');
      const link = await copiedLink(page);
      const again = await h.openPage(suite.browser, link);
      await h.settle(again);
      const after = (await h.pageOutcome(again)).output.toString('latin1');
      assert.equal(after.split(HEADING).length, before.split(HEADING).length + more,
                   `${keys}: the trees printed, before and from ${link.replace(server.url, '')}`);
      await again.close();
      await page.close();
    }
  } finally {
    await server.close();
  }
});
