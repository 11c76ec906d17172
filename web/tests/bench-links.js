#!/usr/bin/env node
// The links' cost, in headless Chromium: the time from Enter to the drawing of a 3,000-value
// tree made, with its links, and the longest task while the mouse sweeps over the drawing's
// nodes and the terminal's lines. (The page cannot be opened without its links, which the
// time would be set beside.)
//
//   node web/tests/bench-links.js BUILD_DIR
import os from 'node:os';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const parts = h.findParts(buildDir);
if (parts.missing) {
  console.log(`bench-links: ${parts.missing}`);
  process.exit(1);
}

// Before the page's scripts: the longest task (Long Tasks API, over 50 ms; 0 if none), and
// the time from an Enter pressed to the task after the drawing's `bstree-draw` (heard first,
// in the capture phase), in which the drawing and its listeners (the links) are done.
function watch() {
  window.benchWatch = {longestTask: 0, enterAt: 0, drawn: null};
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') window.benchWatch.enterAt = performance.now();
  }, true);
  window.addEventListener('bstree-draw', () => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { window.benchWatch.drawn = performance.now() - window.benchWatch.enterAt; };
    channel.port2.postMessage(0);
  }, true);
  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) {
      window.benchWatch.longestTask = Math.max(window.benchWatch.longestTask, task.duration);
    }
  }).observe({entryTypes: ['longtask']});
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The drawing's own figures after each of a few insertions into a tree of `count` values.
async function drawings(browser, url, values) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 800});
  await page.evaluateOnNewDocument(watch);
  await page.goto(url);
  await h.settle(page);
  await h.paste(page, values.join('\n') + '\n');
  await h.settle(page);
  const times = [];
  for (let i = 0; i < 7; i++) {
    await page.evaluate(() => { window.benchWatch.drawn = null; });
    await h.typeKeys(page, `${90000 + i}{Enter}`);
    await h.settle(page);
    await page.waitForFunction(() => window.benchWatch.drawn !== null, {polling: 10});
    times.push(await page.evaluate(() => window.benchWatch.drawn));
  }
  await page.evaluate(() => { window.benchWatch.longestTask = 0; });
  const svg = await page.$eval('#drawing svg', (e) => e.getBoundingClientRect().toJSON());
  const term = await page.$eval('#terminal .xterm-screen', (e) => e.getBoundingClientRect().toJSON());
  for (let k = 0; k <= 100; k++) {
    await page.mouse.move(svg.x + svg.width * k / 100, svg.y + svg.height * ((k * 7) % 100) / 100);
  }
  for (let round = 0; round < 3; round++) {
    await h.typeKeys(page, `${95000 + round}{Enter}`);  // a new diagram: found anew
    for (let k = 0; k <= 60; k++) {
      await page.mouse.move(term.x + term.width / 3, term.y + term.height * k / 60);
    }
    await h.settle(page);
    await page.evaluate(() => window.bstree.terminal.scrollLines(-40));
  }
  const task = await page.evaluate(() => window.benchWatch.longestTask);
  await page.close();
  return {time: median(times), task};
}

async function main() {
  const browser = await h.launch(parts);
  try {
    const values = h.numbers(3000, 100000, 99);
    // Half a scrollback's worth, so that the newest diagram stays whole in the terminal.
    const small = h.numbers(1000, 100000, 7);
    const withLinks = await drawings(browser, 'file://' + parts.page, values);
    const linkedSmall = await drawings(browser, 'file://' + parts.page, small);
    console.log(`The links in headless Chromium (${parts.chromium}), ${os.cpus().length} cores\n`);
    console.log(`an insertion into 3,000 values, from Enter to the drawing made (median of 7): ` +
                `${withLinks.time.toFixed(1)} ms`);
    console.log(`longest task while hovering, 3,000 values: ${withLinks.task.toFixed(0)} ms; 1,000 values ` +
                `(diagram linked): ${linkedSmall.task.toFixed(0)} ms; goal <= 50 ms (0: no task over 50 ms)`);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.log(error.stack || error);
  process.exit(1);
});
