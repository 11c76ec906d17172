// Headless Chromium for the drawing's tests, driven by puppeteer-core from the page's npm
// folder (build/web-npm, or BSTREE_NODE_MODULES). CHROMIUM names the browser, else the
// first chromium on PATH.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const NODE_MODULES = process.env.BSTREE_NODE_MODULES ||
                     path.join(__dirname, '..', '..', 'build', 'web-npm', 'node_modules');

function findChromium() {
  const runnable = (file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  };
  if (process.env.CHROMIUM) return runnable(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (runnable(path.join(folder, name))) return path.join(folder, name);
    }
  }
  return null;
}

// Why the browser tests cannot run here, or null when they can.
function missing() {
  if (!findChromium()) return 'chromium not found';
  if (!fs.existsSync(path.join(NODE_MODULES, 'puppeteer-core'))) {
    return 'puppeteer-core not found in ' + NODE_MODULES + ' (make web installs it)';
  }
  return null;
}

async function launch() {
  const puppeteer = require(path.join(NODE_MODULES, 'puppeteer-core'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'bstree-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--user-data-dir=' + profile];
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

module.exports = {launch, missing};
