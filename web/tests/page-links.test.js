// The drawing and the terminal linked, and sessions shared by a link, in headless Chromium.
// Links: after typed and pasted sessions, a node hovered in the drawing marks (class
// `linked`) its line in the newest diagram and its value in the listing above it; a line of
// that diagram hovered in the terminal points at its node in the drawing; older diagrams,
// scrolled back, and a diagram whose top has left the scrollback link to nothing. Session
// links: odd, hostile and huge fragments, each giving the program exactly the lines the
// native program gets for the same input, and the "Link to this session" round trip. Then
// on a phone and a tablet, taps both ways; the cues at the edges of a terminal wider than
// its panel; and the terminal's text selected and copied by touch.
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

// A large tree is fitted in part, about its marked node: the drawing is dragged until
// `node` is in view, by at most a third of the panel a drag.
async function inViewInDrawing(page, node) {
  for (let drags = 0; drags < 200; drags++) {
    // Where the node stands on the screen, from its place in the drawing (a node far out of
    // view is drawn empty), and whether it is drawn whole in the panel.
    const {panel, at, inView} = await page.$eval(`#drawing .node[data-node="${node}"]`, (g) => {
      const svg = g.ownerSVGElement, panel = svg.getBoundingClientRect(), box = g.getBoundingClientRect();
      const {e, f} = g.transform.baseVal.consolidate().matrix;
      return {panel: panel.toJSON(), at: new DOMPoint(e, f).matrixTransform(svg.getScreenCTM()).toJSON(),
              inView: box.width > 0 && box.left >= panel.left && box.right <= panel.right &&
                      box.top >= panel.top && box.bottom <= panel.bottom};
    });
    if (inView) return;
    const from = {x: panel.left + panel.width / 2, y: panel.top + panel.height / 2};
    const by = (to, length) => Math.max(-length / 3, Math.min(length / 3, to));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + by(from.x - at.x, panel.width), from.y + by(from.y - at.y, panel.height),
                          {steps: 2});
    await page.mouse.up();
  }
  assert.fail(`node ${node} is not brought into view in the drawing`);
}

async function hoverNode(page, node) {
  await inViewInDrawing(page, node);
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
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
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
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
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
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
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

// ---- Touch, and a diagram wider than the terminal ----

const DEVICES = [{name: 'phone', width: 390, height: 844}, {name: 'tablet', width: 820, height: 1180}];

// The page as a phone or tablet shows it: touch, three device pixels to a CSS pixel.
async function openTouch(url, {width, height}) {
  const page = await h.openPage(suite.browser, url, {width, height});
  await page.setViewport({width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await h.settle(page);
  await frames(page);
  return page;
}

// Where a row of the buffer is on the screen, in the part of the terminal in view; null
// where it is out of view.
const rowPoint = (page, row) => page.evaluate((row) => {
  const terminal = window.bstree.terminal, screen = terminal.element.querySelector('.xterm-screen');
  const rect = screen.getBoundingClientRect(), shown = document.getElementById('terminal').getBoundingClientRect();
  const y = row - terminal.buffer.active.viewportY;
  if (y < 0 || y >= terminal.rows) return null;
  return {x: (Math.max(rect.left, shown.left) + Math.min(rect.right, shown.right)) / 2,
          y: rect.top + (y + 0.5) * rect.height / terminal.rows};
}, row);

const detailsLine = (page) => page.$eval('#drawing .bstree-drawing-info', (e) => e.textContent);

test('a tap points at a node as the mouse does, both ways, on a phone and a tablet', async () => {
  // Deep enough that the diagram is wider than the phone, and its lines not all in view.
  const values = [50, 30, 70, 20, 40, 60, 80, 10, 45, 65, 5, 1, 2, 3, 4];
  const tree = referenceTrees(values).pop().tree;
  for (const device of DEVICES) {
    const page = await openTouch(pageUrl + '#' + values.join(','), device);
    const what = device.name;
    for (const node of [tree.root, 3, 0, 4, tree.size - 1]) {
      // The node tapped in the drawing: its details, and its two lines marked in the
      // terminal, which shows the node's line.
      await inViewInDrawing(page, node);
      const box = await page.$eval(`#drawing .node[data-node="${node}"]`, (g) => g.getBoundingClientRect().toJSON());
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await frames(page);
      assert.deepEqual(await pointedInDrawing(page), [node], `${what}: node ${node} tapped`);
      assert.match(await detailsLine(page), new RegExp(`^value ${tree.values[node]}, depth ${tree.depths[node]};`));
      const expected = expectedMarks(await terminalLines(page), tree, node);
      const line = expected[1];
      assert.ok(await rowPoint(page, line.row), `${what}: node ${node}'s line is not scrolled into view`);
      assert.deepEqual(await marksAbout(page, line.row, expected, what), [line], `${what}: node ${node}'s line`);
      const inView = await page.evaluate(({row, column, text}) => {
        const terminal = window.bstree.terminal, scroller = document.getElementById('terminal');
        const cell = terminal.element.querySelector('.xterm-screen').getBoundingClientRect().width / terminal.cols;
        return column * cell >= scroller.scrollLeft - 0.5 &&
               (column + text.length) * cell <= scroller.scrollLeft + scroller.clientWidth + 0.5;
      }, line);
      assert.ok(inView, `${what}: node ${node}'s line is out of view sideways`);
    }
    // A tap beside every node points at none.
    const empty = await page.$eval('#drawing svg', (svg) => {
      const box = svg.getBoundingClientRect();
      return {x: box.left + 4, y: box.bottom - 4};
    });
    await page.touchscreen.tap(empty.x, empty.y);
    await frames(page);
    assert.deepEqual(await pointedInDrawing(page), [], `${what}: a tap beside the nodes`);
    // A diagram line tapped in the terminal: its node pointed at in the drawing, with its
    // details, and the line marked; a line of no node, nothing.
    for (const node of [2, tree.root, 0]) {
      const expected = expectedMarks(await terminalLines(page), tree, node);
      const line = expected[1];
      await scrollTo(page, line.row);
      const point = await rowPoint(page, line.row);
      await page.touchscreen.tap(point.x, point.y);
      await page.waitForFunction((node) => document.querySelector(`#drawing .node.hover[data-node="${node}"]`),
                                 {polling: 'raf'}, node);
      assert.deepEqual(await pointedInDrawing(page), [node], `${what}: line of node ${node} tapped`);
      assert.match(await detailsLine(page), new RegExp(`^value ${tree.values[node]}, `));
      assert.deepEqual(await marksAbout(page, line.row, expected, what), [line], `${what}: line of ${node}`);
    }
    const {lines} = await terminalLines(page);
    const prompt = lines[lines.length - 1].row;
    await scrollTo(page, prompt);
    const point = await rowPoint(page, prompt);
    await page.touchscreen.tap(point.x, point.y);
    await frames(page);
    assert.deepEqual(await pointedInDrawing(page), [], `${what}: the prompt's line tapped`);
    await noMarks(page, `${what}: the prompt's line tapped`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

// The visible cues at the terminal's edges: {left, right} each null, or whether it is on
// top there.
const edgeCues = (page) => page.evaluate(() => {
  const cues = {};
  for (const cue of document.querySelectorAll('[data-scroll]')) {
    const box = cue.getBoundingClientRect();
    const atCentre = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    cues[cue.dataset.scroll] = cue.hidden || box.width === 0 ? null : {onTop: cue.contains(atCentre)};
  }
  // The columns of the terminal's text whose cells are not all in view, on each side.
  const scroller = document.getElementById('terminal'), terminal = window.bstree.terminal;
  const text = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
  const shown = {left: scroller.getBoundingClientRect().left + scroller.clientLeft};
  shown.right = shown.left + scroller.clientWidth;
  const cell = text.width / terminal.cols;
  let left = 0, right = 0;
  for (let column = 0; column < terminal.cols; column++) {
    left += text.left + column * cell < shown.left - 0.5;
    right += text.left + (column + 1) * cell > shown.right + 0.5;
  }
  cues.beyond = {left, right};
  return cues;
});

// Scrolls a terminal at its start sideways to its end by its cue at the right edge, pressed
// (or tapped) again and again, each press checked.
async function scrollByCues(page, press) {
  let cues = await edgeCues(page);
  assert.ok(cues.beyond.right > 100, `the diagram goes on beyond the right edge: ${JSON.stringify(cues)}`);
  assert.equal(cues.left, null);
  assert.ok(cues.right && cues.right.onTop, JSON.stringify(cues));
  // Pressed, the cue scrolls the terminal on, until nothing lies beyond; then the cue at the
  // left goes back. Typing goes on in the terminal.
  let presses = 0;
  for (; cues.right && presses < 20; presses++) {
    await press('[data-scroll="right"]');
    await frames(page);
    const after = await edgeCues(page);
    assert.ok(after.beyond.right < cues.beyond.right, `press ${presses + 1}: no scroll`);
    assert.ok(after.left && after.left.onTop, `press ${presses + 1}: the left cue: ${JSON.stringify(after)}`);
    cues = after;
  }
  assert.ok(presses >= 2 && !cues.right && cues.beyond.right === 0, `${presses} presses: ${JSON.stringify(cues)}`);
}

test('a diagram wider than the terminal: a cue at the edge says what lies beyond, and reaches it', async () => {
  const values = Array.from({length: 30}, (_, k) => k);
  const tree = referenceTrees(values).pop().tree;
  const phone = await openTouch(pageUrl + '#' + values.join(','), DEVICES[0]);
  await scrollByCues(phone, async (selector) => {
    const box = await phone.$eval(selector, (e) => e.getBoundingClientRect().toJSON());
    await phone.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  });
  await phone.close();
  const page = await h.openPage(suite.browser, pageUrl + '#' + values.join(','), {width: 1280, height: 720});
  await h.settle(page);
  await frames(page);
  await scrollByCues(page, (selector) => page.click(selector));
  const deepest = expectedMarks(await terminalLines(page), tree, tree.size - 1)[1];
  assert.equal(deepest.text, '/29:');
  // Whether a line's cells are all within the part of the terminal in view.
  const shownSideways = (line) => page.evaluate(({column, text}) => {
    const terminal = window.bstree.terminal, scroller = document.getElementById('terminal');
    const screen = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    const cell = screen.width / terminal.cols, left = scroller.getBoundingClientRect().left + scroller.clientLeft;
    return screen.left + column * cell >= left - 0.5 &&
           screen.left + (column + text.length) * cell <= left + scroller.clientWidth + 0.5;
  }, line);
  assert.ok(await shownSideways(deepest), '/29: is reached');
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')),
            'the focus stays in the terminal');
  // By keys: Tab reaches the cue, Enter presses it.
  await page.click('[data-scroll="left"]');
  await page.click('[data-scroll="left"]');
  await page.focus('[data-scroll="left"]');
  const before = (await edgeCues(page)).beyond.left;
  await h.typeKeys(page, '{Enter}');
  await frames(page);
  assert.ok((await edgeCues(page)).beyond.left < before, 'Enter on the cue scrolls');
  // A node focused in the outline has its line scrolled into view: M, the deepest, then the root.
  await page.evaluate(() => { document.getElementById('terminal').scrollLeft = 0; });
  await page.focus('#tree-outline [tabindex="0"]');
  await h.typeKeys(page, 'm');
  await frames(page);
  assert.ok(await shownSideways(deepest), 'M in the outline: /29: is scrolled into view');
  await h.typeKeys(page, '{Home}');
  await frames(page);
  assert.ok(await shownSideways(expectedMarks(await terminalLines(page), tree, tree.root)[1]),
            'Home in the outline: the root is scrolled into view');
  // A terminal as wide as its panel has no cues.
  const narrow = await h.openPage(suite.browser, pageUrl + '#50,30,70', {width: 1280, height: 720});
  await h.settle(narrow);
  await frames(narrow);
  const none = await edgeCues(narrow);
  assert.deepEqual([none.left, none.right], [null, null]);
  assert.deepEqual([page.errors, narrow.errors], [[], []]);
  await narrow.close();
  await page.close();
});

test("the terminal's text, selected and copied by touch", async () => {
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
  try {
    for (const device of DEVICES) {
      const page = await openTouch(server.url + 'index.html#50,30,70,hello', device);
      const what = device.name;
      const tapOn = async (selector) => {
        const box = await page.$eval(selector, (e) => e.getBoundingClientRect().toJSON());
        assert.ok(box.width > 0, `${what}: ${selector} is not shown`);
        await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      };
      // The terminal's cells cannot be selected; the text view's can.
      assert.equal(await page.$eval('#terminal .xterm-screen', (e) => getComputedStyle(e).userSelect), 'none');
      await tapOn('#select-text');
      await page.waitForFunction(() => !document.getElementById('terminal-text').hidden, {polling: 'raf'});
      const view = await page.evaluate(() => {
        const pre = document.querySelector('#terminal-text pre'), box = pre.getBoundingClientRect();
        const terminal = document.getElementById('terminal').getBoundingClientRect();
        return {text: pre.textContent, userSelect: getComputedStyle(pre).userSelect,
                covers: Math.abs(box.left - terminal.left) < 2 && Math.abs(box.right - terminal.right) < 2};
      });
      const {lines} = await terminalLines(page);
      assert.equal(view.text, lines.map((l) => l.text).join('\n').replace(/\n+$/, ''), `${what}: the text`);
      assert.equal(view.userSelect, 'text', `${what}: not selectable`);
      assert.ok(view.covers, `${what}: the text is not over the terminal`);
      // A selection made in it (as a long press makes one) is copied; with none, all of it.
      await page.evaluate(() => {
        const text = document.querySelector('#terminal-text pre').firstChild;
        const at = text.data.indexOf("That's not an integer");
        document.getSelection().setBaseAndExtent(text, at, text, at + 21);
      });
      await tapOn('#terminal-text [data-text="copy"]');
      await page.waitForFunction(() => /Copied the selected text/.test(document.getElementById('status').textContent),
                                 {polling: 50});
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "That's not an integer");
      await page.evaluate(() => document.getSelection().removeAllRanges());
      await tapOn('#terminal-text [data-text="copy"]');
      await page.waitForFunction(() => /Copied the terminal's text/.test(document.getElementById('status').textContent),
                                 {polling: 50});
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), view.text, `${what}: all copied`);
      // Closed, the terminal is back, and takes keys.
      await tapOn('#terminal-text [data-text="close"]');
      assert.ok(await page.$eval('#terminal-text', (e) => e.hidden), `${what}: not closed`);
      await page.evaluate(() => window.bstree.terminal.focus());
      await typeLine(page, '40');
      assert.equal(await page.$$eval('#drawing .node', (nodes) => nodes.length), 4, `${what}: 40 inserted`);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  } finally {
    await server.close();
  }
});
