// The capture upload: pieces strictly one after another at the engine's offsets, resumed from the
// size a 409 gives, and ended once everything is stored.
import test from 'node:test';
import assert from 'node:assert/strict';
import { CaptureUploader, judge } from '../../extension/lib/uploader.js';

const json = (status, value) => ({ status, text: JSON.stringify(value) + '\n' });
const text = (status, message) => ({ status, text: message + '\n' });

// The engine's side of the protocol for one capture, with faults the test arms: `lose` stores a
// piece but the answer never arrives; `cut` stores only that many bytes of the next piece and
// answers 400; `refuse` answers the next request with the given answer.
function fakeEngine() {
  const engine = { tracks: {}, requests: [], inFlight: 0, lose: 0, cut: null, refuse: [], ended: 0 };
  engine.sendPiece = async ({ query, body }) => {
    assert.equal(engine.inFlight++, 0, 'one request at a time');
    const bytes = Buffer.from(await body.arrayBuffer());
    await new Promise((resolve) => setImmediate(resolve));
    engine.inFlight--;
    engine.requests.push([query.track, Number(query.offset), bytes.length]);
    if (engine.refuse.length) return engine.refuse.shift();
    const stored = engine.tracks[query.track] ??= Buffer.alloc(0);
    if (Number(query.offset) !== stored.length) return json(409, { Size: stored.length });
    if (engine.cut !== null) {
      engine.tracks[query.track] = Buffer.concat([stored, bytes.subarray(0, engine.cut)]);
      const answer = text(400, 'The upload was interrupted after ' + engine.cut + ' bytes. Retry.');
      engine.cut = null;
      return answer;
    }
    engine.tracks[query.track] = Buffer.concat([stored, bytes]);
    if (engine.lose > 0) {
      engine.lose--;
      return { status: 0, text: '' };
    }
    return json(200, { Size: engine.tracks[query.track].length });
  };
  engine.sendDone = async () => {
    engine.ended++;
    if (engine.refuse.length) return engine.refuse.shift();
    return { status: 202, text: '{"ID":"0123456789abcdef01234567"}\n' };
  };
  return engine;
}

function uploader(engine, options = {}) {
  const waits = [];
  const up = new CaptureUploader({ capture: 'capture-test-1', name: 'A talk', sendPiece: engine.sendPiece,
    sendDone: engine.sendDone, wait: async (ms) => { waits.push(ms); }, pieceLimit: 10, ...options });
  up.waits = waits;
  return up;
}

const bytesOf = (from, length) => Buffer.from(Array.from({ length }, (_, i) => (from + i) & 0xff));
const blob = (from, length) => new Blob([bytesOf(from, length)]);

test('pieces go one at a time, each track from its stored size, and the end comes last', async () => {
  const engine = fakeEngine();
  const up = uploader(engine);
  up.add('video', 'video/webm;codecs=vp8', blob(0, 6));
  up.add('audio', 'audio/webm;codecs=opus', blob(100, 4));
  up.add('video', 'video/webm;codecs=vp8', blob(6, 8));
  up.add('audio', 'audio/webm;codecs=opus', blob(104, 3));
  assert.equal(await up.finish(), '0123456789abcdef01234567');
  assert.deepEqual(engine.tracks.video, bytesOf(0, 14));
  assert.deepEqual(engine.tracks.audio, bytesOf(100, 7));
  // The first piece leaves at once; what queued meanwhile goes in order of recording, joined.
  assert.deepEqual(engine.requests, [['video', 0, 6], ['audio', 0, 7], ['video', 6, 8]]);
  assert.equal(engine.ended, 1);
  assert.equal(up.stored, 21);
  assert.equal(up.waiting, 0);
});

test('pieces join queued chunks up to the piece limit', async () => {
  const engine = fakeEngine();
  const up = uploader(engine);
  for (let i = 0; i < 5; i++) up.add('audio', 'audio/webm', blob(i * 4, 4));
  await up.finish();
  assert.deepEqual(engine.tracks.audio, bytesOf(0, 20));
  assert.ok(engine.requests.every(([, , length]) => length <= 12), JSON.stringify(engine.requests));
});

test('a piece whose answer was lost is sent again, and the 409 size moves the upload on', async () => {
  const engine = fakeEngine();
  engine.lose = 1;
  const up = uploader(engine);
  up.add('video', 'video/webm', blob(0, 5));
  up.add('video', 'video/webm', blob(5, 5));
  await up.finish();
  assert.deepEqual(engine.tracks.video, bytesOf(0, 10));
  assert.deepEqual(engine.requests, [['video', 0, 5], ['video', 0, 5], ['video', 5, 5]]);
  assert.deepEqual(up.waits, [500]);
});

test('an interrupted piece goes on from the bytes the engine kept', async () => {
  const engine = fakeEngine();
  engine.cut = 3;
  const up = uploader(engine);
  up.add('video', 'video/webm', blob(0, 8));
  await up.finish();
  assert.deepEqual(engine.tracks.video, bytesOf(0, 8));
  assert.deepEqual(engine.requests, [['video', 0, 8], ['video', 0, 8], ['video', 3, 5]]);
});

test('a refusal ends the capture with the engine\'s reason and sends nothing more', async () => {
  const engine = fakeEngine();
  engine.refuse.push(text(415, 'This player uses a media format Marvolin cannot save yet.'));
  const up = uploader(engine);
  up.add('video', 'video/x-matroska', blob(0, 4));
  await assert.rejects(up.finish(), { message: 'This player uses a media format Marvolin cannot save yet.' });
  up.add('video', 'video/x-matroska', blob(4, 4));
  await assert.rejects(up.finish());
  assert.equal(engine.requests.length, 1);
  assert.equal(engine.ended, 0);
});

test('an engine that stopped answering fails the capture after the attempts', async () => {
  const engine = fakeEngine();
  const up = uploader(engine, { sendPiece: async () => ({ status: 0, text: '' }), attempts: 4 });
  up.add('audio', 'audio/webm', blob(0, 4));
  await assert.rejects(up.finish(), { message: 'Marvolin is not running: start it and try again.' });
  assert.deepEqual(up.waits, [500, 1000, 2000]);
});

test('a 409 naming bytes this side no longer keeps is out of step', async () => {
  const engine = fakeEngine();
  const up = uploader(engine);
  up.add('video', 'video/webm', blob(0, 4));
  await new Promise((resolve) => setTimeout(resolve, 10));
  engine.tracks.video = Buffer.alloc(1);
  up.add('video', 'video/webm', blob(4, 4));
  await assert.rejects(up.finish(), /no longer agree/);
});

test('the end request waits out a busy engine and names other refusals', async () => {
  const engine = fakeEngine();
  const up = uploader(engine);
  up.add('audio', 'audio/webm', blob(0, 4));
  await new Promise((resolve) => setTimeout(resolve, 10));
  engine.refuse.push(text(409, 'Marvolin is still working on this capture.'));
  assert.equal(await up.finish(), '0123456789abcdef01234567');
  assert.equal(engine.ended, 2);

  const second = fakeEngine();
  second.refuse.push(text(400, 'Nothing was received for this capture.'));
  await assert.rejects(uploader(second).finish(), { message: 'Nothing was received for this capture.' });
});

test('answers are judged by status and body', () => {
  const cases = [
    [json(200, { Size: 7 }), 'stored'], [json(409, { Size: 7 }), 'resume'], [{ status: 0, text: '' }, 'retry'],
    [text(409, 'Marvolin is still working on this capture.'), 'retry'], [text(503, 'x'), 'retry'],
    [text(400, 'The upload was interrupted after 5 bytes. Retry.'), 'retry'],
    [text(409, 'Joining video and audio needs FFmpeg. Open Marvolin, Settings, Video tools, then send the capture again.'), 'fail'],
    [text(410, 'This capture was stopped in Marvolin.'), 'fail'], [text(401, 'x'), 'fail'], [text(507, 'x'), 'fail'],
    [text(429, 'x'), 'fail'], [json(200, { Size: -1 }), 'fail'],
  ];
  for (const [answer, next] of cases) assert.equal(judge(answer).next, next, answer.status + ' ' + answer.text);
  assert.match(judge(text(410, 'This capture is no longer in Marvolin. Send it again.')).message, /^Marvolin stopped this capture/);
  assert.match(judge(text(401, 'Use the key under Chrome extension in Marvolin.')).message, /did not accept the key/);
});
