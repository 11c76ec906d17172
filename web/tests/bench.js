#!/usr/bin/env node
// The page's benchmark, in headless Chromium: `make bench-web`. Prints a table of what a
// user waits for, each figure beside its goal.
//
//   node web/tests/bench.js BUILD_DIR

'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness');

const buildDir = path.resolve(process.argv[2] || 'build');
const parts = h.findParts(buildDir);
if (parts.missing) {
  console.log(`bench-web: ${parts.missing}`);
  process.exit(1);
}
const pageUrl = 'file://' + parts.page;

// Installed in the page before its own scripts: when the first prompt shows (in the
// terminal's rows), and with `stalls` the longest time the page's main thread did not get
// to run: the longest task over 50 ms (the Long Tasks API; 0 if none), and the longest
// delay of a 5 ms timer (rendering included). The time to the first prompt is measured
// without the latter, which slow the load.
function watch(stalls) {
  window.benchWatch = { firstPrompt: null, longestStall: 0, longestTask: 0 };
  new MutationObserver((changes, observer) => {
    const rows = document.querySelector('.xterm-rows');
    if (rows && rows.textContent.includes('Enter an integer value:')) {
      window.benchWatch.firstPrompt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
  if (!stalls) return;
  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) {
      window.benchWatch.longestTask = Math.max(window.benchWatch.longestTask, task.duration);
    }
  }).observe({ entryTypes: ['longtask'] });
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.benchWatch.longestStall = Math.max(window.benchWatch.longestStall, now - last - 5);
    last = now;
  }, 5);
}

function numbers(count, limit, seed) {
  const list = [];
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    list.push(seed % limit);
  }
  return list;
}
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Times, in the page, from the last key (or the paste) to the moment the program waits
// for input again with the terminal holding all it wrote (drawn at the next frame).
async function hook(page) {
  await page.evaluate(() => {
    const bstree = window.bstree;
    let reading = bstree.reading;
    Object.defineProperty(bstree, 'reading', {
      get: () => reading,
      set: (value) => {
        reading = value;
        if (value) window.benchWatch.readAt = performance.now();
      },
    });
    document.addEventListener('keydown', () => { window.benchWatch.keyAt = performance.now(); }, true);
  });
}

async function timed(page, act) {
  await page.evaluate(() => {
    window.benchWatch.longestStall = 0;
    window.benchWatch.longestTask = 0;
    window.benchWatch.readAt = null;
  });
  await act();
  await page.waitForFunction(() => window.benchWatch.readAt !== null && window.bstree.reading,
    { timeout: 600000, polling: 50 });
  return page.evaluate(() => window.benchWatch.readAt - window.benchWatch.keyAt);
}

async function paste(page, text) {
  await page.evaluate((text) => {
    window.benchWatch.keyAt = performance.now();
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.querySelector('.xterm-helper-textarea')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

// The resident memory of the renderer that holds the page: the largest renderer's.
function tabMemory(browser) {
  let largest = 0;
  const pids = [];
  const walk = (pid) => {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      let children = '';
      try { children = fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8'); } catch (e) { /* gone */ }
      for (const child of children.trim().split(/\s+/).filter(Boolean)) {
        pids.push(child);
        walk(child);
      }
    }
  };
  try {
    walk(browser.process().pid);
  } catch (e) {
    return null;
  }
  for (const pid of pids) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!command.includes('--type=renderer')) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (rss) largest = Math.max(largest, Number(rss[1]) * 1024);
    } catch (e) {
      // gone
    }
  }
  return largest;
}

function pageSize() {
  const dir = path.dirname(parts.page);
  let total = 0;
  for (const name of fs.readdirSync(dir)) {
    total += zlib.gzipSync(fs.readFileSync(path.join(dir, name)), { level: 9 }).length;
  }
  return total;
}

async function main() {
  let browser = await h.launch(parts);
  const rows = [];
  const row = (what, value, unit, goal, ok) =>
    rows.push({ what, value, unit, goal, verdict: ok === null ? '' : ok ? 'met' : 'MISSED' });
  try {
    const size = pageSize();
    row('the page, gzipped', (size / 1024).toFixed(0), 'KB', '<= 200 KB', size <= 200 * 1024);

    const loads = [];
    for (let i = 0; i < 7; i++) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(watch, false);
      await page.goto(pageUrl);
      await page.waitForFunction(() => window.benchWatch.firstPrompt !== null, { timeout: 30000 });
      loads.push(await page.evaluate(() => window.benchWatch.firstPrompt));
      await page.close();
    }
    row('first prompt shown, from the start of the load (median of 7)', median(loads).toFixed(0), 'ms',
      '<= 150 ms', median(loads) <= 150);

    // Trees of 100, 1,000 and 3,000 random values, each built by a paste, then one more
    // number typed, several times.
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.evaluateOnNewDocument(watch, true);
    await page.goto(pageUrl);
    await h.settle(page);
    await hook(page);
    let stall = 0, task = 0;
    let held = 0;
    const values = numbers(3000, 100000, 99);
    for (const [count, goal] of [[100, null], [1000, 50], [3000, 150]]) {
      await timed(page, () => paste(page, values.slice(held, count).join('\n') + '\n'));
      held = count;
      const times = [];
      for (let i = 0; i < 5; i++) {
        times.push(await timed(page, () => h.typeKeys(page, `${50000 + i}{Enter}`)));
        stall = Math.max(stall, await page.evaluate(() => window.benchWatch.longestStall));
        task = Math.max(task, await page.evaluate(() => window.benchWatch.longestTask));
      }
      row(`one insertion into ${count} values, Enter to the next prompt (median of 5)`,
        median(times).toFixed(0), 'ms', goal === null ? '' : `<= ${goal} ms`,
        goal === null ? null : median(times) <= goal);
    }
    row('longest task while typing into those trees', task.toFixed(0), 'ms', '<= 50 ms', task <= 50);
    row('  longest delay of a 5 ms timer then', stall.toFixed(0), 'ms', '', null);

    // The drawing of those 3,000 values and more: from the output's last line of the diagram
    // to the frame after the drawing is made, as the drawing measures it (drawing.js).
    const drawTimes = [], drawScripts = [];
    let drawTask = 0, drawStall = 0, drawnNodes = 0;
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => {
        window.benchWatch.drawn = null;
        document.getElementById('drawing').addEventListener('bstree-drawn',
          (event) => { window.benchWatch.drawn = event.detail; }, { once: true });
      });
      await timed(page, () => h.typeKeys(page, `${60000 + i}{Enter}`));
      await page.waitForFunction(() => window.benchWatch.drawn !== null, { timeout: 60000, polling: 10 });
      const drawn = await page.evaluate(() => window.benchWatch.drawn);
      drawTimes.push(drawn.lastDrawMs);
      drawScripts.push(drawn.scriptMs);
      drawnNodes = drawn.nodes;
      drawTask = Math.max(drawTask, await page.evaluate(() => window.benchWatch.longestTask));
      drawStall = Math.max(drawStall, await page.evaluate(() => window.benchWatch.longestStall));
    }
    row(`the drawing of ${drawnNodes} values, ready after its diagram's last line (median of 5)`,
      median(drawTimes).toFixed(0), 'ms', '<= 100 ms', median(drawTimes) <= 100);
    row('  of which the drawing\'s own script (median)', median(drawScripts).toFixed(0), 'ms', '', null);
    row('longest task meanwhile', drawTask.toFixed(0), 'ms', '<= 50 ms', drawTask <= 50);
    row('  longest delay of a 5 ms timer then', drawStall.toFixed(0), 'ms', '', null);
    await page.close();

    await browser.close();

    // A paste of 1,000 random numbers into a fresh program, in a browser of its own so
    // that the tab's memory is its alone; the tab's memory after it.
    browser = await h.launch(parts);
    const fresh = await browser.newPage();
    await fresh.setViewport({ width: 1280, height: 800 });
    await fresh.evaluateOnNewDocument(watch, true);
    await fresh.goto(pageUrl);
    await h.settle(fresh);
    await hook(fresh);
    const memoryBefore = tabMemory(browser);
    const pasted = numbers(1000, 100000, 5).join('\n') + '\n';
    const pasteTime = await timed(fresh, () => paste(fresh, pasted));
    const pasteStall = await fresh.evaluate(() => window.benchWatch.longestStall);
    const pasteTask = await fresh.evaluate(() => window.benchWatch.longestTask);
    const bytes = await fresh.evaluate(() => window.bstree.terminal.buffer.active.length);
    row('a paste of 1,000 random numbers, to the next prompt', (pasteTime / 1000).toFixed(2), 's', '<= 2 s',
      pasteTime <= 2000);
    row('longest task during that paste', pasteTask.toFixed(0), 'ms', '<= 50 ms', pasteTask <= 50);
    row('  longest delay of a 5 ms timer then', pasteStall.toFixed(0), 'ms', '', null);
    const memory = tabMemory(browser);
    const heap = await fresh.metrics();
    row('the tab\'s memory after it (resident, renderer)', memory === null ? '?' : (memory / 1048576).toFixed(0), 'MB',
      '<= 250 MB', memory === null ? null : memory <= 250 * 1048576);
    row('  the same before the paste', memoryBefore === null ? '?' : (memoryBefore / 1048576).toFixed(0), 'MB', '', null);
    row('  of which the JavaScript heap', (heap.JSHeapUsedSize / 1048576).toFixed(0), 'MB', '', null);
    row('  lines held by the terminal (scrollback and screen)', bytes, '', '', null);
    await fresh.close();
  } finally {
    await browser.close();
  }

  const width = Math.max(...rows.map((r) => r.what.length));
  const cores = require('os').cpus().length;
  console.log(`The page in headless Chromium (${parts.chromium}), ${cores} cores, ` +
    `${new Date().toISOString().slice(0, 10)}\n`);
  console.log(`${'measure'.padEnd(width)}  ${'value'.padStart(8)}       goal`);
  for (const r of rows) {
    const line = `${r.what.padEnd(width)}  ${String(r.value).padStart(8)} ${r.unit.padEnd(5)} ${r.goal.padEnd(10)} ${r.verdict}`;
    console.log(line.trimEnd());
  }
}

main().catch((error) => {
  console.log(error.stack || error);
  process.exit(1);
});
