// The drawing in the page itself, in headless Chromium: sessions typed into the page's
// terminal, and after each line the SVG must show the tree the reference search tree builds
// from the numbers typed, with the node just inserted (or the minimum) marked. Also: a
// fresh program starts an empty drawing, the drawing saved as SVG and PNG from file://, and
// a screenshot of a drawing of twenty values (docs/drawing.png when BSTREE_SCREENSHOT names
// it). Then the drawing's keys and the outline's focus brought into view, large trees
// fitted readable (and printed whole), the path's words opened, and saved pictures with
// the path and its words.
//
//   node web/tests/page-drawing.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as h from './harness.js';
import {readDrawing, assertDrawn} from './drawn.js';
import {referenceTrees} from './reference.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests("the drawing's page tests", buildDir);
const parts = suite.parts;

// Types one line and waits until the program waits again and the drawing is made.
async function typeLine(page, line) {
  await h.typeKeys(page, line + '{Enter}');
  await h.settle(page);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
                                                  requestAnimationFrame(done))));
}

// Enter after the program's end starts a fresh one: its drawing is empty, and its first
// value is drawn alone, marked.
async function startsAnew(page, value) {
  await h.typeKeys(page, '{Enter}');
  await h.settle(page);
  assertDrawn(await readDrawing(page), null, -1, 'started again');
  await typeLine(page, String(value));
  assertDrawn(await readDrawing(page), referenceTrees([value])[0].tree, 0, 'a first value');
}

// What the drawing shows after each line: the lines' numbers, as the program reads them
// (several to a line, a number before letters), inserted or asked about in turn.
function expectedAfterLines(lines) {
  let inserted = [], shown = {tree: null, marked: -1};
  return lines.map((line) => {
    for (const word of line.trim().split(/\s+/)) {
      const number = /^[-+]?\d+/.exec(word);
      if (!number) break;  // the rest of the line is dropped with it
      const value = Number(number[0]) + 0;
      if (value >= 0) {
        inserted.push(value);
        const {tree, added} = referenceTrees(inserted).pop();
        shown = {tree, marked: added};
      } else if (shown.tree) {
        shown = {tree: shown.tree, marked: 0};
      }
      if (number[0] !== word) break;
    }
    return shown;
  });
}

const SESSIONS = [
  {name: 'the README session and more',
   lines: ['-1', '50', '30', '70', '-1', 'hello', '20', '40', '60', '80', '30', '-5', '65',
           '0', '2147483647', '-2147483648']},
  {name: 'several numbers to a line, and a number before letters',
   lines: ['7 8', '3 -1 9', '12abc', '5', '5 5', '-7']},
];

for (const {name, lines} of SESSIONS) {
  test(`the drawing follows a typed session: ${name}`, async () => {
    const page = await h.openPage(suite.browser, 'file://' + parts.page);
    assertDrawn(await readDrawing(page), null, -1, 'at the start');
    const expected = expectedAfterLines(lines);
    for (const [k, line] of lines.entries()) {
      // Now and then a click on the drawing's buttons or a drag of it, after which typing
      // goes on.
      if (k % 4 === 3) await page.click('#drawing button[data-action="zoom-in"]');
      if (k % 4 === 0 && k > 0) await page.click('#drawing button[data-action="fit"]');
      if (k % 4 === 2) {
        const box = await page.$eval('#drawing svg', (svg) => svg.getBoundingClientRect().toJSON());
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2 + 10, {steps: 3});
        await page.mouse.up();
      }
      await typeLine(page, line);
      assertDrawn(await readDrawing(page), expected[k].tree, expected[k].marked, `after ${line}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// A saved PNG's size, and how many of its pixels fall in each box of colours ({name:
// [[red from, to], [green from, to], [blue from, to]]}), the picture decoded in the page.
function pngPixels(page, png, boxes) {
  return page.evaluate(async (base64, boxes) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const counts = {width: bitmap.width, height: bitmap.height};
    for (const [name, box] of Object.entries(boxes)) {
      counts[name] = 0;
      for (let k = 0; k < pixels.length; k += 4) {
        if (box.every(([from, to], c) => pixels[k + c] >= from && pixels[k + c] <= to)) counts[name]++;
      }
    }
    return counts;
  }, png.toString('base64'), boxes);
}

test('a fresh program starts an empty drawing', async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page);
  await typeLine(page, '40');
  await typeLine(page, '20');
  await h.typeKeys(page, '{Ctrl-D}');
  await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
  // The program has ended: the last tree stays until a fresh one starts.
  assertDrawn(await readDrawing(page), referenceTrees([40, 20])[1].tree, 0, 'ended');
  await startsAnew(page, 9);
  await page.close();
});

test('Ctrl-C in the middle of a diagram, then a fresh program: the drawing starts anew',
     async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page);
  // Stopped while it prints: whatever tree is drawn then is one the program printed whole,
  // and the terminal shows (the tree of the first 20 values, or a later one).
  const values = Array.from({length: 150}, (_, k) => k);
  await h.paste(page, values.slice(0, 20).join('\n') + '\n');
  await h.settle(page);
  await h.interruptAtNextOutput(page);
  await h.paste(page, values.slice(20).join('\n') + '\n');
  await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
  await h.settle(page);
  const stopped = await readDrawing(page);
  const size = stopped.nodes.length;
  assert.equal(size, (await newestDiagramShown(page)).length, 'not the tree the terminal shows');
  assert.ok(size >= 20 && size < 150, `${size} nodes drawn`);
  assertDrawn(stopped, referenceTrees(values.slice(0, size))[size - 1].tree, size - 1, 'stopped');
  await startsAnew(page, 5);
  await page.close();
});

// The values of the newest diagram the terminal shows whole, from its listing; [] if none.
async function newestDiagramShown(page) {
  const lines = await page.evaluate(() => {
    const buffer = window.bstree.terminal.buffer.active, lines = [];
    for (let row = 0; row < buffer.length; row++) {
      const line = buffer.getLine(row), next = buffer.getLine(row + 1);
      const text = line.translateToString(!(next && next.isWrapped));  // a wrapped row keeps its spaces
      if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    return lines;
  });
  for (let at = lines.length - 1; at > 0; at--) {
    if (lines[at] !== 'Printing Tree (Geeks) ****************') continue;
    const values = (lines[at - 1].match(/(\d+), /g) || []).map((v) => Number(v.slice(0, -2)));
    const nodeLines = lines.slice(at + 1).filter((line) => /^ *[<\\/]\d+[:.`<]$/.test(line));
    if (nodeLines.length >= values.length) return values;
  }
  return [];
}

// The terminal drops at Ctrl-C the output it has not shown yet, as a terminal's driver
// does: the drawing, too, is of what the terminal shows, not of what the program wrote.
test('Ctrl-C in a paste of 1,500 values: the drawing is the tree the terminal shows last',
     async () => {
  for (const seed of [1, 2, 3]) {
    const page = await h.openPage(suite.browser, 'file://' + parts.page);
    await h.interruptAtNextOutput(page);
    await h.paste(page, h.numbers(1500, 100000, seed).join('\n') + '\n');
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await h.settle(page);
    const drawn = (await readDrawing(page)).nodes.map((n) => n.value).sort((a, b) => a - b);
    const shown = await newestDiagramShown(page);
    const written = (await h.pageOutcome(page)).output.toString().split('Printing Tree').length - 1;
    assert.ok(shown.length < written, `seed ${seed}: the terminal shows the last of ${written} trees`);
    assert.deepEqual(drawn, shown, `seed ${seed}: the drawing is not the tree the terminal shows`);
    await page.close();
  }
});

// The same, with Ctrl-C pressed once the program has written a mebibyte of output, which
// at the page's pace is after output that would scroll out unseen has been trimmed: the
// terminal must still end as a terminal does, with the last of what came before the
// interrupt (the echo of the paste, whole diagrams), and the drawing must be the tree it
// shows, not one it never showed. With ?turn-ms=0 as well, where the terminal has had
// glimpses of the first trees.
test('Ctrl-C in a paste after megabytes of output: the drawing is the tree the terminal shows last',
     async () => {
  for (const [query, seed] of [['', 1], ['', 2], ['?turn-ms=0', 3]]) {
    const page = await h.openPage(suite.browser, 'file://' + parts.page + query);
    await page.evaluate(() => {
      const listening = window.bstree.onOutput(() => {
        if (window.bstree.output.length < (1 << 20)) return;  // the program has written a MiB
        listening.dispose();
        queueMicrotask(() => window.bstree.terminal.input('\x03'));
      });
    });
    await h.paste(page, h.numbers(1000, 100000, seed).join('\n') + '\n');
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await h.settle(page);
    assert.equal(await page.evaluate(() => window.bstree.status), 130, `${query} seed ${seed}: status`);
    const drawn = (await readDrawing(page)).nodes.map((n) => n.value).sort((a, b) => a - b);
    const shown = await newestDiagramShown(page);
    assert.deepEqual(drawn, shown, `${query} seed ${seed}: ${drawn.length} values drawn, the ` +
                     `newest whole diagram on the terminal has ${shown.length}`);
    await page.close();
  }
});

test('a paste of 300 values and a query: the drawing is the last tree, the minimum marked',
     async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page);
  const values = Array.from({length: 300}, (_, k) => (k * 7919) % 1000);
  await h.paste(page, values.join('\n') + '\n-1\n');
  await h.settle(page);
  assertDrawn(await readDrawing(page), referenceTrees(values).pop().tree, 0, '300 values');
  await page.close();
});

test('keys typed after a click on the drawing or its buttons go to the program', async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page);
  await typeLine(page, '40');
  const order = [40];
  for (const target of ['#drawing button[data-action="fit"]',
                        '#drawing button[data-action="zoom-in"]', '#drawing svg']) {
    await page.click(target);
    order.push(order.length * 7);
    await typeLine(page, String(order[order.length - 1]));
    const {tree, added} = referenceTrees(order).pop();
    assertDrawn(await readDrawing(page), tree, added, `after a click on ${target}`);
  }
  await page.close();
});

test('the drawing saves as an SVG file and as a PNG, from file://', async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page);
  await h.paste(page, [50, 30, 70, 20, 40, 60, 80, 45].join('\n') + '\n');
  await h.settle(page);
  await readDrawing(page);  // drawn
  const files = await h.downloads(suite.browser);
  const saved = async (button, name) => {
    const file = await files.saved(page, `#drawing button[data-action="${button}"]`, name);
    assert.ok(file, `no ${name}`);
    return file;
  };

  const svg = (await saved('save-svg', 'bstree.svg')).toString('utf8');
  const inFile = await page.evaluate((text) => {
    const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
    if (parsed.querySelector('parsererror')) return null;
    return {values: Array.from(parsed.querySelectorAll('.node'), (g) => g.dataset.value),
            marked: Array.from(parsed.querySelectorAll('.node.marked'), (g) => g.dataset.value),
            edges: parsed.querySelectorAll('.edge').length,
            styled: /marked/.test(parsed.querySelector('style').textContent)};
  }, svg);
  assert.deepEqual(inFile, {values: ['20', '30', '40', '45', '50', '60', '70', '80'],
                            marked: ['45'], edges: 7, styled: true});

  const png = await saved('save-png', 'bstree.png');
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  // The picture is the drawing: some of it has the marked node's fill.
  const colours = await pngPixels(page, png, {markFill: [[241, 255], [196, 224], [0, 109]],
                                              dark: [[0, 79], [0, 99], [0, 129]]});
  assert.ok(colours.width > 200 && colours.height > 100, JSON.stringify(colours));
  assert.ok(colours.markFill > 200, `the mark is not in the PNG: ${JSON.stringify(colours)}`);
  assert.ok(colours.dark > 200, `no text or outlines in the PNG: ${JSON.stringify(colours)}`);
  files.remove();
  await page.close();
});

test('a pasted session of twenty values is drawn, and a screenshot taken', async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page, {width: 1280, height: 720});
  // A tree a teacher might draw, with one value twice.
  const values = [50, 30, 70, 20, 40, 60, 80, 35, 65, 10, 45, 75, 90, 25, 55, 85, 5, 42, 68, 30];
  await h.paste(page, values.join('\n') + '\n');
  await h.settle(page);
  await page.waitForFunction((count) => document.querySelectorAll('#drawing .node').length === count
                             && window.bstree.reading, {polling: 10}, values.length);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
                                                  requestAnimationFrame(done))));
  const {tree, added} = referenceTrees(values).pop();
  assertDrawn(await readDrawing(page), tree, added, 'twenty values');
  if (process.env.BSTREE_SCREENSHOT) {
    await page.screenshot({path: process.env.BSTREE_SCREENSHOT});
    console.log(`# screenshot: ${process.env.BSTREE_SCREENSHOT}`);
  }
  await page.close();
});

// ---- The keyboard, large trees, the path's words, saved pictures ----

// What the panel shows: its box on the screen, the viewBox, and where each node's shape is.
const panelView = (page) => page.evaluate(() => {
  const svg = document.querySelector('#drawing svg'), box = svg.getBoundingClientRect();
  const nodes = {};  // by value (of equal values, the last)
  let marked = null, readable = 0;
  for (const g of svg.querySelectorAll('.node')) {
    const shape = (g.querySelector('text') || g.querySelector('.shape') || g).getBoundingClientRect();
    const seen = nodes[g.dataset.value] = {value: g.dataset.value, inView: shape.width > 0 && shape.left >= box.left - 0.5 &&
                              shape.right <= box.right + 0.5 && shape.top >= box.top - 0.5 &&
                              shape.bottom <= box.bottom + 0.5, height: shape.height,
                              text: g.querySelector('text') !== null};
    if (g.classList.contains('marked')) marked = seen;
    readable += seen.inView && seen.text && seen.height >= 10;
  }
  return {box: box.toJSON(), viewBox: svg.getAttribute('viewBox').split(' ').map(Number), nodes, marked, readable,
          focused: document.activeElement === svg};
});

test('the keyboard pans and zooms the drawing, and a node focused in the outline is brought into view',
     async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page, {width: 1280, height: 720});
  const values = [50, 30, 70, 20, 40, 60, 80, 10, 25, 35, 45, 55, 65, 75, 90, 5];
  await h.paste(page, values.join('\n') + '\n');
  await h.settle(page);
  await readDrawing(page);
  // Tab from the last button of the drawing's toolbar reaches the drawing itself.
  await page.focus('#drawing button[data-action="save-png"]');
  await h.typeKeys(page, '{Tab}');
  const fitted = await panelView(page);
  assert.ok(fitted.focused, 'Tab does not reach the drawing');
  const [x, y, w, hgt] = fitted.viewBox;
  const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.01 * Math.max(1, Math.abs(b)), `${what}: ${a}, not ${b}`);
  // Each arrow shows a fifth of the panel more of what lies that way; + and - zoom about
  // the middle; 0 fits again.
  const keys = [
    {key: '{ArrowRight}', view: [x + 0.2 * w, y, w, hgt]},
    {key: '{ArrowDown}', view: [x + 0.2 * w, y + 0.2 * hgt, w, hgt]},
    {key: '{ArrowLeft}', view: [x, y + 0.2 * hgt, w, hgt]},
    {key: '{ArrowUp}', view: [x, y, w, hgt]},
    {key: '+', view: [x + 0.1 * w, y + 0.1 * hgt, 0.8 * w, 0.8 * hgt]},
    {key: '-', view: [x, y, w, hgt]},
  ];
  for (const {key, view} of keys) {
    await h.typeKeys(page, key);
    const seen = (await panelView(page)).viewBox;
    view.forEach((v, k) => near(seen[k], v, `after ${key}, viewBox[${k}]`));
  }
  await h.typeKeys(page, '++++++++{ArrowLeft}{ArrowLeft}{ArrowLeft}');
  await h.typeKeys(page, '0');
  assert.deepEqual((await panelView(page)).viewBox, fitted.viewBox, '0 fits again');

  // Zoomed in far, so that most nodes lie outside the panel: each node the outline's keys
  // move to is brought into view (M the marked one, 5, the deepest).
  await h.typeKeys(page, '+++++++++');
  await page.focus('#tree-outline [tabindex="0"]');
  const steps = ['m', '{Home}', '{ArrowRight}', '{ArrowRight}', '{ArrowDown}', '{ArrowDown}',
                 '{ArrowDown}', '{End}', 'm'];
  let outOfView = 0;
  for (const key of steps) {
    await h.typeKeys(page, key);
    const focused = await page.evaluate(() => {
      const item = document.activeElement.closest('[role="treeitem"]');
      return item && item.getAttribute('aria-label').split(',')[0];
    });
    const {nodes} = await panelView(page);
    assert.ok(nodes[focused] && nodes[focused].inView, `after ${key}: ${focused} is out of view`);
    outOfView += Object.values(nodes).filter((n) => !n.inView).length;
  }
  assert.ok(outOfView > steps.length * 4, `zoomed in, most nodes are out of view (${outOfView})`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A tree too large to be read whole in the panel is fitted at a scale its values can be read
// at (10 px and more), about the node just inserted or the minimum: the marked node is in
// view, with its value.
test('large trees are fitted readable, about the marked node', async () => {
  const random = h.numbers(210, 1000, 9);
  const chain = Array.from({length: 30}, (_, k) => k);
  for (const {what, lines, marked} of [
    {what: '210 random values', lines: random, marked: random[209]},
    {what: '210 random values and a query', lines: [...random, -1], marked: Math.min(...random)},
    {what: 'a chain of 30', lines: chain, marked: 29},
    {what: 'a chain of 30 to the left', lines: chain.slice().reverse(), marked: 0},
  ]) {
    for (const [width, height] of [[1280, 720], [390, 844]]) {
      const page = await h.openPage(suite.browser, 'file://' + parts.page, {width, height});
      await h.paste(page, lines.join('\n') + '\n');
      await h.settle(page);
      await readDrawing(page);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const view = await panelView(page);
      const shown = view.marked;
      assert.ok(shown && shown.value === String(marked) && shown.inView && shown.text && shown.height >= 10,
                `${what} at ${width}x${height}: the marked ${marked} is not readable in view: ` +
                JSON.stringify(shown));
      assert.ok(view.readable >= 2, `${what} at ${width}x${height}: ${view.readable} values readable`);
      // Fit, after a pan away, comes back to the same view.
      await page.click('#drawing button[data-action="zoom-out"]');
      await page.click('#drawing button[data-action="fit"]');
      assert.deepEqual((await panelView(page)).viewBox, view.viewBox, `${what}: Fit`);
      // Paper has the whole tree, every node with its value, whatever part the panel shows.
      await page.emulateMediaType('print');
      await page.waitForFunction(() => document.querySelector('#sheet svg'), {polling: 10});
      const printed = await page.$eval('#sheet svg', (svg) => Array.from(svg.querySelectorAll('.node'))
          .filter((g) => g.querySelector('text') && getComputedStyle(g).display !== 'none').length);
      assert.equal(printed, lines.filter((line) => line >= 0).length, `${what}: the values printed`);
      await page.emulateMediaType('screen');
      await page.close();
    }
  }
});

// The path's words are two lines high under the drawing; where they say more, "Show all"
// opens them whole, and "Show less" closes them again.
test("the path's words: all of them shown at a press, where two lines do not hold them", async () => {
  const page = await h.openPage(suite.browser, 'file://' + parts.page, {width: 1280, height: 720});
  const words = () => page.evaluate(() => {
    const p = document.getElementById('path-words'), more = document.querySelector('.bstree-path-more');
    return {cut: p.scrollHeight > p.clientHeight + 1, lines: Math.round(p.clientHeight / parseFloat(getComputedStyle(p).lineHeight)),
            more: more && !more.hidden ? more.textContent : null,
            expanded: more && more.getAttribute('aria-expanded'),
            drawingHeight: document.querySelector('#drawing svg').getBoundingClientRect().height};
  });
  await typeLine(page, '50');
  await typeLine(page, '30');
  assert.deepEqual({...(await words()), drawingHeight: 0},
                   {cut: false, lines: 2, more: null, expanded: 'false', drawingHeight: 0}, 'a short path');
  await h.paste(page, Array.from({length: 14}, (_, k) => 31 + k).join('\n') + '\n');
  await h.settle(page);
  await readDrawing(page);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const cut = await words();
  assert.deepEqual([cut.cut, cut.more], [true, 'Show all'], `a long path: ${JSON.stringify(cut)}`);
  await page.click('.bstree-path-more');
  const open = await words();
  assert.deepEqual([open.cut, open.more, open.expanded], [false, 'Show less', 'true'],
                   `opened: ${JSON.stringify(open)}`);
  assert.ok(open.lines > 2 && open.drawingHeight > 150, `opened: ${JSON.stringify(open)}`);
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')),
               true, 'the click leaves the focus in the terminal');
  await page.click('.bstree-path-more');
  assert.deepEqual((await words()).more, 'Show all', 'closed again');
  // The next insertion's words start closed.
  await page.click('.bstree-path-more');
  await typeLine(page, '46');
  assert.deepEqual([(await words()).expanded, (await words()).cut], ['false', true]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A saved picture is the drawing with its path, and the path's words under it; the PNG is
// at least twice the size the screen shows the tree at.
test('saved pictures carry the path and its words; the PNG is twice the size on screen', async () => {
  for (const {lines, path, words} of [
    {lines: ['50', '30', '40'], path: ['30', '40', '50'],
     words: '40 < 50: left; 40 > 30: right; inserted as the right child of 30'},
    {lines: ['50', '30', '40', '-1'], path: ['30', '50'], words: '50: left; 30 has no left child: the minimum is 30'},
    {lines: Array.from({length: 12}, (_, k) => String(100 + k)), path: Array.from({length: 12}, (_, k) => String(100 + k)),
     words: Array.from({length: 11}, (_, k) => `111 > ${100 + k}: right`).join('; ') + '; inserted as the right child of 110'},
  ]) {
    const page = await h.openPage(suite.browser, 'file://' + parts.page, {width: 1280, height: 720});
    await h.paste(page, lines.join('\n') + '\n');
    await h.settle(page);
    await readDrawing(page);
    const files = await h.downloads(suite.browser);
    const svg = (await files.saved(page, '#drawing button[data-action="save-svg"]', 'bstree.svg')).toString('utf8');
    const inFile = await page.evaluate((text) => {
      const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
      if (parsed.querySelector('parsererror')) return null;
      return {path: Array.from(parsed.querySelectorAll('.node.path'), (g) => g.dataset.value),
              edges: parsed.querySelectorAll('.edge.path').length,
              words: Array.from(parsed.querySelectorAll('.bstree-caption text'), (t) => t.textContent).join(' ')};
    }, svg);
    assert.deepEqual(inFile, {path, edges: path.length - 1, words}, `${lines.join(' ')}: the SVG file`);

    const onScreen = await page.$eval('#drawing .bstree-tree', (g) => g.getBoundingClientRect().toJSON());
    const png = await files.saved(page, '#drawing button[data-action="save-png"]', 'bstree.png');
    const seen = await pngPixels(page, png, {pathColour: [[0xa8, 0xbe], [0x3c, 0x52], [0, 19]]});
    assert.ok(seen.width >= 2 * onScreen.width && seen.height >= 2 * onScreen.height,
              `${lines.join(' ')}: a PNG of ${seen.width}x${seen.height} for a drawing of ` +
              `${onScreen.width}x${onScreen.height} on the screen`);
    assert.ok(seen.pathColour > 100, `${lines.join(' ')}: the path is not in the PNG: ${JSON.stringify(seen)}`);
    files.remove();
    await page.close();
  }
});
