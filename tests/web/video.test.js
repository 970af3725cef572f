'use strict';
// Video links on the dashboard, against the real engine binary with the real yt-dlp and ffmpeg:
// the add dialog's video mode, its quality choices and tools area, a progressive video, and a
// DASH manifest with separate tracks that the engine fetches itself and joins. Skipped when the
// engine binary, chromium, ffmpeg or yt-dlp is missing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ENGINE, chromiumPath, launchBrowser, pageProblems, startOrigin, startEngine } = require('./harness');

const WAIT = { timeout: 120000 };

function runs(program, args) {
  try {
    execFileSync(program, args, { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const missing = !chromiumPath() ? 'no chromium on the search path'
  : !fs.existsSync(ENGINE) ? 'no engine binary at ' + ENGINE + ' (build it or set MARVOLIN_BIN to run the browser tests)'
    : !runs('ffmpeg', ['-version']) ? 'no ffmpeg on the search path'
      : !runs('yt-dlp', ['--version']) ? 'no yt-dlp on the search path' : false;

// Two seconds of real media made by ffmpeg: H.264 video, AAC audio, or both in one MP4.
const CLIP = {
  video: { input: ['-f', 'lavfi', '-i', 'testsrc=duration=2:size=320x240:rate=25'], codec: ['-c:v', 'libx264'] },
  audio: { input: ['-f', 'lavfi', '-i', 'sine=duration=2'], codec: ['-c:a', 'aac'] },
};
function makeClip(file, kind) {
  const parts = kind === 'both' ? [CLIP.video, CLIP.audio] : [CLIP[kind]];
  execFileSync('ffmpeg', ['-nostdin', '-y', '-loglevel', 'error', ...parts.flatMap((p) => p.input),
    ...parts.flatMap((p) => p.codec), '-movflags', '+faststart', file]);
  return fs.readFileSync(file);
}

// One file per track, as the media tool reads it as plain files rather than fragments.
const MANIFEST = `<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT2S" minBufferTime="PT1S"
     profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period>
  <AdaptationSet mimeType="video/mp4">
   <Representation id="v" bandwidth="100000" codecs="avc1.64000d" width="320" height="240">
    <BaseURL>track-v.mp4</BaseURL><SegmentBase indexRange="0-0"/>
   </Representation>
  </AdaptationSet>
  <AdaptationSet mimeType="audio/mp4" lang="en">
   <Representation id="a" bandwidth="64000" codecs="mp4a.40.2" audioSamplingRate="44100">
    <BaseURL>track-a.m4a</BaseURL><SegmentBase indexRange="0-0"/>
   </Representation>
  </AdaptationSet>
 </Period>
</MPD>
`;

function streams(file, kind) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-select_streams', kind, '-show_entries', 'stream=index',
    '-of', 'csv=p=0', file], { encoding: 'utf8' });
  return out.split('\n').filter(Boolean).length;
}

test('video links on the dashboard', { skip: missing }, async (t) => {
  const media = fs.mkdtempSync(path.join(os.tmpdir(), 'marvolin-video-'));
  const origin = await startOrigin();
  const engine = await startEngine();
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await engine.remove();
    await origin.close();
    fs.rmSync(media, { recursive: true, force: true });
  });
  const serve = (name, content, type) => origin.add(name, content.length, { content, type });
  serve('film.mp4', makeClip(path.join(media, 'film.mp4'), 'both'), 'video/mp4');
  serve('track-v.mp4', makeClip(path.join(media, 'track-v.mp4'), 'video'), 'video/mp4');
  serve('track-a.m4a', makeClip(path.join(media, 'track-a.m4a'), 'audio'), 'audio/mp4');
  serve('show.mpd', Buffer.from(MANIFEST), 'application/dash+xml');

  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const problems = pageProblems(page);
  await page.goto(engine.address);
  await page.locator('#conn', { hasText: 'Engine online' }).waitFor(WAIT);

  // Adds `link` through the dialog; `mode` and `quality` are chosen when given.
  async function addVideo(link, { mode, quality } = {}) {
    await page.click('.top [data-action="add"]');
    await page.fill('#addLink', link);
    if (mode) await page.selectOption('#addMode', mode);
    assert.ok(await page.isVisible('#addQuality'), link + ' shows the quality choices');
    assert.equal(await page.isVisible('#addMirrors'), false, 'a video has no mirrors');
    await page.locator('#videoSetup', { hasText: 'Tools ready' }).waitFor(WAIT);
    if (quality) await page.locator('#addQuality label', { hasText: quality }).click();
    await page.click('#addStart');
    await page.locator('#toast', { hasText: 'Added to downloads' }).waitFor(WAIT);
  }

  // The one new file in the download folder once `count` jobs are finished.
  const placed = new Set();
  async function finishedVideo(count) {
    await page.locator('.item.finished').nth(count - 1).waitFor(WAIT);
    const files = fs.readdirSync(engine.dir).filter((name) => name !== '.vorn' && !placed.has(name));
    assert.equal(files.length, 1, 'one file placed: ' + files.join(', '));
    placed.add(files[0]);
    await page.locator('.item.finished', { hasText: files[0] }).waitFor(WAIT);
    return path.join(engine.dir, files[0]);
  }

  await t.test('a progressive video in video mode', async () => {
    // A plain file tells the media tool no height for a height filter to take: best available.
    await addVideo(origin.url('film.mp4'), { mode: 'video', quality: 'Best available' });
    const file = await finishedVideo(1);
    assert.equal(path.extname(file), '.mp4');
    assert.deepEqual([streams(file, 'v'), streams(file, 'a')], [1, 1]);
  });

  await t.test('a DASH manifest is taken as a video and its two tracks are joined', async () => {
    await addVideo(origin.url('show.mpd'));
    const file = await finishedVideo(2);
    assert.deepEqual([streams(file, 'v'), streams(file, 'a')], [1, 1]);
  });

  assert.deepEqual(problems, []);
});
