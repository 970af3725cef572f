'use strict';
// Takes screenshots of the dashboard at 1440x900 and 800x900 into a folder.
//
//   node tests/web/screenshot.js OUTDIR                 real engine ($MARVOLIN_BIN) with a download
//                                                       running, or demo mode when there is no engine
//   node tests/web/screenshot.js OUTDIR --demo          demo mode (the page's own files, simulated data)
//   node tests/web/screenshot.js OUTDIR --address URL   an engine that runs already (its printed address)

const fs = require('node:fs');
const path = require('node:path');
const { ENGINE, launchBrowser, startOrigin, startEngine, serveWeb } = require('./harness');

const SIZES = [[1440, 900], [800, 900]];

function option(name) {
  const at = process.argv.indexOf(name);
  return at < 0 ? null : process.argv[at + 1] || '';
}

// A real engine downloading one paced file, so that speed, progress and the map move.
async function engineWithDownload() {
  const origin = await startOrigin();
  origin.add('sample-archive-2024.tar.gz', 400_000_000, { pace: 20_000 });
  const engine = await startEngine();
  const answer = await fetch(engine.address.split('#')[0] + 'api/do', {
    method: 'POST',
    headers: { 'X-Marvolin-Key': engine.key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ Action: 'add', URL: origin.url('sample-archive-2024.tar.gz') }),
  });
  if (!answer.ok) throw new Error('adding the sample download failed: ' + (await answer.text()));
  return { address: engine.address, close: async () => { await engine.remove(); await origin.close(); } };
}

async function demoPage() {
  const web = await serveWeb();
  return { address: web.url, demo: true, close: web.close };
}

async function target() {
  const address = option('--address');
  if (address) return { address, close: async () => {} };
  if (!process.argv.includes('--demo') && fs.existsSync(ENGINE)) return engineWithDownload();
  return demoPage();
}

async function shoot(browser, where, out, [width, height]) {
  const context = await browser.newContext({ viewport: { width, height } });
  if (where.demo) await context.addInitScript({ path: path.join(__dirname, 'demo.js') });
  const page = await context.newPage();
  page.on('pageerror', (err) => console.error('page error:', err.message));
  await page.goto(where.address);
  await page.waitForSelector('#conn.online');
  if (where.demo) await page.click('#promptDone');
  // A few seconds of history so that the chart and the map have something to show.
  await page.waitForTimeout(where.demo ? 1500 : 6000);
  const file = (name) => path.join(out, name + '-' + width + '.png');
  await page.screenshot({ path: file('dashboard') });
  await page.click('button[data-action="details"] >> nth=0');
  await page.waitForSelector('#detailBody .facts');
  await page.screenshot({ path: file('details') });
  await page.keyboard.press('Escape');
  await page.click('#tuning');
  await page.screenshot({ path: file('settings') });
  await page.click('#tab-tools');
  await page.screenshot({ path: file('settings-tools') });
  await page.keyboard.press('Escape');
  await page.click('.top [data-action="add"]');
  await page.fill('#addLink', 'https://www.youtube.com/watch?v=example');
  await page.screenshot({ path: file('add') });
  await context.close();
}

async function main() {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node tests/web/screenshot.js OUTDIR [--demo | --address URL]');
    process.exit(2);
  }
  fs.mkdirSync(out, { recursive: true });
  const where = await target();
  const browser = await launchBrowser();
  try {
    for (const size of SIZES) await shoot(browser, where, out, size);
    console.log('screenshots in ' + path.resolve(out) + (where.demo ? ' (demo mode)' : ''));
  } finally {
    await browser.close();
    await where.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
