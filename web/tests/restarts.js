#!/usr/bin/env node
// How much a restart costs: the page restarted many times in one tab (Ctrl-D, then Enter,
// as a student would), the tab's resident memory after 100 and after 1,000 restarts, and
// the time a restart takes, from Enter to the fresh program's first prompt. Part of
// `make bench-web`'s figures; not a test, as memory and times are no pass or fail here.
//
//   node web/tests/restarts.js BUILD_DIR [RESTARTS]

import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.js';

const buildDir = path.resolve(process.argv[2] || 'build');
const total = Number(process.argv[3] || 1000);
const parts = h.findParts(buildDir);
if (parts.missing) {
  console.log(`restarts: ${parts.missing}`);
  process.exit(1);
}

// The resident memory of the browser's largest renderer: the tab's, the only one open.
function rendererMemory(browser) {
  const pids = [];
  const walk = (pid) => {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      let children = '';
      try {
        children = fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8');
      } catch (e) {
        continue;  // gone
      }
      for (const child of children.trim().split(/\s+/).filter(Boolean)) {
        pids.push(child);
        walk(child);
      }
    }
  };
  walk(browser.process().pid);
  let largest = 0;
  for (const pid of pids) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (rss) largest = Math.max(largest, Number(rss[1]) * 1024);
    } catch (e) {
      // gone
    }
  }
  return largest;
}

// Restarts the program `count` times in the page; resolves to the milliseconds each took.
function restartInPage(count) {
  const bstree = window.bstree;
  const until = (ready) => new Promise((done) => {
    const look = () => (ready() ? done() : setTimeout(look, 0));
    look();
  });
  return (async () => {
    const times = [];
    for (let i = 0; i < count; i++) {
      bstree.terminal.input('\x04');
      await until(() => bstree.status !== null);
      const started = performance.now();
      bstree.terminal.input('\r');
      await until(() => bstree.status === null && bstree.reading);
      times.push(performance.now() - started);
    }
    return times;
  })();
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => (bytes / 1048576).toFixed(1);

async function main() {
  const browser = await h.launch(parts);
  try {
    const page = await h.openPage(browser, 'file://' + parts.page);
    const session = await page.target().createCDPSession();
    const measure = async (label) => {
      await session.send('HeapProfiler.collectGarbage');
      await new Promise((done) => setTimeout(done, 1000));
      const heap = (await page.metrics()).JSHeapUsedSize;
      console.log(`${label.padEnd(24)} renderer ${mb(rendererMemory(browser)).padStart(7)} MB, ` +
        `JavaScript heap ${mb(heap).padStart(6)} MB`);
    };
    await measure('at the first prompt');
    let done = 0;
    const times = [];
    for (const mark of [100, total].filter((m, i, all) => m <= total && all.indexOf(m) === i)) {
      times.push(...await page.evaluate(restartInPage, mark - done));
      done = mark;
      await measure(`after ${done} restarts`);
    }
    console.log(`a restart, Enter to the fresh prompt: median ${median(times).toFixed(2)} ms, ` +
      `first 100 ${median(times.slice(0, 100)).toFixed(2)} ms, last 100 ${median(times.slice(-100)).toFixed(2)} ms`);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.log(error.stack || error);
  process.exit(1);
});
