// The page on a phone and a tablet, each upright and on its side, under Chromium's device
// emulation (touch, three device pixels to a CSS pixel), and on a desktop: the diagram's
// lines never wrap (the terminal scrolls sideways instead), the drawing and the on-screen
// keys are in view after each insertion, typed with a soft keyboard's events. With
// BSTREE_SCREENSHOTS=DIR, docs/phone.png and docs/tablet.png are written there.
//
//   node web/tests/page-phones.test.js BUILD_DIR
//
// Exits 77 (skipped) with one line where Chromium, python3 or the built page is missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const suite = h.browserTests("the page's phone and tablet tests", buildDir);
const pageUrl = 'file://' + suite.parts.page;

const DEVICES = [
  { name: 'phone', width: 390, height: 844, touch: true },
  { name: 'tablet', width: 768, height: 1024, touch: true },
  { name: 'desktop', width: 1280, height: 800, touch: false },
];
const sorted = Array.from({ length: 30 }, (_, i) => i + 1);  // a diagram 30 levels deep

// Lines of the terminal that wrapped, and the longest line, in columns.
const terminalLines = (page) => page.evaluate(() => {
  const buffer = bstree.terminal.buffer.active;
  let wrapped = 0, longest = 0;
  for (let i = 0; i < buffer.length; i++) {
    const line = buffer.getLine(i);
    if (line.isWrapped) wrapped++;
    longest = Math.max(longest, line.translateToString(true).length);
  }
  return { wrapped, longest, cols: bstree.terminal.cols };
});

// Each element is within the window, whole, and not hidden behind another.
const allInView = (page, selectors) => page.evaluate((selectors) => selectors.map((selector) => {
  const element = document.querySelector(selector);
  const box = element && element.getBoundingClientRect();
  if (!box || box.width === 0) return `${selector}: not shown`;
  if (box.top < 0 || box.left < 0 || box.bottom > innerHeight + 0.5 || box.right > innerWidth + 0.5) {
    return `${selector}: out of view (${JSON.stringify(box.toJSON())} in ${innerWidth}x${innerHeight})`;
  }
  const atCentre = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return element.contains(atCentre) ? null : `${selector}: covered by ${atCentre && atCentre.tagName}`;
}).filter(Boolean), selectors);

// A number typed as a soft keyboard sends it: its text, then Enter as a line break.
async function softLine(page, text) {
  await page.keyboard.sendCharacter(text);
  await page.evaluate(() => document.querySelector('.xterm-helper-textarea').dispatchEvent(
    new InputEvent('beforeinput', { inputType: 'insertLineBreak', bubbles: true, cancelable: true })));
  await h.settle(page);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

for (const device of DEVICES) {
  for (const turned of device.touch ? [false, true] : [false]) {
    const [width, height] = turned ? [device.height, device.width] : [device.width, device.height];
    const name = `${device.name} ${width}x${height}`;
    test(`${name}: no diagram line wraps, the drawing and the keys stay in view`, async (t) => {
      const page = await h.openPage(suite.browser, pageUrl, { width, height });
      t.after(() => page.close());
      if (device.touch) {
        await page.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
          isLandscape: turned });
        await h.settle(page);
      }
      const wanted = ['#drawing', '#drawing .node.marked', '[data-key="ctrl-d"]', '[data-key="ctrl-c"]'];
      for (const value of sorted.slice(0, 3)) await softLine(page, String(value));
      assert.deepEqual(await allInView(page, wanted), [], 'after three insertions');
      await h.paste(page, sorted.slice(3, -1).join('\n') + '\n');
      await h.settle(page);
      await softLine(page, String(sorted[sorted.length - 1]));
      const lines = await terminalLines(page);
      assert.equal(lines.wrapped, 0, `wrapped lines in ${JSON.stringify(lines)}`);
      assert.ok(lines.longest > 290, `the deepest diagram line is there: ${JSON.stringify(lines)}`);
      assert.ok(await page.$eval('#terminal', (e) => e.scrollWidth > e.clientWidth), 'it scrolls sideways');
      assert.deepEqual(await allInView(page, wanted), [], 'after thirty insertions');
      const shots = process.env.BSTREE_SCREENSHOTS;
      if (shots && device.touch && !turned) {
        await page.setViewport({ width, height, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
        await h.settle(page);
        await page.screenshot({ path: path.join(shots, `${device.name}.png`) });
      }
    });
  }
}

// The terminal widens to the longest line it shows, and no more. Typed a line at a time,
// the echo of Enter ends the prompt's line and the answer starts a line of its own; pasted,
// the echo comes first and each prompt shares a line with its answer, as at a terminal.
const balanced = (low, high) => low > high ? [] :
  [(low + high) >> 1, ...balanced(low, ((low + high) >> 1) - 1), ...balanced(((low + high) >> 1) + 1, high)];
const shallow = balanced(100, 130);  // a listing of 155 columns, a diagram of 55
const WIDENINGS = [
  { name: 'typed a line at a time, one rejected', steps: ['x', ...shallow].map((line) => ({ keys: line + '{Enter}' })) },
  { name: 'pasted at once', steps: [{ paste: ['x', ...shallow].join('\n') + '\n' }] },
];
for (const { name, steps } of WIDENINGS) {
  test(`the terminal widens to its longest line, ${name}`, async (t) => {
    const page = await h.openPage(suite.browser, pageUrl, { width: 1280, height: 800 });
    t.after(() => page.close());
    const fitted = await page.evaluate(() => bstree.terminal.cols);
    for (const step of steps) {
      if (step.paste) await h.paste(page, step.paste);
      else await h.typeKeys(page, step.keys);
      await h.settle(page);
    }
    const lines = await terminalLines(page);
    assert.ok(lines.longest > fitted, `no line is wider than the window: ${JSON.stringify(lines)}`);
    assert.equal(lines.wrapped, 0, `wrapped lines in ${JSON.stringify(lines)}`);
    assert.equal(lines.cols, lines.longest, `columns beyond the longest line: ${JSON.stringify(lines)}`);
  });
}
