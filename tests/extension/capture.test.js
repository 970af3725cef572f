'use strict';
// "Save as it plays" from the popup: a page plays a WebM with picture and sound, the extension
// records it as it plays and uploads it, and Marvolin places one file with both tracks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startEngine } = require('../web/harness');
const { WAIT, missing, launchExtension, connect, openPopup, waitForState } = require('./browser');
const { startSite } = require('./origin');

const SECONDS = 5;

function hasFfmpeg() {
  try {
    execFileSync('ffmpeg', ['-version'], { stdio: 'ignore' });
    execFileSync('ffprobe', ['-version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// A clip made by the real ffmpeg: a moving test picture with a tone.
function makeClip(dir) {
  const file = path.join(dir, 'clip.webm');
  execFileSync('ffmpeg', ['-nostdin', '-y', '-loglevel', 'error', '-f', 'lavfi', '-i',
    'testsrc=duration=' + SECONDS + ':size=320x240:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=' + SECONDS,
    '-c:v', 'libvpx', '-deadline', 'realtime', '-b:v', '400k', '-c:a', 'libopus', '-shortest', file]);
  return fs.readFileSync(file);
}

function probe(file) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', file],
    { encoding: 'utf8' });
  const info = JSON.parse(out);
  return { types: info.streams.map((s) => s.codec_type).sort(), duration: Number(info.format.duration) };
}

const skip = missing || (!hasFfmpeg() && 'no ffmpeg or ffprobe on the search path');

test('Save as it plays', { skip }, async (t) => {
  const media = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-clip-'));
  t.after(() => fs.rmSync(media, { recursive: true, force: true }));
  const engine = await startEngine();
  t.after(() => engine.remove());
  const site = await startSite();
  t.after(() => site.close());
  site.media('/clip.webm', makeClip(media), 'video/webm');
  site.page('/watch.html', '<!doctype html><title>Test pattern with tone</title>' +
    '<video id="v" src="/clip.webm" width="320" height="240" autoplay></video>');
  const browser = await launchExtension(t, ['--autoplay-policy=no-user-gesture-required']);
  await (await connect(browser, engine.address)).close();

  await t.test('nothing playing: the popup says to start the video', async () => {
    site.page('/still.html', '<!doctype html><title>Still</title><p>No video here.</p>');
    const page = await browser.context.newPage();
    await page.goto(site.url('/still.html'));
    const popup = await openPopup(browser);
    await popup.click('#capture');
    await popup.locator('#captureLine.problem', { hasText: 'Start playing the video first' }).waitFor(WAIT);
    await popup.close();
    await page.close();
  });

  await t.test('the played media becomes one finished file with picture and sound', async () => {
    const page = await browser.context.newPage();
    await page.goto(site.url('/watch.html'));
    await page.waitForFunction(() => document.getElementById('v').currentTime > 0.2, null, WAIT);
    const popup = await openPopup(browser);
    // The recording starts between the click and the popup's first "Recording" line.
    const position = () => page.evaluate(() => document.getElementById('v').currentTime);
    const before = await position();
    await popup.click('#capture');
    await popup.locator('#captureLine', { hasText: 'Recording' }).waitFor(WAIT);
    const after = await position();
    const job = await waitForState(engine, (state) => state.jobs.find((j) => j.Source === 'Chrome capture' && j.Status === 'running'),
      'the capture job');
    assert.equal(job.Name, 'Test pattern with tone');
    await page.waitForFunction(() => document.getElementById('v').ended, null, WAIT);
    await popup.locator('#captureLine', { hasText: 'Saved' }).waitFor(WAIT);
    const done = await waitForState(engine, (state) => state.jobs.find((j) => j.ID === job.ID && j.Status !== 'running' &&
      j.Status !== 'verifying'), 'the capture to end');
    assert.equal(done.Status, 'finished', done.Error);
    assert.equal(done.Name, 'Test pattern with tone.webm');
    const { types, duration } = probe(path.join(engine.dir, done.Name));
    assert.deepEqual(types, ['audio', 'video']);
    const slack = 0.6;
    assert.ok(duration > SECONDS - after - slack && duration < SECONDS - before + slack,
      'recorded ' + duration + ' s of between ' + (SECONDS - after) + ' and ' + (SECONDS - before) + ' s played');
  });

  await t.test('"Stop and save" ends a capture of media that goes on playing', async () => {
    site.page('/long.html', '<!doctype html><title>Long talk</title><video id="v" src="/clip.webm" autoplay loop></video>');
    const page = await browser.context.newPage();
    await page.goto(site.url('/long.html'));
    await page.waitForFunction(() => document.getElementById('v').currentTime > 0.2, null, WAIT);
    const popup = await openPopup(browser);
    await popup.click('#capture');
    await popup.locator('#capture', { hasText: 'Stop and save' }).waitFor(WAIT);
    await popup.locator('#captureLine', { hasText: /Recording · [2-9] s/ }).waitFor(WAIT);
    await popup.click('#capture');
    await popup.locator('#captureLine', { hasText: 'Saved' }).waitFor(WAIT);
    const done = await waitForState(engine, (state) => state.jobs.find((j) => j.Name.startsWith('Long talk') &&
      (j.Status === 'finished' || j.Status === 'failed')), 'the capture to end');
    assert.equal(done.Status, 'finished', done.Error);
    assert.deepEqual(probe(path.join(engine.dir, done.Name)).types, ['audio', 'video']);
    assert.equal(await page.evaluate(() => document.getElementById('v').paused), false, 'the page plays on');
    await page.close();
  });

  await t.test('a capture the engine stops says why in the popup', async () => {
    site.page('/loop.html', '<!doctype html><title>Looping clip</title><video id="v" src="/clip.webm" autoplay loop></video>');
    const page = await browser.context.newPage();
    await page.goto(site.url('/loop.html'));
    await page.waitForFunction(() => document.getElementById('v').currentTime > 0.2, null, WAIT);
    const popup = await openPopup(browser);
    await popup.click('#capture');
    const job = await waitForState(engine, (state) => state.jobs.find((j) => j.Name === 'Looping clip' && j.Status === 'running'),
      'the capture job');
    const url = new URL(engine.address);
    const paused = await fetch(url.origin + '/api/do', { method: 'POST', headers: { 'X-Marvolin-Key': engine.key },
      body: JSON.stringify({ Action: 'pause', ID: job.ID }) });
    assert.equal(paused.status, 204);
    await popup.locator('#captureLine.problem', { hasText: 'Marvolin stopped this capture' }).waitFor(WAIT);
    assert.equal(await popup.textContent('#capture'), 'Save as it plays');
  });
});
