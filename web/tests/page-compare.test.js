// Compare orders, in headless Chromium: the session's values in another order, run in a
// second program beside the session. At every turn of the comparison its drawing is the
// tree the native program (build/bstree, through a pipe) printed for those values in that
// order; each panel's height and comparisons are the native diagram's depths; the two
// drawings share one scale; closing leaves the session's state, drawing and terminal as
// they were; a link carries the comparison and opens it.
//
//   node web/tests/page-compare.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as h from './harness.js';
import {readDrawing, assertDrawn} from './drawn.js';
import {comparisonOf, measuresOf, nativeTurns, sharedScales} from './compared.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests('the comparison tests', buildDir);
const parts = suite.parts;
const pageUrl = 'file://' + parts.page;

// A session with an equal value, a query, a word and a blank line among its lines.
const LINES = ['50', '30', '70', '20', '40', '60', '80', '30', '-1', 'hello', '', '65'];
const VALUES = [20, 30, 30, 40, 50, 60, 65, 70, 80];  // its tree's, ascending

async function openWith(fragment) {
  const page = await h.openPage(suite.browser, pageUrl + '#' + fragment);
  await h.settle(page);
  await drawn(page);
  return page;
}

// Until both drawings show all they were given.
async function drawn(page) {
  await page.waitForFunction(() => ['drawing', 'compare'].every((id) =>
    !document.getElementById(id).hasAttribute('data-pending')), {polling: 'raf'});
}

const frames = (page) => page.evaluate(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));

async function openComparison(page, press) {
  if (!await page.$eval('#compare-orders', (e) => e.open)) await page.click('#compare-orders summary');
  if (press.typed !== undefined) {
    await page.click('[data-compare-order]', {clickCount: 3});
    await page.keyboard.type(press.typed);
    await page.keyboard.press('Enter');
  } else {
    await page.click(`button[data-compare="${press}"]`);
  }
  await page.waitForFunction(() => !document.getElementById('compare-panel').hidden, {polling: 10});
  await drawn(page);
}

// The comparison's drawing and words at each of its turns, stepped with the keys of its
// slider from the last to the first, against the native program's for `order`.
async function assertEveryTurn(page, order, what) {
  const turns = await nativeTurns(order);
  await page.focus('#compare-timeline');
  await page.keyboard.press('End');
  for (let k = order.length; k >= 0; k--) {
    const at = `${what}, turn ${k}`;
    assert.equal(await page.$eval('#compare', (e) => e.dataset.turn), String(k), `${at}: data-turn`);
    const native = turns[k];
    assertDrawn(await readDrawing(page, 'compare'), native.tree, native.marked, at);
    assert.deepEqual(await measuresOf(page, 'compare-measures'), native.measures, `${at}: height and comparisons`);
    assertOneScale(await sharedScales(page), at);
    if (k > 0) await page.keyboard.press('ArrowLeft');
  }
}

// Both drawings at one scale, the largest at which both trees are in view whole: each is
// in view, and one fills its view across or down, unless both are at the largest scale a
// fitted drawing takes (1.5).
function assertOneScale({drawing, compare}, what) {
  assert.ok(Math.abs(drawing.k - compare.k) < 1e-9 * drawing.k, `${what}: the scales ${drawing.k} and ${compare.k}`);
  assert.ok(drawing.inside && compare.inside, `${what}: a tree not in view whole`);
  const fill = Math.max(drawing.fill ?? 0, compare.fill ?? 0);
  assert.ok(fill > 0.95 || drawing.k > 1.5 - 1e-9, `${what}: fitted at ${drawing.k}, the trees fill ${fill}`);
}

const sorted = (values) => values.slice().sort((a, b) => a - b);

test('each order: at every turn, the native program\'s tree for those values in that order', async () => {
  const page = await openWith(LINES.map(encodeURIComponent).join(','));
  const session = await nativeTurns(LINES);
  assert.deepEqual(await measuresOf(page, 'measures'), session[LINES.length].measures, 'the session\'s panel');
  const orders = [
    {press: 'ascending', expected: VALUES},
    {press: 'descending', expected: VALUES.slice().reverse()},
    {press: 'shuffled', expected: null},
    {press: {typed: '65, 30 80 20,,40 30 50 70 60'}, expected: [65, 30, 80, 20, 40, 30, 50, 70, 60]},
  ];
  for (const {press, expected} of orders) {
    const what = JSON.stringify(press);
    await openComparison(page, press);
    const {order} = await comparisonOf(page);
    if (expected !== null) assert.deepEqual(order, expected, `${what}: the order given`);
    else assert.deepEqual(sorted(order), VALUES, `${what}: the order given holds the tree's values`);
    await assertEveryTurn(page, order, what);
  }
  // The session's own panel follows its timeline, from its own program's depths.
  await page.focus('#timeline');
  await page.keyboard.press('Home');
  for (let k = 0; k < 4; k++) await page.keyboard.press('ArrowRight');
  assert.deepEqual(await measuresOf(page, 'measures'), (await nativeTurns(LINES.slice(0, 4)))[4].measures,
                   'the session\'s panel at turn 4');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('closing the comparison leaves the session as it was: its state, drawing and terminal', async () => {
  const page = await openWith(LINES.map(encodeURIComponent).join(',') + '&turn=5');
  const look = () => page.evaluate(() => ({
    drawing: document.getElementById('drawing').innerHTML,
    turns: document.getElementById('turns').innerHTML,
    measures: document.getElementById('measures').textContent,
    status: document.getElementById('status').textContent,
    sameState: window.bstree.session === window.stateBefore,
  }));
  await page.click('#compare-orders summary');  // the orders unfolded, to be chosen
  await frames(page);  // the drawing fitted to its panel again
  const before = {screen: await h.pageScreen(page), output: (await h.pageOutcome(page)).output};
  await page.evaluate(() => (window.stateBefore = window.bstree.session));
  const looked = await look();
  assert.equal(await page.$eval('#drawing', (e) => e.dataset.turn), '5');
  await openComparison(page, 'ascending');
  // Its timeline played, stepped and zoomed: none of it reaches the session.
  await page.click('#compare-turns [data-play]');
  await page.click('#compare-turns [data-step="back"]');
  await page.click('#compare button[data-action="zoom-in"]');
  await page.click('[data-compare-close]');
  await frames(page);
  await drawn(page);
  assert.ok(await page.$eval('#compare-panel', (e) => e.hidden), 'the panel is closed');
  assert.deepEqual(await look(), {...looked, sameState: true}, 'the session\'s page');
  assert.deepEqual(await h.pageScreen(page), before.screen, 'the terminal');
  assert.ok(Buffer.compare((await h.pageOutcome(page)).output, before.output) === 0, 'the output');
  // A comparison of the session's latest tree, with the session at its fifth turn.
  await openComparison(page, 'descending');
  assert.deepEqual((await comparisonOf(page)).order, VALUES.slice().reverse());
  await page.close();
});

test('a typed order that is not the values is refused in words; an open comparison follows the tree', async () => {
  const page = await openWith('50,30,70');
  for (const {typed, words} of [
    {typed: '30 50', words: /70 is missing/},
    {typed: '30 50 70 70', words: /70 is not in the tree/},
    {typed: '30 50 90', words: /90 is not in the tree; 70 is missing/},
  ]) {
    await openComparison(page, {typed});
    const shown = await comparisonOf(page);
    assert.match(shown.words, words, typed);
    assert.equal(await page.$$eval('#compare .node', (nodes) => nodes.length), 0, `${typed}: nothing drawn`);
  }
  await page.click('[data-compare-order]', {clickCount: 3});
  await page.keyboard.type('30 -5 x');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /is not an order/.test(document.getElementById('status').textContent),
                             {polling: 10});
  // Open, in ascending order: a value typed in the terminal comes into the comparison too.
  await openComparison(page, 'ascending');
  await page.focus('.xterm-helper-textarea');
  await h.typeKeys(page, '10{Enter}');
  await h.settle(page);
  await page.waitForFunction(() => /The same 4 values/.test(document.querySelector('[data-compare-words]').textContent),
                             {polling: 10});
  await drawn(page);
  await assertEveryTurn(page, [10, 30, 50, 70], 'after 10 was typed');
  await page.close();
});

// A drawing's nodes by number, across from the first: where a drawing grown in place puts
// its nodes, and in which order they stand in its markup, depends on the steps it grew by.
const placed = (nodes) => {
  const sorted = [...nodes].sort((a, b) => a.node - b.node);
  return sorted.map((n) => ({...n, x: n.x - sorted[0].x}));
};

test('links: the comparison open is carried and opened, a shuffled one as it was', async () => {
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
  const copiedLink = async (page) => {
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
    await page.click('#session-link');
    await page.waitForFunction(() => /Copied a link/.test(document.getElementById('status').textContent),
                               {polling: 50});
    return page.evaluate(() => navigator.clipboard.readText());
  };
  try {
    const base = server.url + 'index.html#50,30,70,20,80';
    const page = await h.openPage(suite.browser, base);
    await h.settle(page);
    assert.equal(await copiedLink(page), base, 'no comparison open: none in the link');
    for (const {press, part} of [{press: 'descending', part: /&compare=descending$/},
                                 {press: 'shuffled', part: /&compare=shuffled%3A\d+$/},
                                 {press: {typed: '80 20 70 30 50'}, part: /&compare=80%2C20%2C70%2C30%2C50$/}]) {
      await openComparison(page, press);
      const link = await copiedLink(page);
      assert.match(link, part);
      const shown = await comparisonOf(page), drawing = await readDrawing(page, 'compare');
      const again = await h.openPage(suite.browser, link);
      await h.settle(again);
      await again.waitForFunction(() => !document.getElementById('compare-panel').hidden, {polling: 10});
      await drawn(again);
      assert.deepEqual(await comparisonOf(again), shown, `${link}: the comparison`);
      assert.deepEqual(placed((await readDrawing(again, 'compare')).nodes), placed(drawing.nodes),
                       `${link}: its drawing`);
      await assertEveryTurn(again, shown.order, link);
      assert.equal(await copiedLink(again), link, 'the link of the page it opened');
      await again.close();
    }
    await page.click('[data-compare-close]');
    assert.equal(await copiedLink(page), base, 'closed: none in the link');
    await page.close();
  } finally {
    await server.close();
  }
  // A link at a turn and with a comparison opens both; one with an order that is none says so.
  const both = await openWith('50,30,70,20&turn=2&compare=shuffled:7');
  assert.equal(await both.$eval('#drawing', (e) => e.dataset.turn), '2');
  const shuffled = (await comparisonOf(both)).order;
  assert.deepEqual(sorted(shuffled), [20, 30, 50, 70]);
  await assertEveryTurn(both, shuffled, 'shuffled:7');
  const seven = await openWith('70,20,50,30&compare=shuffled:7');
  assert.deepEqual((await comparisonOf(seven)).order, shuffled, 'the same seed, the same order');
  await seven.close();
  await both.close();
  const bad = await openWith('50,30&compare=sideways');
  assert.match(await bad.$eval('#status', (e) => e.textContent), /comparison \("sideways"\) is not an order/);
  assert.ok(await bad.$eval('#compare-panel', (e) => e.hidden));
  await bad.close();
});
