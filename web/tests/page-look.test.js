// The page's look for every reader, in headless Chromium: zoomed to 200 % and 400 % (a
// window of 640×360 and 320×256 CSS pixels) every control can be scrolled into view and
// the terminal keeps 8 rows; the path has a colour of its own and the focus rings 3:1, in
// the light and the dark scheme; the greeting's lines reached at a phone's width; the text
// size (A+, A−) of the terminal and the drawing, kept in the session link; printed lines
// that never wrap, and the path's words under the printed drawing; the notation's legend;
// a link made from the disk says that it opens there only.
//
//   node web/tests/page-look.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests("the page's look tests", buildDir);
const parts = suite.parts;
const pageUrl = 'file://' + parts.page;

async function drawn(page) {
  await h.settle(page);
  await page.waitForFunction(() => !document.getElementById('drawing').hasAttribute('data-pending'),
                             {polling: 10});
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function openDrawn(fragment = '', options = {}) {
  const page = await h.openPage(suite.browser, pageUrl + fragment, options);
  await drawn(page);
  return page;
}

// ---- Colours: WCAG's relative luminance and contrast ratio of computed colours ----------

const channels = (colour) => colour.match(/[\d.]+/g).slice(0, 3).map(Number);
function luminance(colour) {
  const [r, g, b] = channels(colour).map((c) => c / 255)
      .map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// ---- Zoom -----------------------------------------------------------------------------

// Every control and every part that says something, each scrolled into view: what is not
// within the window then, or is covered by something else, and whether the page itself
// scrolls sideways (the terminal alone may).
const unreachable = (page) => page.evaluate(() => {
  // Inside a closed <details>, but for its summary: not shown, though Chromium lays it out.
  const folded = (e) => {
    const details = e.closest('details:not([open])');
    return details !== null && !details.querySelector(':scope > summary').contains(e);
  };
  const problems = [];
  if (document.documentElement.scrollWidth > innerWidth + 0.5) {
    problems.push(`the page is ${document.documentElement.scrollWidth} px wide in ${innerWidth}`);
  }
  const wanted = Array.from(document.querySelectorAll(
      'button, summary, #status, #path-words, #drawing svg, .xterm-helper-textarea'))
      .filter((e) => e.getClientRects().length > 0 && !e.closest('.visually-hidden') &&
                     !e.closest('[hidden]') && !e.classList.contains('xterm-helper-textarea') &&
                     !folded(e))
      .concat([document.getElementById('terminal')]);
  for (const element of wanted) {
    const name = element.id ? '#' + element.id : element.dataset.action || element.dataset.key ||
                 element.dataset.textSize || element.dataset.scroll || element.textContent.trim();
    element.scrollIntoView({block: 'nearest', inline: 'nearest'});
    const box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) {
      problems.push(`${name}: not shown`);
    } else if (box.top < -0.5 || box.left < -0.5 || box.bottom > innerHeight + 0.5 || box.right > innerWidth + 0.5) {
      problems.push(`${name}: ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×` +
                    `${Math.round(box.height)} is not within ${innerWidth}×${innerHeight}`);
    } else {
      const at = document.elementFromPoint(box.left + box.width / 2, box.top + Math.min(box.height / 2, 8));
      if (!element.contains(at)) problems.push(`${name}: covered by ${at && (at.id || at.className || at.tagName)}`);
    }
  }
  const status = document.getElementById('status');
  if (status.scrollWidth > status.clientWidth + 1 || status.scrollHeight > status.clientHeight + 1) {
    problems.push(`the status "${status.textContent}" is cut`);
  }
  return problems;
});

const terminalRows = (page) => page.evaluate(() => {
  const screen = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
  const box = document.getElementById('terminal');
  return {rows: bstree.terminal.rows, screen: Math.round(screen.height), box: box.clientHeight};
});

for (const [width, height] of [[1280, 720], [640, 360], [320, 256]]) {
  test(`at ${width}×${height} every control is reached, and the terminal keeps 8 rows`, async () => {
    const page = await openDrawn('#50,30,70,40,-1', {width, height});
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'Typed the 5 lines of the link.');
    assert.deepEqual(await unreachable(page), []);
    await page.evaluate(() => document.querySelectorAll('details').forEach((d) => (d.open = true)));
    assert.deepEqual(await unreachable(page), [], 'with the legend and the orders unfolded');
    await page.evaluate(() => document.querySelectorAll('details').forEach((d) => (d.open = false)));
    const rows = await terminalRows(page);
    assert.ok(rows.rows >= 8, `${JSON.stringify(rows)}`);
    assert.ok(rows.screen <= rows.box, `the rows overflow the terminal: ${JSON.stringify(rows)}`);
    // The terminal is seen whole at once, as one reads what one types.
    assert.ok(await page.$eval('#terminal', (e) => e.getBoundingClientRect().height <= innerHeight));
    // A long word of the page's own on the status line is shown whole too.
    await h.typeKeys(page, '{Ctrl-D}');
    await page.waitForFunction(() => window.bstree.status !== null, {polling: 10});
    await h.settle(page);
    await page.click('#session-link');
    await page.waitForFunction(() => /link/.test(document.getElementById('status').textContent), {polling: 10});
    assert.deepEqual(await unreachable(page), [], 'with the link in the status line');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// ---- Colour ---------------------------------------------------------------------------

for (const scheme of ['light', 'dark']) {
  test(`the path has a colour of its own, and the focus rings 3:1 (${scheme})`, async () => {
    const page = await h.openPage(suite.browser, pageUrl);
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
    for (const line of ['50', '30', '70', '20']) await h.typeKeys(page, line + '{Enter}');
    await drawn(page);
    const colours = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const background = (element) => {
        for (let e = element; e; e = e.parentElement) {
          const colour = getComputedStyle(e).backgroundColor;
          if (!/rgba\(.*, 0\)$/.test(colour) && colour !== 'transparent') return colour;
        }
        return 'rgb(255, 255, 255)';
      };
      window.bstree.terminal.focus();
      const terminal = document.getElementById('terminal');
      const ring = {colour: style('#terminal').outlineColor, width: style('#terminal').outlineWidth,
                    inside: background(terminal), outside: background(terminal.parentElement)};
      document.querySelector('#tree-outline [tabindex="0"]').focus();
      const panel = document.getElementById('drawing-panel');
      const treeRing = {colour: style('#drawing-panel').outlineColor, width: style('#drawing-panel').outlineWidth,
                        inside: background(panel.querySelector('.bstree-drawing')), outside: background(document.body)};
      return {
        pathEdge: style('#drawing .edge.path').stroke, edge: style('#drawing .edge:not(.path)').stroke,
        pathShape: style('#drawing .node.path:not(.marked) .shape').stroke,
        shape: style('#drawing .node:not(.path) .shape').stroke,
        drawing: background(document.querySelector('#drawing svg')), ring, treeRing,
      };
    });
    const said = JSON.stringify(colours);
    assert.notEqual(colours.pathEdge, colours.edge, `the path's edges: ${said}`);
    assert.notEqual(colours.pathShape, colours.shape, `the path's nodes: ${said}`);
    for (const part of ['pathEdge', 'pathShape', 'edge', 'shape']) {
      assert.ok(contrast(colours[part], colours.drawing) >= 3,
                `${part} ${colours[part]} on ${colours.drawing}: ${contrast(colours[part], colours.drawing).toFixed(2)}`);
    }
    for (const ring of [colours.ring, colours.treeRing]) {
      assert.ok(parseFloat(ring.width) >= 2, `a ring of ${ring.width}`);
      for (const against of [ring.inside, ring.outside]) {
        assert.ok(contrast(ring.colour, against) >= 3,
                  `the ring ${ring.colour} on ${against}: ${contrast(ring.colour, against).toFixed(2)}`);
      }
    }
    await page.close();
  });
}

// ---- The greeting at a phone's width ----------------------------------------------------

test("at a phone's width every column of the greeting is reached, with a cue where lines go on", async () => {
  const page = await h.openPage(suite.browser, pageUrl, {width: 390, height: 844});
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await h.settle(page);
  const view = () => page.evaluate(() => {
    const box = document.getElementById('terminal');
    const cell = document.querySelector('#terminal .xterm-screen').getBoundingClientRect().width / bstree.terminal.cols;
    const cue = (side) => {
      const button = document.querySelector(`[data-scroll="${side}"]`);
      return button !== null && button.getClientRects().length > 0 && !button.hidden ? button.getBoundingClientRect() : null;
    };
    const right = cue('right'), left = cue('left');
    // The columns seen whole, not under a cue.
    const from = box.scrollLeft + (left ? left.width : 0), to = box.scrollLeft + box.clientWidth - (right ? right.width : 0);
    const line = bstree.terminal.buffer.active.getLine(2);
    return {first: Math.ceil(from / cell - 0.01), last: Math.floor(to / cell + 0.01) - 1, right: right !== null,
            left: left !== null, cols: bstree.terminal.cols, wrapped: line.isWrapped || bstree.terminal.buffer.active.getLine(3).isWrapped,
            text: line.translateToString(true), font: bstree.terminal.options.fontSize};
  });
  const seen = new Set();
  let now = await view();
  assert.equal(now.text.length, 77, now.text);
  assert.equal(now.wrapped, false);
  assert.ok(now.font >= 12, `a font of ${now.font} px`);
  assert.ok(now.right && !now.left, `a cue on the right only: ${JSON.stringify(now)}`);
  for (let tap = 0; tap < 20 && now.right; tap++) {
    for (let column = now.first; column <= now.last; column++) seen.add(column);
    await page.tap('[data-scroll="right"]');
    now = await view();
  }
  for (let column = now.first; column <= now.last; column++) seen.add(column);
  const missed = Array.from({length: 77}, (_, k) => k).filter((k) => !seen.has(k));
  assert.deepEqual(missed, [], 'columns of the greeting never seen');
  assert.ok(now.left && !now.right, `at the end, a cue on the left only: ${JSON.stringify(now)}`);
  // The taps leave the keys going to the program.
  assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  for (let tap = 0; tap < 20 && now.left; tap++) {
    await page.tap('[data-scroll="left"]');
    now = await view();
  }
  assert.ok(now.right && !now.left && now.first === 0, `back at the start: ${JSON.stringify(now)}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// ---- Text size ------------------------------------------------------------------------

// The terminal's font and cells, whether it fills its box, and the drawing's text: the
// heights of a node and of its value in the drawing's own units, and the size of its words.
const sizes = (page) => page.evaluate(() => {
  const terminal = bstree.terminal, box = document.getElementById('terminal');
  const screen = box.querySelector('.xterm-screen').getBoundingClientRect();
  const svg = document.querySelector('#drawing svg');
  const scale = svg.clientWidth / svg.viewBox.baseVal.width;
  const text = document.querySelector('#drawing .node text')?.getBoundingClientRect();
  const shape = document.querySelector('#drawing .node .shape')?.getBoundingClientRect();
  const style = getComputedStyle(box);
  const room = {width: box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
                height: box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)};
  let wrapped = 0, longest = 0;
  for (let i = 0; i < terminal.buffer.active.length; i++) {
    const line = terminal.buffer.active.getLine(i);
    wrapped += line.isWrapped;
    longest = Math.max(longest, line.translateToString(true).length);
  }
  return {font: terminal.options.fontSize, cols: terminal.cols, rows: terminal.rows,
          cell: {width: screen.width / terminal.cols, height: screen.height / terminal.rows}, room, wrapped, longest,
          value: text ? text.height / scale : null, node: shape ? shape.height / scale : null,
          words: parseFloat(getComputedStyle(document.getElementById('path-words')).fontSize),
          larger: document.querySelector('[data-text-size="larger"]').getAttribute('aria-disabled') === 'true',
          smaller: document.querySelector('[data-text-size="smaller"]').getAttribute('aria-disabled') === 'true'};
});

// The terminal fills its box with whole cells: no row or column fewer than fit (more
// columns only for its longest line, which never wraps), none more; xterm.js keeps 14
// pixels for its scroll bar.
function assertFitted(s, when) {
  const said = `${when}: ${JSON.stringify(s)}`;
  assert.ok(s.rows * s.cell.height <= s.room.height + 0.5, `rows beyond the box, ${said}`);
  assert.ok((s.rows + 2) * s.cell.height > s.room.height, `rows left empty, ${said}`);
  assert.ok(s.cols >= s.longest && s.longest >= 77 && s.wrapped === 0, `a line wraps, ${said}`);
  if (s.cols > s.longest) {
    assert.ok(s.cols * s.cell.width <= s.room.width + 0.5 && (s.cols + 1) * s.cell.width > s.room.width - 14,
              `columns do not fit, ${said}`);
  }
}

async function pressSize(page, which) {
  const before = await page.evaluate(() => bstree.terminal.options.fontSize);
  await page.click(`[data-text-size="${which}"]`);
  await page.waitForFunction((before) => bstree.terminal.options.fontSize !== before, {polling: 10}, before);
  await drawn(page);
  return sizes(page);
}

test('A+ and A− size the terminal and the drawing, step by step to their ends', async () => {
  const page = await openDrawn('#50,30,70');
  const start = await sizes(page);
  assert.equal(start.font, 14);
  assertFitted(start, 'at the start');
  const larger = await pressSize(page, 'larger');
  assert.equal(larger.font, 16);
  assertFitted(larger, 'after A+');
  assert.ok(larger.rows < start.rows, 'the terminal has as many rows');
  assert.ok(Math.abs(larger.node / start.node - 16 / 14) < 0.01, `the drawing's nodes: ${larger.node} after ${start.node}`);
  assert.ok(Math.abs(larger.value / start.value - 16 / 14) < 0.08, `the drawing's values: ${larger.value} after ${start.value}`);
  assert.ok(Math.abs(larger.words / start.words - 16 / 14) < 0.03, `the path's words: ${larger.words} after ${start.words}`);
  // To the largest and the smallest, and no further: the button that would go on is off.
  const seen = [14, 16];
  let now = larger;
  while (!now.larger) seen.push((now = await pressSize(page, 'larger')).font);
  assertFitted(now, 'at the largest');
  while (!now.smaller) seen.push((now = await pressSize(page, 'smaller')).font);
  assertFitted(now, 'at the smallest');
  assert.deepEqual(seen, [14, 16, 18, 20, 24, 28, 24, 20, 18, 16, 14, 12, 10]);
  assert.ok(Math.abs(now.node / start.node - 10 / 14) < 0.01, `the drawing's nodes at 10: ${now.node}`);
  assert.ok(Math.abs(now.value / start.value - 10 / 14) < 0.08, `the drawing's values at 10: ${now.value}`);
  // Typing goes on in the terminal after a click on a button.
  assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the text size is kept in the session link, and a link gives it', async () => {
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
  const copied = async (page) => {
    await page.click('#session-link');
    await page.waitForFunction(() => /Copied a link/.test(document.getElementById('status').textContent), {polling: 10});
    const link = await page.evaluate(() => navigator.clipboard.readText());
    await page.evaluate(() => bstree.terminal.focus());  // the button took the focus
    return link;
  };
  try {
    const page = await h.openPage(suite.browser, server.url + 'index.html?keep-output');
    assert.equal(await copied(page), server.url + 'index.html?keep-output', 'no lines, the size as it starts');
    await pressSize(page, 'larger');
    await pressSize(page, 'larger');
    for (const line of ['50', '3&0', '-1']) await h.typeKeys(page, line + '{Enter}');
    await drawn(page);
    const link = await copied(page);
    assert.equal(link, server.url + 'index.html?keep-output#50,3%260,-1&size=18');
    const again = await h.openPage(suite.browser, link);
    await drawn(again);
    assert.equal((await h.pageOutcome(again)).output.toString('latin1'),
                 (await h.pageOutcome(page)).output.toString('latin1'));
    const s = await sizes(again);
    assert.equal(s.font, 18);
    assertFitted(s, 'opened at 18');
    assert.equal(await copied(again), link);
    await again.close();
    await page.close();
  } finally {
    await server.close();
  }
  // Sizes in links, and the lines before them: a size the control does not have is ignored.
  const links = [
    ['#50,30&size=18', 2, 18], ['#&size=24', 0, 24], ['#50&size=15', 1, 14], ['#50&size=abc', 1, 14],
    ['#50&size=10', 1, 10], ['#50&size=28', 1, 28], ['#50&size=30', 1, 14], ['#50&size=9', 1, 14],
    ['#50&size=018', 1, 14], ['#50,30&other=1&size=12', 2, 12], ['#50,30&other=1', 2, 14],
  ];
  for (const [fragment, lines, font] of links) {
    const page = await h.openPage(suite.browser, pageUrl + fragment);
    await h.settle(page);
    const status = await page.$eval('#status', (e) => e.textContent);
    const expected = lines === 0 ? 'Running.' : `Typed the ${lines} line${lines === 1 ? '' : 's'} of the link.`;
    assert.equal(status, expected, fragment);
    assert.equal(await page.evaluate(() => bstree.terminal.options.fontSize), font, fragment);
    await page.close();
  }
});

// ---- Paper ----------------------------------------------------------------------------

// The printed text's lines, each measured where it is laid out: the lines laid out on
// more than one line of the sheet, those beyond its right edge, and each reply's font.
const printedLines = (page) => page.evaluate(() => {
  const sheet = document.getElementById('sheet').getBoundingClientRect();
  const range = document.createRange();
  const wrapped = [], beyond = [], fonts = [];
  const walker = document.createTreeWalker(document.querySelector('#sheet pre'), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    fonts.push([node.data.split('\n').reduce((most, line) => Math.max(most, line.length), 0),
                parseFloat(getComputedStyle(node.parentElement).fontSize)]);
    let at = 0;
    for (const line of node.data.split('\n')) {
      if (line.trim() !== '') {
        range.setStart(node, at);
        range.setEnd(node, at + line.length);
        const rects = Array.from(range.getClientRects()).filter((r) => r.width > 0);
        const tops = new Set(rects.map((r) => Math.round(r.top)));
        if (tops.size > 1) wrapped.push(line.trim().slice(0, 20));
        if (rects.some((r) => r.right > sheet.right + 0.5)) beyond.push(line.trim().slice(0, 20));
      }
      at += line.length + 1;
    }
  }
  return {wrapped, beyond, fonts};
});

test('printed lines never wrap, and the printed drawing has the path in words under it', async () => {
  const values = Array.from({length: 31}, (_, k) => k);
  const page = await openDrawn('#' + values.join(',') + ',-1,17');
  const words = await page.$eval('#path-words', (e) => e.textContent);
  assert.match(words, /^17 > 0: right; .*; 17 = 17: left; inserted as the left child of 17$/);
  // A4 upright, less 1 cm a side, and a US letter on its side, at 96 pixels to the inch.
  for (const width of [718, 980]) {
    await page.setViewport({width, height: 1000});
    await page.emulateMediaType('print');
    await page.waitForFunction(() => document.querySelector('#sheet pre'), {polling: 10});
    const lines = await printedLines(page);
    assert.deepEqual(lines.wrapped, [], `${width} px: lines wrapped`);
    assert.deepEqual(lines.beyond, [], `${width} px: lines beyond the edge`);
    // Replies that fit at 9 pt keep it; only wider ones are smaller.
    const narrow = lines.fonts.filter(([columns]) => columns <= 80);
    assert.ok(narrow.length > 5 && narrow.every(([, font]) => font === 12), `${width}: ${JSON.stringify(lines.fonts)}`);
    assert.ok(lines.fonts.some(([columns, font]) => columns > 300 && font < 12), `${width}: ${JSON.stringify(lines.fonts)}`);
    const caption = await page.evaluate(() => {
      const svg = document.querySelector('#sheet svg'), caption = document.querySelector('#sheet figcaption');
      return caption && {text: caption.textContent, below: caption.getBoundingClientRect().top >= svg.getBoundingClientRect().bottom - 0.5,
                         page: getComputedStyle(svg).breakBefore};
    });
    assert.deepEqual(caption, {text: words, below: true, page: 'page'}, `${width}`);
    await page.emulateMediaType(null);
    await page.waitForFunction(() => !document.querySelector('#sheet pre'), {polling: 10});
  }
  // A PDF as Chromium prints it, A4: made without an error.
  const pdf = await page.pdf({format: 'A4', margin: {top: '1cm', bottom: '1cm', left: '1cm', right: '1cm'}});
  assert.ok(pdf.length > 1000);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// ---- The notation's legend --------------------------------------------------------------

// The README's table of prefixes and markers, as pairs of a character and its meaning.
function readmeNotation() {
  const readme = fs.readFileSync(path.join(import.meta.dirname, '..', '..', 'README.md'), 'utf8');
  const table = readme.slice(readme.indexOf('| prefix')).split('\n\n')[0].split('\n').slice(2);
  const code = (cell) => cell.trim().replace(/^(`+) ?(.+?) ?\1$/, '$2');
  const prefixes = [], markers = [];
  for (const row of table) {
    const cells = row.split('|').slice(1, -1);
    if (cells[0].trim()) prefixes.push([code(cells[0]), cells[1].trim()]);
    if (cells[3].trim()) markers.push([code(cells[3]), cells[4].trim()]);
  }
  return {prefixes, markers};
}

test("the page has the diagram's notation, closed until asked for", async () => {
  const expected = readmeNotation();
  assert.equal(expected.prefixes.length, 3);
  assert.equal(expected.markers.length, 4);
  const page = await h.openPage(suite.browser, pageUrl);
  const closed = await page.evaluate(() => {
    const details = document.querySelector('details.notation');
    return details && {open: details.open, summary: details.querySelector('summary').textContent,
                       height: details.getBoundingClientRect().height};
  });
  assert.ok(closed && !closed.open && closed.height < 40, JSON.stringify(closed));
  await page.click('details.notation summary');
  const legend = await page.evaluate(() => Array.from(document.querySelectorAll('details.notation table'), (table) =>
    Array.from(table.querySelectorAll('tbody tr'), (row) => Array.from(row.cells, (cell) => cell.textContent.trim()))));
  assert.deepEqual(legend, [expected.prefixes, expected.markers]);
  // The keys go on to the program after the legend was opened with the mouse.
  await h.typeKeys(page, '5{Enter}');
  await h.settle(page);
  assert.match((await h.pageOutcome(page)).output.toString(), /Enter an integer value: 5, \n/);
  await page.close();
});

// ---- A link made from the disk -----------------------------------------------------------

test('a link made from a page opened from the disk says it opens only there', async () => {
  const cases = [['file', pageUrl], ['http', null]];
  const server = await h.serveWithClipboard(suite.browser, path.dirname(parts.page));
  try {
    for (const [kind, url] of cases) {
      const page = await h.openPage(suite.browser, url || server.url + 'index.html');
      await h.typeKeys(page, '50{Enter}');
      await h.settle(page);
      await page.click('#session-link');
      await page.waitForFunction(() => /link/.test(document.getElementById('status').textContent), {polling: 10});
      const status = await page.$eval('#status', (e) => e.textContent);
      const word = /opens only on this computer/.test(status);
      assert.equal(word, kind === 'file', `${kind}: ${status}`);
      await page.close();
    }
  } finally {
    await server.close();
  }
});
