#!/usr/bin/env node
// Makes the pictures of docs/teaching.md from the built page, in headless Chromium, each
// the page as a person leaves it after the keys and clicks of that part of the lesson.
//
//   node web/tests/pictures.js BUILD_DIR [OUT_DIR]   # OUT_DIR: docs/ unless given
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const outDir = path.resolve(process.argv[3] || path.join(import.meta.dirname, '..', '..', 'docs'));
const parts = h.findParts(buildDir);
if (parts.missing) {
  console.log(`pictures: ${parts.missing}`);
  process.exit(1);
}
const pageUrl = 'file://' + parts.page;
const LESSON = '#50,30,70,20,40,60,80';

const frames = (page) => page.evaluate(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));

async function drawn(page) {
  await h.settle(page);
  await page.waitForFunction(() => ['drawing', 'compare'].every((id) => {
    const element = document.getElementById(id);
    return !element || !element.hasAttribute('data-pending');
  }));
  await frames(page);
}

async function picture(page, name) {
  await drawn(page);
  await page.screenshot({path: path.join(outDir, name)});
  console.log(path.join(outDir, name));
}

const LESSONS = [
  // Build order against shape: the same seven values in ascending order beside them (on
  // a taller window, as the two drawings share the height).
  ['teaching-orders.png', LESSON, {height: 960}, async (page) => {
    await page.click('#compare-orders summary');
    await page.click('[data-compare="ascending"]');
    await page.waitForFunction(() => !document.getElementById('compare-panel').hidden);
  }],
  // The tree as it grew: turn 3 of 7, its lines marked in the terminal.
  ['teaching-turns.png', LESSON, {}, async (page) => {
    await page.focus('#timeline');
    for (const key of ['Home', 'ArrowRight', 'ArrowRight', 'ArrowRight']) await page.keyboard.press(key);
  }],
  // The minimum's path: -1 asked for, the walk along left children drawn and said.
  ['teaching-minimum.png', LESSON + ',-1', {}, async () => {}],
  // A mistake undone: 800 typed for 80, then Ctrl-Z.
  ['teaching-undo.png', '#50,30,70,20,40,60,800', {}, async (page) => {
    await h.typeKeys(page, '{Ctrl-Z}');
    await drawn(page);
    await h.typeKeys(page, '80{Enter}');
  }],
];

const browser = await h.launch(parts);
try {
  for (const [name, fragment, size, act] of LESSONS) {
    const page = await h.openPage(browser, pageUrl + fragment, {width: 1280, height: 720, ...size});
    await drawn(page);
    await act(page);
    await picture(page, name);
    await page.close();
  }
} finally {
  await browser.close();
}
