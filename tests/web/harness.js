'use strict';
// Shared pieces of the dashboard's browser tests and screenshots: Debian's chromium through
// playwright-core, the real engine binary in a temporary folder, a download origin on loopback,
// and a static server for the page in demo mode.

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const WEB = path.join(__dirname, '..', '..', 'web');
const ENGINE = process.env.MARVOLIN_BIN || path.join(__dirname, '..', '..', 'build', 'marvolin');

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  return '';
}

async function launchBrowser() {
  const { chromium } = require('playwright-core');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), args });
}

// The page's script errors and Content Security Policy refusals, gathered while it runs; a test
// ends by checking that the list stayed empty.
function pageProblems(page) {
  const problems = [];
  page.on('pageerror', (err) => problems.push(err.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && /Content Security Policy/i.test(message.text())) problems.push(message.text());
  });
  return problems;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// The byte at one offset of every test file: a pattern that a misplaced range would break.
function patternByte(offset) {
  return (offset * 31 + Math.floor(offset / 251)) & 0xff;
}

function pattern(start, end) {
  const chunk = Buffer.alloc(end - start);
  for (let i = 0; i < chunk.length; i++) chunk[i] = patternByte(start + i);
  return chunk;
}

// A download origin on loopback. Each file has a size, a pace per response (bytes per 100 ms)
// and optionally a gate: while closed, responses send their first chunk and then hold. A file is
// the test pattern unless it is given its own `content` (and `type`), such as real media.
async function startOrigin() {
  const files = new Map();
  const sockets = new Set();
  const server = http.createServer((req, res) => serveFile(files.get(new URL(req.url, 'http://x').pathname), req, res));
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  const port = await listen(server);
  return {
    url: (name) => 'http://127.0.0.1:' + port + '/' + name,
    add(name, size, options = {}) {
      let open = () => {};
      const file = { size, pace: options.pace || 0, gate: null, content: options.content, type: options.type };
      if (options.gated) file.gate = new Promise((resolve) => { open = resolve; });
      files.set('/' + name, file);
      return { open: () => { file.gate = null; open(); } };
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

async function serveFile(file, req, res) {
  if (!file) {
    res.writeHead(404).end('not found');
    return;
  }
  let start = 0;
  let end = file.size;
  const headers = { 'Content-Type': file.type || 'application/octet-stream', 'Accept-Ranges': 'bytes', ETag: '"' + file.size + '-v1"',
    'Last-Modified': 'Mon, 01 Jan 2024 00:00:00 GMT' };
  const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range || '');
  let status = 200;
  if (range) {
    start = Number(range[1]);
    end = range[2] ? Math.min(file.size, Number(range[2]) + 1) : file.size;
    if (start >= end) {
      res.writeHead(416, { 'Content-Range': 'bytes */' + file.size }).end();
      return;
    }
    status = 206;
    headers['Content-Range'] = 'bytes ' + start + '-' + (end - 1) + '/' + file.size;
  }
  headers['Content-Length'] = String(end - start);
  res.writeHead(status, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  const step = file.pace || 1 << 20;
  let first = true;
  let closed = false;
  res.on('close', () => { closed = true; });
  for (let at = start; at < end && !closed; at += step) {
    if (!first && file.gate) await file.gate;
    if (!first && file.pace) await new Promise((resolve) => setTimeout(resolve, 100));
    first = false;
    if (closed) break;
    const to = Math.min(end, at + step);
    if (!res.write(file.content ? file.content.subarray(at, to) : pattern(at, to))) await new Promise((resolve) => res.once('drain', resolve));
  }
  res.end();
}

// Starts the engine binary in a fresh folder and reads the address it prints; `state`, when
// given, is written as the folder's state.json first. The engine runs headless unless `desktop`
// is set; `env` adds to its environment; `dir` starts it again in the folder of an earlier one.
async function startEngine(state = null, { desktop = false, env = {}, dir = '' } = {}) {
  dir = dir || fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-web-'));
  if (state) {
    fs.mkdirSync(path.join(dir, '.vorn'), { mode: 0o700 });
    fs.writeFileSync(path.join(dir, '.vorn', 'state.json'), JSON.stringify(state), { mode: 0o600 });
  }
  const port = await freePort();
  const child = spawn(ENGINE, ['-dir', dir, '-port', String(port), ...(desktop ? [] : ['-server'])], {
    env: { ...process.env, MARVOLIN_ALLOW_LOOPBACK: '1', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]+/.exec(out);
      if (found) resolve(found[0]);
    });
    child.once('exit', (code) => reject(new Error('engine ended with status ' + code + ': ' + errors)));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    address,
    dir,
    key: address.split('#')[1],
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
    async remove() {
      await this.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A download origin, the engine (started with `engineOptions`) and a browser, all ended with the
// test. page() opens a page of the browser at 1440x900 and gathers its problems.
async function engineBrowser(t, engineOptions = {}) {
  const origin = await startOrigin();
  const session = { origin, engine: await startEngine(null, engineOptions), browser: await launchBrowser() };
  t.after(async () => {
    await session.browser.close();
    await session.engine.remove();
    await origin.close();
  });
  session.page = async () => {
    const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
    return { page, problems: pageProblems(page) };
  };
  return session;
}

// Serves the page's own files, for demo mode before or without an engine.
async function serveWeb() {
  const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.ico': 'image/x-icon' };
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
    const file = path.join(WEB, path.basename(name));
    if (!fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Security-Policy': "default-src 'self'; object-src 'none'; style-src 'self' 'unsafe-inline'; " +
        "frame-ancestors 'none'; base-uri 'none'; form-action 'self'" });
    fs.createReadStream(file).pipe(res);
  });
  const port = await listen(server);
  return { url: 'http://127.0.0.1:' + port + '/', close: () => new Promise((resolve) => server.close(resolve)) };
}

// The page's own files served in demo mode and a browser for them, both closed at the test's end.
// open() makes a page with the window size given, demo.js and then the further init scripts.
async function demoBrowser(t) {
  const web = await serveWeb();
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await web.close();
  });
  const open = async (viewport, ...initScripts) => {
    const context = await browser.newContext({ viewport });
    await context.addInitScript({ path: path.join(__dirname, 'demo.js') });
    for (const script of initScripts) await context.addInitScript(script);
    const page = await context.newPage();
    return { context, page, problems: pageProblems(page) };
  };
  return { url: web.url, open };
}

module.exports = {
  ENGINE, chromiumPath, launchBrowser, pageProblems, startOrigin, startEngine, engineBrowser, serveWeb, demoBrowser,
  pattern,
};
