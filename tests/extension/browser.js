'use strict';
// The extension's browser tests: Debian's chromium with the extension folder loaded unpacked (the
// new headless mode runs extensions), against the real engine binary of tests/web/harness.js.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ENGINE, chromiumPath } = require('../web/harness');

const EXTENSION = path.join(__dirname, '..', '..', 'extension');
const WAIT = { timeout: 60000 };

function hasPlaywright() {
  try {
    require.resolve('playwright-core');
    return true;
  } catch {
    return false;
  }
}

// Why the browser tests cannot run here, or false when they can.
const missing = !hasPlaywright() ? 'no playwright-core (link node_modules to run the browser tests)'
  : !chromiumPath() ? 'no chromium on the search path'
    : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE + ' (build it or set MARVOLIN_BIN to run the browser tests)'
      : false;

// A browser profile of its own with the extension loaded; closed and removed at the test's end.
async function launchExtension(t, extraArgs = []) {
  const { chromium } = require('playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-chrome-'));
  // What the browser downloads itself lands in the profile, not in the user's folder.
  const downloads = path.join(profile, 'Downloads');
  fs.mkdirSync(path.join(profile, 'Default'));
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'),
    JSON.stringify({ download: { default_directory: downloads, prompt_for_download: false } }));
  const args = ['--disable-extensions-except=' + EXTENSION, '--load-extension=' + EXTENSION, '--disable-gpu',
    '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', ...extraArgs];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath(), headless: true, args,
    acceptDownloads: true });
  t.after(async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  // Playwright saves downloads itself, which keeps the browser from asking extensions for a file
  // name; the browser's own way is put back, as a user's browser has it.
  const cdp = await context.browser().newBrowserCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'default' });
  const worker = context.serviceWorkers()[0] || await context.waitForEvent('serviceworker', WAIT);
  const id = new URL(worker.url()).host;
  return { context, worker, id, downloads, page: (file) => 'chrome-extension://' + id + '/' + file };
}

// Connects the extension through its options page with the address the engine printed; gives the
// page, left open.
async function connect(browser, address) {
  const page = await browser.context.newPage();
  await page.goto(browser.page('options.html'));
  await page.fill('#address', address);
  await page.click('button[type=submit]');
  await page.locator('#status.good', { hasText: 'Connected to Marvolin' }).waitFor(WAIT);
  return page;
}

// The engine's state document, asked as the extension asks it.
async function engineState(engine) {
  const url = new URL(engine.address);
  const res = await fetch(url.origin + '/api/state', { method: 'POST', headers: { 'X-Marvolin-Key': engine.key } });
  return res.json();
}

// Polls the state document until `found` picks something out of it.
async function waitForState(engine, found, what) {
  const deadline = Date.now() + WAIT.timeout;
  for (;;) {
    const value = found(await engineState(engine));
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// The popup in a window of its own, as the toolbar shows it beside the browser window whose tab is
// in front.
async function openPopup(browser) {
  const opened = browser.context.waitForEvent('page', { predicate: (p) => p.url().endsWith('/popup.html'), ...WAIT });
  await browser.worker.evaluate((url) => chrome.windows.create({ url, type: 'popup', width: 400, height: 600 }),
    browser.page('popup.html'));
  return opened;
}

// The notifications the extension shows, noted in its worker from now on.
async function noteNotifications(browser) {
  await browser.worker.evaluate(() => {
    globalThis.shown = [];
    chrome.notifications.create = (options) => { globalThis.shown.push(options.title + ': ' + options.message); };
  });
  return () => browser.worker.evaluate(() => globalThis.shown);
}

module.exports = { openPopup, noteNotifications, EXTENSION, WAIT, missing, launchExtension, connect, engineState, waitForState };
