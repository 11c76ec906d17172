// The drawing in headless Chromium, on a page of its own (drawing-harness.html, with the
// drawing's module bundled, served over http): the native program's output is written
// to it in chunks cut at random places, turn by turn, and after each turn the SVG must show
// the reference tree with the right node marked. Then failures shown in words, zoom, pan,
// pinch, hover and resizing. (Saving is tested in the page itself: page-drawing.test.js.)
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.js';
import {readDrawing, assertDrawn} from './drawn.js';
import {referenceTrees, runAll, runKeepingTail, randomSource, printedInsertion, chainTree,
        printedChain} from './reference.js';

const PROMPT = '\nEnter an integer value: ';
// Run as `node drawing.test.js BUILD_DIR`: where Chromium or the page (whose build brings
// puppeteer-core) is missing it says so and exits 77, which CTest counts as skipped.
const suite = h.browserTests("the drawing's browser tests",
                              path.resolve(process.argv[2] || 'build'));
// The harness page, its script and its stylesheet bundled as the page's are, in a folder of
// the build, served over http.
let server = null;
test.before(async () => {
  const folder = path.join(suite.parts.build, 'web-drawing-test');
  fs.rmSync(folder, {recursive: true, force: true});
  const esbuild = h.fromModules(suite.parts.modules, 'esbuild');
  for (const name of ['drawing-harness.js', 'drawing-harness.css']) {
    esbuild.buildSync({entryPoints: [path.join(import.meta.dirname, name)], bundle: true,
                       loader: {'.css': name.endsWith('.js') ? 'text' : 'css'},
                       outfile: path.join(folder, name), logLevel: 'warning'});
  }
  fs.copyFileSync(path.join(import.meta.dirname, 'drawing-harness.html'),
                  path.join(folder, 'drawing-harness.html'));
  server = await h.serve(folder);
});
test.after(() => server && server.close());

async function openHarness() {
  const page = await suite.browser.newPage();
  page.setDefaultTimeout(h.WAIT_MS);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(server.url + 'drawing-harness.html');
  await page.waitForFunction(() => window.drawing, {polling: 10});
  // Pieces of output are taken by the page one call at a time, so that texts of any size fit.
  let pieces = [];
  await page.exposeFunction('nextPiece', () => pieces.shift() ?? null);
  // With `atOnce`, every chunk is written in one task, as when output comes faster than
  // frames; else the page may draw between pieces.
  page.feed = async (bytes, random, largest = 4096, atOnce = false) => {
    pieces = [];
    for (let at = 0; at < bytes.length;) {
      const length = 1 + random(Math.min(largest, bytes.length - at));
      pieces.push(Buffer.from(bytes.subarray(at, at + length)).toString('base64'));
      at += length;
    }
    // Each piece is cut again in the page, into chunks of a few bytes now and then.
    await page.evaluate(async (atOnce) => {
      const chunks = [];
      const write = (chunk) => (atOnce ? chunks.push(chunk) : window.drawing.write(chunk));
      for (let piece; (piece = await window.nextPiece()) !== null;) {
        const text = atob(piece), bytes = new Uint8Array(text.length);
        for (let k = 0; k < text.length; k++) bytes[k] = text.charCodeAt(k);
        const cut = bytes.length > 16 && bytes[0] % 3 === 0 ? 7 : bytes.length;
        for (let k = 0; k < bytes.length; k += cut) write(bytes.subarray(k, k + cut));
      }
      for (const chunk of chunks) window.drawing.write(chunk);
    }, atOnce);
  };
  page.errors = errors;
  return page;
}

// A session's turns, each with what the drawing must show after it.
function expectedTurns(lines) {
  const numbers = lines.filter((line) => /^[-+]?\d+$/.test(line)).map((line) => Number(line) + 0);
  const order = numbers.filter((n) => n >= 0);
  const trees = referenceTrees(order);
  const turns = [];
  let inserted = 0;
  let shown = {tree: null, marked: -1};
  for (const line of lines) {
    // A rejected line has no turn of its own: the next line answers the same prompt.
    if (!/^[-+]?\d+$/.test(line)) continue;
    if (Number(line) >= 0) {
      const {tree, added} = trees[inserted++];
      shown = {tree, marked: added};
    } else if (shown.tree !== null) {
      shown = {tree: shown.tree, marked: 0};  // the leftmost node comes first in order
    }
    turns.push({line, ...shown});
  }
  return turns;
}

const SESSIONS = [
  {what: 'the README session and more',
   lines: ['-1', '50', '30', '70', '-1', 'hello', '20', '40', '60', '80', '30', '-5', '65',
           '2147483647', '0', '-2147483648', '+7', '-0']},
  {what: 'twenty values with repeats', lines: (() => {
    const random = randomSource(11);
    return Array.from({length: 20}, () => String(random(12) * 7));
  })()},
  {what: 'a chain to the left of equal values', lines: ['5', '5', '5', '5', '-1', '5']},
  {what: 'values of every width', lines: ['999999', '1', '22', '333', '4444', '55555',
                                          '7777777', '88888888', '999999999', '1000000000']},
];

test('the drawing follows every turn of a session', async () => {
  const page = await openHarness();
  const outputs = await runAll(SESSIONS.map((s) => s.lines.join('\n') + '\n'));
  const random = randomSource(23);
  for (const [k, {what, lines}] of SESSIONS.entries()) {
    await page.evaluate(() => window.drawing.reset());
    const turns = Buffer.from(outputs[k]).toString('latin1').split(PROMPT);
    const expected = expectedTurns(lines);
    await page.feed(new Uint8Array(Buffer.from(turns[0] + PROMPT, 'latin1')), random);
    assertDrawn(await readDrawing(page), null, -1, `${what}: at the start`);
    for (const [t, turn] of expected.entries()) {
      const text = turns[t + 1] + (t + 2 < turns.length ? PROMPT : '');
      await page.feed(new Uint8Array(Buffer.from(text, 'latin1')), random, 64);
      assertDrawn(await readDrawing(page), turn.tree, turn.marked, `${what}: after ${turn.line}`);
    }
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('several insertions read at once are drawn as the last tree', async () => {
  const page = await openHarness();
  // Eight more at once; then a value of more digits (wider nodes), a query, and a dozen more
  // at once; last, eight at once of which each lands at or before the place of one before
  // it, moving that one on (the drawing grows by them in place).
  const order = [50, 30, 70, 20, 40, 60, 80, 35, 65, 10, 45, 12345, 5, 6, 7, 8, 9, 11, 13, 14, 15,
                 16, 17, 18, 4, 3, 2, 1, 49, 48, 47, 46];
  const input = order.slice(0, 12).join('\n') + '\n-1\n' + order.slice(12).join('\n') + '\n';
  const [output] = await runAll([input]);
  // The turns: the start, then one a line of input (the query is turn 13).
  const turns = Buffer.from(output).toString('latin1').split(PROMPT);
  const trees = referenceTrees(order);
  const random = randomSource(19);
  const groups = [
    {turns: [0, 1], tree: trees[0].tree, marked: trees[0].added},
    {turns: [2, 9], tree: trees[8].tree, marked: trees[8].added},
    {turns: [10, 13], tree: trees[11].tree, marked: 0},
    {turns: [14, 25], tree: trees[23].tree, marked: trees[23].added},
    {turns: [26, 33], tree: trees[31].tree, marked: trees[31].added},
  ];
  for (const {turns: [first, last], tree, marked} of groups) {
    const text = turns.slice(first, last + 1).join(PROMPT) + PROMPT;
    await page.feed(new Uint8Array(Buffer.from(text, 'latin1')), random, 4096, true);
    assertDrawn(await readDrawing(page), tree, marked, `after turn ${last}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a tree of 3,000 random values and a chain of 3,000 are drawn whole', async () => {
  const page = await openHarness();
  const random = randomSource(31);
  const order = Array.from({length: 3000}, () => random(1000000));
  // The last two insertions as the program prints them (the whole session is ~700 MB).
  const tail = Buffer.from(await runKeepingTail(order.join('\n') + '\n', 4e6)).toString('latin1');
  const turns = tail.split(PROMPT);
  assert.equal(turns[turns.length - 2], printedInsertion(order));
  const trees = referenceTrees(order);
  await page.feed(new Uint8Array(Buffer.from(PROMPT + turns[turns.length - 3], 'latin1')),
                  random, 1 << 16);
  assertDrawn(await readDrawing(page), trees[2998].tree, -1, '2,999 values');
  await page.feed(new Uint8Array(Buffer.from(PROMPT + turns[turns.length - 2], 'latin1')),
                  random, 1 << 16);
  assertDrawn(await readDrawing(page), trees[2999].tree, trees[2999].added, '3,000 values');

  // Fitted, the part about the marked node is drawn at a scale its value can be read at,
  // the node in view. Zoomed out to the whole tree, the nodes are specks: only the marked
  // one is shown, and no values are set. Zoomed in, nodes and values come back, and the
  // tree is the same.
  const looks = () => page.evaluate(() => ({
    shown: Array.from(document.querySelectorAll('#drawing .node'))
               .filter((g) => getComputedStyle(g).display !== 'none')
               .map((g) => g.classList.contains('marked')),
    texts: document.querySelectorAll('#drawing .node text').length,
  }));
  const markedValue = () => page.evaluate(() => {
    const svg = document.querySelector('#drawing svg'), panel = svg.getBoundingClientRect();
    const text = svg.querySelector('.node.marked text'), box = text && text.getBoundingClientRect();
    return box && {value: Number(text.textContent), height: Math.round(box.height),
                   inView: box.left >= panel.left && box.right <= panel.right &&
                           box.top >= panel.top && box.bottom <= panel.bottom};
  });
  const readable = async (value, what) => {
    const seen = await markedValue();
    assert.ok(seen && seen.value === value && seen.inView && seen.height >= 10,
              `${what}: the marked value ${value} is not in view and readable: ${JSON.stringify(seen)}`);
  };
  await readable(order[2999], 'fitted');
  await page.evaluate(() => window.drawing.zoom(1e-3));
  assert.deepEqual(await looks(), {shown: [true], texts: 0});
  await page.evaluate(() => window.drawing.zoom(2000));
  // Every node whose place is in the panel is shown with its value; so is every node shown
  // (those far outside the panel are left empty until they come into view).
  const zoomed = await page.evaluate(() => {
    const svg = document.querySelector('#drawing svg');
    const [left, top, width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
    let inView = 0, inViewWithValue = 0, shown = 0, shownWithValue = 0;
    for (const g of svg.querySelectorAll('.node')) {
      const {e: x, f: y} = g.transform.baseVal.consolidate().matrix;
      const withValue = g.querySelector('text') !== null && getComputedStyle(g).display !== 'none';
      if (x >= left && x <= left + width && y >= top && y <= top + height) {
        inView++;
        inViewWithValue += withValue;
      }
      if (getComputedStyle(g).display !== 'none') {
        shown++;
        shownWithValue += withValue;
      }
    }
    return {inView, inViewWithValue, shown, shownWithValue};
  });
  assert.ok(zoomed.inView > 0 && zoomed.inViewWithValue === zoomed.inView &&
            zoomed.shownWithValue === zoomed.shown, JSON.stringify(zoomed));
  assertDrawn(await readDrawing(page), trees[2999].tree, trees[2999].added, 'zoomed in');
  await page.evaluate(() => window.drawing.fit());
  await readable(order[2999], 'fitted again');
  // A query moves the mark to the leftmost node, which the fitted view then is about.
  const answer = 'The min node is ' + Math.min(...order) + '\n' + PROMPT;
  await page.feed(new Uint8Array(Buffer.from(answer, 'latin1')), random);
  assertDrawn(await readDrawing(page), trees[2999].tree, 0, 'the minimum of 3,000');
  await readable(Math.min(...order), 'the minimum');
  await page.evaluate(() => window.drawing.zoom(1e-3));
  assert.deepEqual(await looks(), {shown: [true], texts: 0});
  assert.ok(await page.$eval('#drawing .node.marked', (g) => g.querySelector('.shape') !== null));

  const chain = Array.from({length: 3000}, (_, k) => k);
  const text = printedChain(chain.slice(0, -1), 'right') + PROMPT + printedChain(chain, 'right');
  await page.feed(new Uint8Array(Buffer.from(PROMPT + text + PROMPT, 'latin1')), random, 1 << 20);
  assertDrawn(await readDrawing(page), chainTree(chain, 'right'), 2999, 'a chain of 3,000');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a text that is not a tree is said in words, and the next tree drawn',
     async () => {
  const page = await openHarness();
  const [output] = await runAll(['50\n30\n70\n20\n']);
  const turns = Buffer.from(output).toString('latin1').split(PROMPT);
  const broken = turns[3].replace('/70:', '/70.');
  const random = randomSource(41);
  await page.feed(new Uint8Array(Buffer.from([...turns.slice(0, 3), broken].join(PROMPT) + PROMPT,
                                             'latin1')), random);
  const drawn = await readDrawing(page);
  assert.equal(drawn.nodes.length, 0);
  assert.equal(drawn.message, 'The drawing cannot follow the program: the diagram cannot be ' +
               'read as a tree: node line 1 (70) has the marker "." but its children call for ' +
               '":".');
  assert.ok(await page.$eval('#drawing svg', (svg) => getComputedStyle(svg).display === 'none'));
  assert.deepEqual([drawn.path, drawn.words], [[], ''], 'a path without a tree');
  assert.deepEqual(await page.$$eval('#drawing button[data-action^="save-"]',
                                     (buttons) => buttons.map((b) => b.disabled)), [true, true]);
  await page.feed(new Uint8Array(Buffer.from(turns[4] + PROMPT, 'latin1')), random);
  // The tree before is not known, so nothing is marked.
  assertDrawn(await readDrawing(page), referenceTrees([50, 30, 70, 20])[3].tree, -1, 'after');
  await page.close();
});

// ---- The path of each insertion and query ----------------------------------------------------

// Every insertion order of `length` values up to renaming them in order (equal values
// included): sequences over 1..length that use exactly the ranks 1..m for some m.
function* insertionOrders(length, order = []) {
  if (order.length === length) {
    if (order.every((rank) => rank === 1 || order.includes(rank - 1))) yield order.slice();
    return;
  }
  for (let rank = 1; rank <= length; rank++) yield* insertionOrders(length, [...order, rank]);
}

// The path of inserting `value` into the tree that holds it now as node `added`, walked as
// the program walks it, and of the query of the minimum; with their words.
function insertionPath(tree, added, value) {
  const nodes = [], words = [];
  for (let at = tree.root; ; at = value <= tree.values[at] ? tree.lefts[at] : tree.rights[at]) {
    nodes.push(at);
    if (at === added) break;
    const w = tree.values[at];
    words.push(`${value} ${value < w ? '<' : value === w ? '=' : '>'} ${w}: ` +
               (value <= w ? 'left' : 'right'));
  }
  const parent = nodes[nodes.length - 2];
  words.push(parent === undefined ? 'inserted as the root'
             : `inserted as the ${tree.lefts[parent] === added ? 'left' : 'right'} child of ` +
               tree.values[parent]);
  return {nodes, words: words.join('; ')};
}

function queryPath(tree) {
  const nodes = [];
  for (let at = tree.root; at !== -1; at = tree.lefts[at]) nodes.push(at);
  const min = tree.values[nodes[nodes.length - 1]];
  const words = nodes.slice(0, -1).map((node) => `${tree.values[node]}: left`);
  return {nodes, words: [...words, `${min} has no left child: the minimum is ${min}`].join('; ')};
}

test('the path of every insertion into every tree of up to five values, and of queries',
     async () => {
  // The orders of five values whose prefixes make every tree and new node of up to five.
  const seen = new Set(), orders = [];
  for (const order of insertionOrders(5)) {
    const keys = referenceTrees(order).map((step) => JSON.stringify(step));
    if (keys.some((key) => !seen.has(key))) orders.push(order.map((rank) => rank * 10));
    keys.forEach((key) => seen.add(key));
  }
  const outputs = await runAll(orders.map((order) => order.join('\n') + '\n-1\n'));
  const sessions = outputs.map((output) => {
    const turns = Buffer.from(output).toString('latin1').split(PROMPT);
    return turns.slice(1, 7).map((turn) => turn + PROMPT);
  });
  const page = await openHarness();
  // A drawing for each session, all fed turn by turn and drawn at the same frames.
  const seenPaths = await page.evaluate(async (sessions) => {
    const drawings = sessions.map(() => {
      const element = document.body.appendChild(document.createElement('div'));
      element.style.cssText = 'width: 300px; height: 200px';
      return {element, drawing: window.makeDrawing(element)};
    });
    const encoder = new TextEncoder(), seen = [];
    const drawn = () => drawings.every(({element}) => !element.hasAttribute('data-pending'));
    for (let t = 0; t < sessions[0].length; t++) {
      drawings.forEach(({drawing}, k) => drawing.write(encoder.encode(sessions[k][t])));
      while (!drawn()) await new Promise(requestAnimationFrame);
      seen.push(drawings.map(({element}) => {
        const nodeAt = new Map(Array.from(element.querySelectorAll('.node'), (g) =>
            [g.transform.baseVal.consolidate().matrix.e, Number(g.dataset.node)]));
        return {nodes: Array.from(element.querySelectorAll('.node.path'), (g) => Number(g.dataset.node)),
                edges: Array.from(element.querySelectorAll('.edge.path'), (e) => nodeAt.get(e.x2.baseVal.value)),
                words: element.querySelector('#path-words').textContent};
      }));
    }
    return seen;
  }, sessions);
  orders.forEach((order, k) => {
    const trees = referenceTrees(order);
    const expected = [...trees.map(({tree, added}, t) => insertionPath(tree, added, order[t])),
                      queryPath(trees[trees.length - 1].tree)];
    expected.forEach(({nodes, words}, t) => {
      const what = `${order.join(' ')}, turn ${t + 1}`;
      const seen = seenPaths[t][k], byNumber = (a, b) => a - b;
      assert.equal(seen.words, words, what);
      assert.deepEqual(seen.nodes.sort(byNumber), nodes.slice().sort(byNumber), `${what}: nodes`);
      assert.deepEqual(seen.edges.sort(byNumber), nodes.slice(1).sort(byNumber), `${what}: edges`);
    });
  });
  assert.deepEqual(page.errors, []);
  await page.close();
});

// ---- Zoom, pan, pinch, hover, resizing ----------------------------------------------

async function pageWithTree(order) {
  const page = await openHarness();
  const [output] = await runAll([order.join('\n') + '\n']);
  await page.feed(output, randomSource(7));
  await readDrawing(page);  // drawn
  return page;
}

// The viewBox as numbers, and where a point of the drawing is on the screen.
const viewOf = async (page) => (await readDrawing(page)).viewBox.split(' ').map(Number);
async function screenPoint(page, x, y) {
  return page.$eval('#drawing svg', (svg, x, y) => {
    const point = new DOMPoint(x, y).matrixTransform(svg.getScreenCTM());
    return {x: point.x, y: point.y};
  }, x, y);
}
// Within a pixel and a half: the browser puts the panel on whole pixels, the drawing's
// arithmetic does not.
const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1.5, `${what}: ${a} is not ${b}`);

test('wheel, drag, pinch and the buttons zoom and pan; Fit and resizing fit again',
     async () => {
  const page = await pageWithTree([50, 30, 70, 20, 40, 60, 80]);
  const fitted = await viewOf(page);
  const root = (await readDrawing(page)).nodes.find((n) => n.value === 50);

  // The wheel zooms in about the pointer: the root stays under it.
  const before = await screenPoint(page, root.x, root.y);
  await page.mouse.move(before.x, before.y);
  await page.mouse.wheel({deltaY: -300});
  await page.evaluate(() => new Promise(requestAnimationFrame));
  const zoomed = await viewOf(page);
  assert.ok(zoomed[2] < fitted[2] * 0.7, `no zoom: ${zoomed} from ${fitted}`);
  const after = await screenPoint(page, root.x, root.y);
  close(after.x, before.x, 'root across');
  close(after.y, before.y, 'root down');

  // A drag moves the drawing with the pointer.
  await page.mouse.down();
  await page.mouse.move(before.x + 60, before.y + 30, {steps: 4});
  await page.mouse.up();
  const dragged = await screenPoint(page, root.x, root.y);
  close(dragged.x, before.x + 60, 'dragged across');
  close(dragged.y, before.y + 30, 'dragged down');

  // Two touch pointers moving apart zoom about their midpoint.
  const widthBefore = (await viewOf(page))[2];
  await page.$eval('#drawing svg', (svg, x, y) => {
    const send = (type, id, px) => svg.dispatchEvent(new PointerEvent(type, {
      pointerId: id, pointerType: 'touch', clientX: px, clientY: y, bubbles: true}));
    send('pointerdown', 11, x - 20);
    send('pointerdown', 12, x + 20);
    send('pointermove', 11, x - 40);
    send('pointermove', 12, x + 40);
    send('pointerup', 11, x - 40);
    send('pointerup', 12, x + 40);
  }, dragged.x, dragged.y);
  const pinched = await viewOf(page);
  close(pinched[2] * 2, widthBefore, 'pinched from 40 to 80 pixels apart');
  const afterPinch = await screenPoint(page, root.x, root.y);
  close(afterPinch.x, dragged.x, 'pinched about the midpoint, across');
  close(afterPinch.y, dragged.y, 'pinched about the midpoint, down');

  // The buttons.
  await page.click('#drawing button[data-action="zoom-in"]');
  close((await viewOf(page))[2] * 1.25, pinched[2], 'zoom in');
  await page.click('#drawing button[data-action="zoom-out"]');
  await page.click('#drawing button[data-action="zoom-out"]');
  close((await viewOf(page))[2] * 0.8, pinched[2], 'zoom out');
  await page.click('#drawing button[data-action="fit"]');
  assert.deepEqual(await viewOf(page), fitted);

  // A narrower panel is fitted again, at its own proportions.
  await page.$eval('#drawing', (element) => { element.style.width = '400px'; });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
                                                  requestAnimationFrame(done))));
  const narrow = await viewOf(page);
  const box = await page.$eval('#drawing svg', (svg) => svg.getBoundingClientRect().toJSON());
  close(narrow[2] / narrow[3] * box.height, box.width, 'proportions');
  assert.ok(narrow[2] < fitted[2], 'not fitted again');

  // Zoomed (not fitted), a resized panel keeps the same point of the drawing at its middle.
  const middleOf = () => page.$eval('#drawing svg', (svg) => {
    const box = svg.getBoundingClientRect();
    return new DOMPoint(box.left + box.width / 2, box.top + box.height / 2)
        .matrixTransform(svg.getScreenCTM().inverse()).toJSON();
  });
  await page.click('#drawing button[data-action="zoom-in"]');
  const held = await middleOf();
  await page.$eval('#drawing', (element) => { element.style.width = '640px'; });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
                                                  requestAnimationFrame(done))));
  const moved = await middleOf();
  close(moved.x, held.x, 'the middle across');
  close(moved.y, held.y, 'the middle down');
  await page.close();
});

test('hovering over a node shows its value, depth and children, and says which node', async () => {
  const page = await openHarness();
  // What the drawing shows and tells its session, kept by the harness page.
  const said = () => page.evaluate(() => window.said.splice(0));
  const [output] = await runAll([[50, 30, 70, 20, 40, 60, 80, 45].join('\n') + '\n']);
  await page.feed(output, randomSource(7));
  const drawn = await readDrawing(page);
  assert.equal(drawn.info, '8 values; just inserted: 45');
  assert.deepEqual((await said()).pop(), {type: 'draw', size: 8, marked: 3});
  const cases = [
    {node: 1, says: 'value 30, depth 1; left child 20, right child 40'},
    {node: 3, says: 'value 45, depth 3; left child none, right child none'},
    {node: 4, says: 'value 50, depth 0; left child 30, right child 70'},
  ];
  const hovered = () => page.$$eval('#drawing .node.hover', (gs) => gs.map((g) => g.dataset.node));
  for (const {node, says} of cases) {
    const {x, y} = drawn.nodes.find((n) => n.node === node);
    const point = await screenPoint(page, x, y);
    await page.mouse.move(point.x, point.y);
    assert.equal((await readDrawing(page)).info, says);
    assert.deepEqual(await hovered(), [String(node)]);
    assert.deepEqual(await said(), [{type: 'point', node}]);
  }
  await page.mouse.move(2, 2);
  assert.equal((await readDrawing(page)).info, '8 values; just inserted: 45');
  assert.deepEqual(await said(), [{type: 'point', node: -1}]);
  // Pointed at from elsewhere, the node looks the same, and the drawing tells nothing.
  await page.evaluate(() => window.drawing.point(0));
  assert.equal((await readDrawing(page)).info, 'value 20, depth 2; left child none, right child none');
  assert.deepEqual(await hovered(), ['0']);
  // Zoomed out until values cannot be read, the nodes are drawn again, still pointed at.
  await page.evaluate(() => window.drawing.zoom(0.1));
  assert.equal(await page.$$eval('#drawing .node text', (texts) => texts.length), 0);
  assert.deepEqual(await hovered(), ['0']);
  await page.evaluate(() => window.drawing.point(-1));
  assert.deepEqual(await hovered(), []);
  assert.equal((await readDrawing(page)).info, '8 values; just inserted: 45');
  assert.deepEqual(await said(), []);
  await page.close();
});
