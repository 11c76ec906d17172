// The page served over http with the least Content-Security-Policy it works under
// (docs/page.md), in headless Chromium: the program runs, the terminal and the drawing look
// as they should, a selection shows, the three Save buttons give their files, and the
// browser reports no violation of the policy. Also the same policy without 'unsafe-inline'
// for styles, under which xterm.js's styles must be blocked: once they are not, the policy
// can drop it.
//
//   node web/tests/page-csp.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium, python3 or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests("the page's tests under a Content-Security-Policy", buildDir);
const parts = suite.parts;

const POLICY = ["default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'",
                "style-src 'self' 'unsafe-inline'", "img-src 'self' blob:"].join('; ');
// Inline styles blocked; each report then carries the first 40 characters of what was.
const NO_INLINE_STYLES = POLICY.replace("'unsafe-inline'", "'report-sample'");

// The page served with `policy`, every violation the browser reports kept from before its
// scripts run, and every console error.
async function openUnder(t, policy) {
  const server = await h.serve(path.dirname(parts.page), {headers: {'Content-Security-Policy': policy}});
  t.after(() => server.close());
  const consoleErrors = [];
  const page = await h.openPage(suite.browser, server.url + '?keep-output', {beforeLoad: async (page) => {
    page.on('console', (message) => message.type() === 'error' && consoleErrors.push(message.text()));
    await page.evaluateOnNewDocument(() => {
      window.policyViolations = [];
      document.addEventListener('securitypolicyviolation', (event) => window.policyViolations.push(
        {directive: event.effectiveDirective, blocked: event.blockedURI, sample: event.sample}));
    });
  }});
  t.after(() => page.close());
  page.consoleErrors = consoleErrors;
  return page;
}

const violations = (page) => page.evaluate(() => window.policyViolations);

// Types one line, waits for the program to read again; returns the keys the page took.
async function typeLine(page, line) {
  await h.typeKeys(page, line + '{Enter}');
  await h.settle(page);
  return {keys: await h.takeTypedKeys(page)};
}

// How the terminal shows its text: the font of its rows, and every character of every row
// that does not start where its cell does (every row's cells as wide as the longest row's
// are on average, and starting where its do), as [row, column, text].
function terminalLook() {
  const rows = document.querySelector('.xterm-rows');
  const range = document.createRange();
  const starts = Array.from(rows.children, (row) => {
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    const xs = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let k = 0; k < node.length; k++) {
        range.setStart(node, k);
        range.setEnd(node, k + 1);
        xs.push(range.getBoundingClientRect().left);
      }
    }
    return {text: row.textContent, xs};
  });
  const longest = starts.reduce((a, b) => (b.xs.length > a.xs.length ? b : a));
  const [left, cell] = [longest.xs[0], (longest.xs.at(-1) - longest.xs[0]) / (longest.xs.length - 1)];
  const misplaced = [];
  starts.forEach(({text, xs}, row) => xs.forEach((x, column) => {
    if (Math.abs(x - (left + column * cell)) > 0.5) misplaced.push([row, column, text]);
  }));
  return {font: getComputedStyle(rows).fontFamily, wanted: bstree.terminal.options.fontFamily, cell,
          indented: starts.filter(({text}) => /^ +\S/.test(text)).length, misplaced: misplaced.slice(0, 3)};
}

// Each node's value as the drawing shows it: its text's size and fill.
function nodeTexts() {
  return Array.from(document.querySelectorAll('#drawing .node text'), (text) => {
    const box = text.getBBox();
    return {value: text.textContent, width: box.width, height: box.height, fill: getComputedStyle(text).fill};
  });
}

// Drags the pointer over the terminal's first two rows.
async function selectTopRows(page) {
  const box = await page.$eval('.xterm-screen', (screen) => screen.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + 2, box.y + 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + 30, {steps: 4});
  await page.mouse.up();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Whether the selected cells are shown so: a cell of the first two rows, not the cursor, with
// a background.
function selectionShown() {
  const rows = Array.from(document.querySelector('.xterm-rows').children).slice(0, 2);
  const cells = rows.flatMap((row) => Array.from(row.querySelectorAll('span:not(.xterm-cursor)')));
  return bstree.terminal.hasSelection()
    && cells.some((cell) => getComputedStyle(cell).backgroundColor !== 'rgba(0, 0, 0, 0)');
}

test('under the least policy the page works fully, and nothing is blocked', async (t) => {
  // The drawing's look where no policy applies, from the disk.
  const plain = await h.openPage(suite.browser, 'file://' + parts.page);
  t.after(() => plain.close());
  await typeLine(plain, '50');
  const [plainFill] = (await plain.evaluate(nodeTexts)).map((text) => text.fill);

  const page = await openUnder(t, POLICY);
  const steps = [];
  for (const line of ['50', '30', '70', '-1']) steps.push(await typeLine(page, line));

  const size = await page.evaluate(() => ({cols: bstree.terminal.cols, rows: bstree.terminal.rows}));
  const native = h.nativeSession(parts, size, steps);
  const outcome = await h.pageOutcome(page);
  assert.equal(outcome.output.toString('latin1'), native.output.toString('latin1'), 'standard output');
  assert.equal(outcome.status, null, 'the program runs on');

  const look = await page.evaluate(terminalLook);
  assert.equal(look.font, look.wanted, "the terminal's rows are in the page's font");
  assert.ok(look.cell > 0 && look.indented > 0, `a cell ${look.cell} px wide, ${look.indented} rows indented`);
  assert.deepEqual(look.misplaced, [], "every character in its cell, the diagram's indentation kept");

  const texts = await page.evaluate(nodeTexts);
  assert.deepEqual(texts.map((text) => text.value).sort(), ['30', '50', '70']);
  for (const text of texts) {
    assert.ok(text.width > 0 && text.height > 0, `node ${text.value} has a size: ${JSON.stringify(text)}`);
    assert.equal(text.fill, plainFill, `node ${text.value} is in the stylesheet's colour`);
  }

  await selectTopRows(page);
  assert.equal(await page.evaluate(selectionShown), true, 'the selection is shown');

  const files = await h.downloads(suite.browser);
  t.after(files.remove);

  const svg = await files.saved(page, '#drawing button[data-action="save-svg"]', 'bstree.svg');
  assert.ok(svg, 'Save SVG gives bstree.svg');
  const inSvg = await page.evaluate((text) => {
    const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
    return {values: Array.from(parsed.querySelectorAll('.node'), (node) => node.dataset.value),
            marked: Array.from(parsed.querySelectorAll('.node.marked'), (node) => node.dataset.value)};
  }, svg.toString('utf8'));
  assert.deepEqual(inSvg, {values: ['30', '50', '70'], marked: ['30']});

  const png = await files.saved(page, '#drawing button[data-action="save-png"]', 'bstree.png');
  assert.ok(png, 'Save PNG gives bstree.png');
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG');

  const text = await files.saved(page, '#save-session', 'bstree.txt');
  assert.ok(text, 'Save session gives bstree.txt');
  const shown = native.screen.toString('latin1').replace(/\r/g, '').split('\n');
  while (shown[shown.length - 1] === '') shown.pop();
  assert.equal(text.toString('latin1'), shown.join('\n') + '\n', 'the session saved as the terminal shows it');

  assert.deepEqual(await violations(page), [], 'violations of the policy');
  assert.deepEqual(page.consoleErrors, [], 'console errors');
  assert.deepEqual(page.errors, [], 'page errors');
});

test("without 'unsafe-inline' for styles, xterm.js's styles are blocked", async (t) => {
  const page = await openUnder(t, NO_INLINE_STYLES);
  await typeLine(page, '50');
  await selectTopRows(page);
  const seen = await violations(page);
  const stale = "xterm.js may no longer need it: drop 'unsafe-inline' from the policy (here and in docs/page.md)";

  assert.deepEqual(seen.filter((v) => !/^style-src-(elem|attr)$/.test(v.directive)), [],
                   'nothing but inline styles is blocked');
  // Its <style> elements: the terminal's colours, font and cell sizes.
  const elements = seen.filter((v) => v.directive === 'style-src-elem');
  assert.ok(elements.some((v) => v.sample.startsWith('.xterm')), `no <style> of xterm.js blocked; ${stale}`);
  assert.deepEqual(elements.filter((v) => v.sample !== '' && !v.sample.startsWith('.xterm')), [],
                   'only xterm.js adds <style> elements');
  // Its style attributes: the colours of the selected cells.
  assert.ok(seen.some((v) => v.directive === 'style-src-attr' && v.sample.startsWith('background-color:')),
            `no style attribute of xterm.js blocked; ${stale}`);

  // What that does to the terminal: the rows not in its font, the selection not shown.
  const look = await page.evaluate(terminalLook);
  assert.notEqual(look.font, look.wanted);
  assert.equal(await page.evaluate(selectionShown), false);
});
