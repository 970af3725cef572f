// The upload side of "Save as it plays": the recorded pieces of each track go to the engine
// strictly one request at a time (the engine takes one piece of a capture at a time, across its
// tracks), each at the offset the engine has stored so far. A piece whose answer was lost is sent
// again; the engine then answers 409 with the size it has, and the upload goes on from there.

import { problem } from './engine.js';

const BUSY = 'Marvolin is still working on this capture.';
const OUT_OF_STEP = 'Marvolin and the extension no longer agree on this capture. Choose Save as it plays again.';
const INTERRUPTED = 'The upload was interrupted';
// The engine forgets a capture that was paused or removed there, or went quiet too long.
const GONE = 'Marvolin stopped this capture: it was paused or removed in Marvolin. Choose Save as it plays to record again.';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What to do after one answer: go on (`stored`), go on from the engine's size (`resume`), send
// again after a pause (`retry`), or give up with the message (`fail`).
export function judge(answer) {
  const size = sizeIn(answer.text);
  if (answer.status === 200 && size !== null) return { next: 'stored', size };
  if (answer.status === 409 && size !== null) return { next: 'resume', size };
  const text = answer.text.trim();
  const transient = answer.status === 0 || (answer.status >= 500 && answer.status !== 507) ||
    (answer.status === 409 && text === BUSY) || (answer.status === 400 && text.startsWith(INTERRUPTED));
  return { next: transient ? 'retry' : 'fail', message: answer.status === 410 ? GONE : problem(answer) };
}

function sizeIn(text) {
  try {
    const size = JSON.parse(text).Size;
    return Number.isSafeInteger(size) && size >= 0 ? size : null;
  } catch {
    return null;
  }
}

export class CaptureUploader {
  // `sendPiece({ query, body })` and `sendDone()` make the two requests and give { status, text }
  // (status 0 when no answer came). `attempts` bounds the sends in a row that get no usable answer.
  constructor({ capture, name, sendPiece, sendDone, wait = sleep, pieceLimit = 4 << 20, attempts = 6 }) {
    Object.assign(this, { capture, name, sendPiece, sendDone, wait, pieceLimit, attempts });
    this.tracks = new Map();   // track -> { mime, stored, chunks: [{ start, blob, seq }], end }
    this.seq = 0;
    this.pumping = null;
    this.failure = null;
  }

  // Queues the next recorded bytes of a track.
  add(track, mime, blob) {
    if (this.failure || !blob.size) return;
    let t = this.tracks.get(track);
    if (!t) this.tracks.set(track, t = { mime, stored: 0, chunks: [], end: 0 });
    t.chunks.push({ start: t.end, blob, seq: this.seq++ });
    t.end += blob.size;
    this.kick();
  }

  // Bytes the engine holds, over all tracks, and bytes still waiting to go.
  get stored() {
    return [...this.tracks.values()].reduce((sum, t) => sum + t.stored, 0);
  }

  get waiting() {
    return [...this.tracks.values()].reduce((sum, t) => sum + t.end - t.stored, 0);
  }

  kick() {
    if (!this.pumping) this.pumping = this.pump().finally(() => { this.pumping = null; });
  }

  async pump() {
    for (let track = this.nextTrack(); track && !this.failure; track = this.nextTrack()) await this.sendNext(track);
  }

  // The track whose oldest unsent bytes were recorded first.
  nextTrack() {
    let best = null;
    for (const [name, t] of this.tracks) {
      if (t.stored < t.end && (!best || t.chunks[0].seq < this.tracks.get(best).chunks[0].seq)) best = name;
    }
    return best;
  }

  // One piece: the track's bytes from the stored size on, up to the piece limit.
  async sendNext(track) {
    const t = this.tracks.get(track);
    const parts = [];
    let length = 0;
    for (const chunk of t.chunks) {
      if (length >= this.pieceLimit) break;
      const part = chunk.blob.slice(Math.max(0, t.stored - chunk.start));
      parts.push(part);
      length += part.size;
    }
    const query = { capture: this.capture, track, mime: t.mime, offset: String(t.stored), name: this.name };
    const verdict = await this.attempt(() => this.sendPiece({ query, body: new Blob(parts) }));
    if (verdict) this.moveTo(t, verdict.size);
  }

  // Sends until an answer can be used; a run of failed sends fails the capture with the last reason.
  async attempt(send, read = judge) {
    for (let tries = 1; ; tries++) {
      const verdict = read(await send());
      if (verdict.next !== 'retry' && verdict.next !== 'fail') return verdict;
      if (verdict.next === 'fail' || tries >= this.attempts) {
        this.fail(verdict.message);
        return null;
      }
      await this.wait(Math.min(8000, 500 * 2 ** (tries - 1)));
    }
  }

  // The engine holds `size` bytes of the track: drop what it has; it cannot hold bytes this side
  // no longer keeps or never recorded.
  moveTo(t, size) {
    if (size < (t.chunks[0]?.start ?? t.end) || size > t.end) return this.fail(OUT_OF_STEP);
    t.stored = size;
    while (t.chunks.length && t.chunks[0].start + t.chunks[0].blob.size <= size) t.chunks.shift();
  }

  fail(message) {
    if (!this.failure) this.failure = new Error(message);
  }

  // Sends what is left, then ends the capture; gives the job's ID, or throws the reason.
  async finish() {
    while (this.pumping) await this.pumping;
    if (this.failure) throw this.failure;
    const verdict = await this.attempt(() => this.sendDone(), readEnd);
    if (!verdict) throw this.failure;
    return verdict.id;
  }
}

// The end request's answer: 202 with the job's ID, or as judge says.
function readEnd(answer) {
  if (answer.status !== 202) return judge(answer);
  try {
    return { next: 'ended', id: JSON.parse(answer.text).ID };
  } catch {
    return { next: 'ended', id: '' };
  }
}
