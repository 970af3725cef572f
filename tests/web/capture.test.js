'use strict';
// Save as it plays on the dashboard: the test uploads a capture as the browser extension would,
// and the page shows it as a running video job that then finishes. Skipped when the engine
// binary, chromium or ffmpeg is missing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { ENGINE, chromiumPath, launchBrowser, pageProblems, startEngine } = require('./harness');

const WAIT = { timeout: 60000 };

function hasFfmpeg() {
  try {
    execFileSync('ffmpeg', ['-version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const missing = !chromiumPath() ? 'no chromium on the search path'
  : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE + ' (build it or set MARVOLIN_BIN to run the browser tests)'
    : !hasFfmpeg() ? 'no ffmpeg on the search path' : false;

// Two seconds of WebM made by the real ffmpeg: VP9 video or Opus audio.
function makeTrack(dir, kind) {
  const file = path.join(dir, kind + '.webm');
  const input = kind === 'video' ? ['-f', 'lavfi', '-i', 'testsrc=duration=2:size=160x120:rate=10',
    '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8']
    : ['-f', 'lavfi', '-i', 'sine=duration=2', '-c:a', 'libopus'];
  execFileSync('ffmpeg', ['-nostdin', '-y', '-loglevel', 'error', ...input, '-f', 'webm', file]);
  return fs.readFileSync(file);
}

// One keyed POST of the extension; resolves with the status and the body.
function post(engine, route, params, body = Buffer.alloc(0)) {
  const url = new URL(engine.address);
  const query = new URLSearchParams(params).toString();
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, method: 'POST', path: route + '?' + query,
      headers: { 'X-Marvolin-Key': engine.key, Origin: 'chrome-extension://abcdefghijklmnopabcdefghijklmnop',
        'Content-Length': body.length } }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('a capture on the dashboard', { skip: missing }, async (t) => {
  const media = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-capture-'));
  const engine = await startEngine();
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await engine.remove();
    fs.rmSync(media, { recursive: true, force: true });
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const problems = pageProblems(page);
  const row = (status) => page.locator('.item.' + status, { hasText: 'Captured talk' });
  const tracks = { video: ['video/webm;codecs=vp9', makeTrack(media, 'video')],
    audio: ['audio/webm;codecs=opus', makeTrack(media, 'audio')] };
  const sent = { video: 0, audio: 0 };

  async function send(track, upTo) {
    const [mime, bytes] = tracks[track];
    const answer = await post(engine, '/api/import', { capture: 'dashboard-capture', track, mime,
      offset: sent[track], total: bytes.length, name: 'Captured talk' }, bytes.subarray(sent[track], upTo));
    assert.equal(answer.status, 200, answer.body);
    sent[track] = upTo;
    assert.deepEqual(JSON.parse(answer.body), { Size: upTo });
  }

  await page.goto(engine.address);
  await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);

  await t.test('the capture shows as a running job while pieces arrive', async () => {
    await send('video', Math.floor(tracks.video[1].length / 2));
    await row('running').waitFor(WAIT);
  });

  await t.test('the end request joins the tracks and the job finishes', async () => {
    await send('video', tracks.video[1].length);
    await send('audio', tracks.audio[1].length);
    const ended = await post(engine, '/api/import-done', { capture: 'dashboard-capture' });
    assert.equal(ended.status, 202, ended.body);
    await row('finished').waitFor(WAIT);
    assert.ok(fs.existsSync(path.join(engine.dir, 'Captured talk.webm')), 'the joined file is placed');
  });

  assert.deepEqual(problems, []);
});
