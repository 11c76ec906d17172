// The session in time, in headless Chromium, against the native program: the timeline's
// drawing at every turn against the diagram the native program printed in that turn (read
// here from its text), the turn's lines marked in the terminal; a line typed at an earlier
// turn, and Undo, each giving the program exactly the native program's output for the
// lines it was given; links that open at a turn, type their lines at each prompt, and
// links too long for a browser.
//
//   node web/tests/page-timeline.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {spawnSync} from 'node:child_process';
import * as h from './harness.js';
import {readDrawing, assertDrawn} from './drawn.js';
import {runAll} from './reference.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests('the timeline tests', buildDir);
const pageUrl = 'file://' + suite.parts.page + '?keep-output';

const HEADING = 'Printing Tree (Geeks) ****************';
const PROMPT = 'Enter an integer value: ';

// A session with every kind of turn: insertions (equal values and 0 too), queries, a
// line rejected, and a line of two numbers (one turn, two insertions).
const LINES = ['50', '30', '70', '-1', 'hello', '30', '0', '7 8', '65', '-5', '85'];

function nativeOutput(lines, end = true) {
  return spawnSync(suite.parts.program, [], {input: lines.map((l) => l + '\n').join(''), maxBuffer: 1 << 30}).stdout;
}

// The tree of the last diagram in the program's output, read from its text: its node
// lines, the largest value first; a node's depth is its indentation (the prefix stands
// in the tenth column of each level), and its prefix says how it hangs: '/' on the nearest
// node before it in ascending order one level up, '\' on the nearest one after it.
function lastDiagram(text) {
  const at = text.lastIndexOf(HEADING);
  if (at < 0) return null;
  const nodes = [];
  for (const line of text.slice(at + HEADING.length).split('\n')) {
    if (line.startsWith(PROMPT)) break;
    const parts = /^( *)([<\/\\])(-?\d+)[:.`<]$/.exec(line);
    if (parts) nodes.push({depth: (parts[1].length + 1) / 10 | 0, prefix: parts[2], value: Number(parts[3])});
  }
  nodes.reverse();
  const size = nodes.length, lefts = new Array(size).fill(-1), rights = new Array(size).fill(-1);
  let root = -1;
  nodes.forEach((node, k) => {
    if (node.prefix === '<') return void (root = k);
    const step = node.prefix === '/' ? -1 : 1;
    let parent = k + step;
    while (nodes[parent].depth !== node.depth - 1) parent += step;
    (step < 0 ? rights : lefts)[parent] = k;
  });
  return {size, root, values: nodes.map((n) => n.value), depths: nodes.map((n) => n.depth), lefts, rights};
}

// The node a turn marks: the value its line inserted last (of equal values, the newest
// stands first in ascending order), the minimum for a query; a rejected line keeps the mark.
function markedAfter(line, tree, before) {
  const numbers = line.trim().split(/\s+/).filter((word) => /^-?\d+$/.test(word)).map(Number);
  if (numbers.length === 0 || tree === null) return before;
  const last = numbers[numbers.length - 1];
  return last < 0 ? 0 : tree.values.indexOf(last);
}

const frames = (page) => page.evaluate(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));

async function openAt(fragment) {
  const page = await h.openPage(suite.browser, pageUrl + fragment);
  await h.settle(page);
  await frames(page);
  return page;
}

async function sliderKey(page, key) {
  await page.focus('#timeline');
  await page.keyboard.press(key);
  await frames(page);
}

// The turn the page shows: the drawing's, the slider's and the words', and the last turn
// the screen reader's log told (the program's answers may come before or after it).
const shownTurn = (page) => page.evaluate(() => {
  const slider = document.getElementById('timeline');
  return {drawing: Number(document.getElementById('drawing').dataset.turn), slider: Number(slider.value),
          last: Number(slider.max), words: slider.getAttribute('aria-valuetext'),
          told: Array.from(document.querySelectorAll('#answers p'), (p) => p.textContent)
            .filter((text) => text.startsWith('turn ')).pop() ?? ''};
});

// The terminal rows the turn mark covers, and the text of its first row.
const markedRows = (page) => page.evaluate(() => {
  const terminal = window.bstree.terminal, buffer = terminal.buffer.active;
  const marks = Array.from(document.querySelectorAll('#terminal .turn-shown'))
    .filter((element) => element.style.display !== 'none');
  if (marks.length !== 1) return {count: marks.length};
  const screen = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
  const cell = screen.height / terminal.rows, box = marks[0].getBoundingClientRect();
  const top = buffer.viewportY + Math.round((box.top - screen.top) / cell);
  const rows = Math.round(box.height / cell);
  const text = (row) => buffer.getLine(row).translateToString(true);
  return {count: 1, top, rows, first: text(top), next: text(top + rows), visible: top >= buffer.viewportY};
});

test('every turn drawn as the native program printed it then, its lines marked in the terminal', async () => {
  const outputs = await runAll(LINES.map((_, k) => LINES.slice(0, k + 1).map((l) => l + '\n').join('')));
  const page = await openAt('#' + LINES.map(encodeURIComponent).join(','));
  await sliderKey(page, 'Home');
  let marked = -1;
  for (let turn = 0; turn <= LINES.length; turn++) {
    const what = `turn ${turn} (${turn === 0 ? 'the empty tree' : JSON.stringify(LINES[turn - 1])})`;
    if (turn > 0) await sliderKey(page, 'ArrowRight');
    const tree = turn === 0 ? null : lastDiagram(Buffer.from(outputs[turn - 1]).toString('latin1'));
    if (turn > 0) marked = markedAfter(LINES[turn - 1], tree, marked);
    const drawn = await readDrawing(page);
    assertDrawn(drawn, tree, marked, what);
    if (marked !== -1) {
      assert.equal(drawn.path.length, 2 * tree.depths[marked] + 1, `${what}: the path's nodes and edges`);
    }
    const shown = await shownTurn(page);
    assert.deepEqual([shown.drawing, shown.slider, shown.last], [turn, turn, LINES.length], what);
    assert.match(shown.words, new RegExp(`^turn ${turn} of ${LINES.length}`), what);
    if (turn === LINES.length) continue;  // the latest: the terminal as it goes on
    assert.equal(shown.told, shown.words + '.', `${what}: the announcer follows`);
    const rows = await markedRows(page);
    if (turn === 0) {
      assert.equal(rows.count, 0, `${what}: no lines of its own`);
      continue;
    }
    assert.equal(rows.count, 1, `${what}: one mark`);
    assert.ok(rows.visible, `${what}: scrolled to`);
    assert.ok(rows.first.endsWith(': ' + LINES[turn - 1]), `${what}: the mark begins at its prompt: ${rows.first}`);
    assert.ok(rows.next.endsWith(': ' + LINES[turn]), `${what}: and ends at the next one: ${rows.next}`);
  }
  // And back to the start, each turn drawn as it was (the drawing shrinks in place).
  const trees = [null, ...outputs.map((bytes) => lastDiagram(Buffer.from(bytes).toString('latin1')))];
  const marks = [-1];
  LINES.forEach((line, k) => marks.push(markedAfter(line, trees[k + 1], marks[k])));
  for (let turn = LINES.length - 1; turn >= 0; turn--) {
    await sliderKey(page, 'ArrowLeft');
    assert.equal((await shownTurn(page)).drawing, turn, 'Left steps back');
    assertDrawn(await readDrawing(page), trees[turn], marks[turn], `turn ${turn}, stepped back to`);
  }
  await sliderKey(page, 'End');
  assert.equal((await markedRows(page)).count, 0, 'the latest turn: no mark');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("a turn's rows stay in view when the window or the text size changes", async () => {
  const page = await openAt('#' + LINES.map(encodeURIComponent).join(',') + '&turn=2');
  const changes = [['a smaller window', () => page.setViewport({width: 700, height: 500})],
                   ['a phone', () => page.setViewport({width: 320, height: 600})],
                   ['A+', () => page.click('[data-text-size="larger"]')],
                   ['a short window', () => page.setViewport({width: 1280, height: 300})]];
  for (const [what, change] of changes) {
    await change();
    await page.evaluate(() => new Promise((done) => setTimeout(done, 200)));  // the terminal refits
    await frames(page);
    const rows = await markedRows(page);
    assert.equal(rows.count, 1, `${what}: one mark in view`);
    assert.ok(rows.first.endsWith(': ' + LINES[1]), `${what}: ${rows.first}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// How the session is started again, and the lines the program then reads: each case
// ends the input with Ctrl-D, and the output must be the native program's for them.
test('a line typed at an earlier turn, and Undo, give the program the lines before and nothing else', async () => {
  const cases = [
    {what: 'a line typed at turn 2', at: 2, keys: '40{Enter}', lines: ['50', '30', '40'],
     status: 'Started again from turn 2.'},
    {what: 'a line typed at turn 0', at: 0, keys: '5{Enter}', lines: ['5'], status: 'Started again from turn 0.'},
    {what: 'Undo at the latest turn', click: '#undo', lines: ['50', '30', '70'],
     status: 'Undid line 4: started again from turn 3.'},
    {what: 'Ctrl-Z at turn 3', at: 3, keys: '{Ctrl-Z}', lines: ['50', '30'],
     status: 'Undid line 3: started again from turn 2.'},
    {what: 'Ctrl-Z twice', keys: '{Ctrl-Z}{Ctrl-Z}', lines: ['50', '30'],
     status: 'Undid line 3: started again from turn 2.'},
    // Part of a line sent by Ctrl-D is the start of the line typed, as the program reads on.
    {what: 'a line begun with Ctrl-D at turn 2', at: 2, keys: '5{Ctrl-D}3{Enter}', lines: ['50', '30', '53'],
     status: 'Started again from turn 2.'},
  ];
  for (const {what, at, keys, click, lines, status} of cases) {
    const page = await openAt('#50,30,70,-1');
    if (at !== undefined) {
      await sliderKey(page, 'Home');
      for (let k = 0; k < at; k++) await sliderKey(page, 'ArrowRight');
    }
    await page.evaluate(() => window.bstree.terminal.focus());
    if (click) await page.click(click);
    for (const key of keys ? keys.split(/(?<=\})/) : []) {
      await h.typeKeys(page, key);
      await h.settle(page);
    }
    await frames(page);
    assert.equal(await page.$eval('#status', (e) => e.textContent), status, what);
    const shown = await shownTurn(page);
    assert.deepEqual([shown.drawing, shown.last], [lines.length, lines.length], `${what}: the latest turn shown`);
    await h.typeKeys(page, '{Ctrl-D}');
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    const {output, status: exit} = await h.pageOutcome(page);
    assert.equal(output.toString('latin1'), nativeOutput(lines).toString('latin1'), what);
    assert.equal(exit, 0, what);
    assert.deepEqual(page.errors, [], what);
    await page.close();
  }
});

// The end of input is not a line: at an earlier turn it ends the program as at a terminal,
// by key or by button, and the session is kept whole.
test('the end of input at an earlier turn ends the program, and starts nothing again', async () => {
  for (const how of ['{Ctrl-D}', 'button[data-key="ctrl-d"]']) {
    const page = await openAt('#50,30,70,-1&turn=1');
    await page.evaluate(() => window.bstree.terminal.focus());
    if (how.startsWith('{')) await h.typeKeys(page, how);
    else await page.click(how);
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10, timeout: 10000});
    const {output, status} = await h.pageOutcome(page);
    assert.equal(output.toString('latin1'), nativeOutput(['50', '30', '70', '-1']).toString('latin1'), how);
    assert.equal(status, 0, how);
    assert.doesNotMatch(await page.$eval('#status', (e) => e.textContent), /Started again/, how);
    assert.deepEqual(page.errors, [], how);
    await page.close();
  }
});

test('a link opens at its turn, types each line at its prompt, and the button carries the turn', async () => {
  const page = await openAt('#50,30,70,-1&turn=2');
  const shown = await shownTurn(page);
  assert.deepEqual([shown.drawing, shown.slider, shown.last], [2, 2, 4]);
  assert.deepEqual((await readDrawing(page)).nodes.map((n) => n.value).sort(), [30, 50]);
  const {lines} = await h.pageScreen(page);
  for (const line of ['50', '30', '70', '-1']) {
    assert.ok(lines.includes(PROMPT + line), `the prompt followed by ${line}: ${lines.join('|')}`);
  }
  const context = suite.browser.defaultBrowserContext();
  await context.overridePermissions('file://', ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const copied = async () => {
    await page.click('#session-link');
    await page.waitForFunction(() => /Copied|could not/.test(document.getElementById('status').textContent));
    return page.evaluate(() => navigator.clipboard.readText());
  };
  const atTurn = await copied();
  assert.ok(atTurn.endsWith('#50,30,70,-1&turn=2'), atTurn);
  await sliderKey(page, 'End');
  assert.ok((await copied()).endsWith('#50,30,70,-1'), 'at the latest turn, no turn');
  await page.close();

  const beyond = await openAt('#50,30&turn=9');
  assert.equal((await shownTurn(beyond)).drawing, 2, 'a turn past the last: the last');
  await beyond.close();

  for (const turn of ['-1', 'abc', '2.5', '']) {
    const bad = await openAt('#50,30&turn=' + turn);
    assert.equal((await shownTurn(bad)).drawing, 2, `turn=${turn}: the latest`);
    assert.equal(await bad.$eval('#status', (e) => e.textContent),
                 `Typed the 2 lines of the link. The link's turn ("${turn}") is not a number: ignored.`);
    await bad.close();
  }
});

test('a link too long for a browser is refused, and Save session offered', async () => {
  const page = await openAt('#' + 'x'.repeat(1000001));
  await page.click('#session-link');
  assert.match(await page.$eval('#status', (e) => e.textContent),
               /^A link to this session would be 1\.0 million characters, more than browsers open: use Save session instead\.$/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'save-session');
  await page.close();
});

// Each change of the drawing while it plays: the turn shown and how many of its nodes and
// edges are drawn as the path.
async function watchPlay(page) {
  await page.evaluate(() => {
    window.seen = [];
    const drawing = document.getElementById('drawing');
    const look = () => {
      const now = {turn: Number(drawing.dataset.turn), path: drawing.querySelectorAll('svg .path').length};
      const last = window.seen[window.seen.length - 1];
      if (!last || last.turn !== now.turn || last.path !== now.path) window.seen.push(now);
    };
    new MutationObserver(look).observe(drawing, {attributes: true, subtree: true,
                                                 attributeFilter: ['class', 'data-turn']});
  });
  await page.click('[data-play]');
  await page.waitForFunction(() => document.querySelector('[data-play]').getAttribute('aria-pressed') === 'false',
                             {timeout: 30000, polling: 50});
  return page.evaluate(() => window.seen);
}

test('Play draws each path node by node, then the next turn; with reduced motion, a turn a step', async () => {
  // The paths' nodes and edges, by turn: 20 at depth 2 is 3 nodes and 2 edges.
  const full = [0, 1, 3, 3, 5, 5];
  for (const motion of ['no-preference', 'reduce']) {
    const page = await openAt('#50,30,70,20,-1');
    await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: motion}]);
    await page.select('[data-speed]', '300');
    const seen = await watchPlay(page);
    const turns = [...new Set(seen.map((s) => s.turn))];
    assert.deepEqual(turns, [0, 1, 2, 3, 4, 5], `${motion}: every turn in order`);
    for (let turn = 1; turn < full.length; turn++) {
      const drawn = seen.filter((s) => s.turn === turn).map((s) => s.path);
      assert.equal(drawn[drawn.length - 1], full[turn], `${motion}: turn ${turn}'s whole path, at last`);
      if (motion === 'reduce') {
        assert.deepEqual(drawn, [full[turn]], `${motion}: turn ${turn} drawn at once`);
      } else if (turn < full.length - 1) {
        assert.deepEqual(drawn, [...drawn].sort((a, b) => a - b), `${motion}: turn ${turn}'s path grows`);
        assert.ok(drawn.length >= (full[turn] + 1) / 2, `${motion}: turn ${turn} node by node: ${drawn}`);
      }
    }
    assert.equal(await page.$eval('[data-play]', (b) => b.textContent), 'Play', `${motion}: it stops at the last`);
    await page.close();
  }
});

test("a turn's rows found after thousands of rows have left the scrollback; older turns have no mark", async () => {
  // Each rejected, and typed at its prompt: a row a turn.
  const lines = Array.from({length: 3000}, (_, k) => 'w' + (k + 1));
  const page = await openAt('#' + lines.join(','));
  await sliderKey(page, 'End');
  for (const [turn, presses] of [[2999, 1], [2990, 9]]) {
    for (let k = 0; k < presses; k++) await sliderKey(page, 'ArrowLeft');
    assert.equal((await shownTurn(page)).drawing, turn);
    const rows = await markedRows(page);
    assert.equal(rows.count, 1, `turn ${turn}: marked`);
    assert.ok(rows.first.endsWith(': w' + turn), `turn ${turn}: ${rows.first}`);
    assert.equal(rows.rows, 1, `turn ${turn}: one row`);
  }
  await sliderKey(page, 'Home');
  for (let k = 0; k < 500; k++) await page.keyboard.press('ArrowRight');
  await frames(page);
  assert.equal((await shownTurn(page)).drawing, 500);
  assert.equal((await markedRows(page)).count, 0, 'turn 500 has left the terminal');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Undo while a link's lines are still being typed undoes the link's last line", async () => {
  const lines = Array.from({length: 300}, (_, k) => String((k * 37) % 1000));
  const page = await suite.browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  // The program stops after every write: the link takes many of the page's turns to type.
  await page.goto(pageUrl + '&turn-ms=0#' + lines.join(','));
  await page.waitForFunction(() => window.bstree && window.bstree.session.lineEnds >= 5, {polling: 10});
  await page.evaluate(() => window.bstree.terminal.focus());
  await h.typeKeys(page, '{Ctrl-Z}');
  assert.ok(await page.evaluate(() => window.bstree.session.lineEnds < 300), 'the link was still being typed');
  await h.settle(page, 120000);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Undid line 300: started again from turn 299.');
  await h.typeKeys(page, '{Ctrl-D}');
  await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
  const {output} = await h.pageOutcome(page);
  assert.equal(output.toString('latin1'), nativeOutput(lines.slice(0, -1)).toString('latin1'));
  assert.deepEqual(page.errors, []);
  await page.close();
});
