// "Save as it plays" inside the page: the playing media element's stream, one MediaRecorder per
// track (video and audio, WebM), paused while the media pauses, the pieces handed to the uploader,
// which sends them through the extension's service worker, since this frame's own requests would
// carry the page's origin.

import { CaptureUploader } from '../lib/uploader.js';

const NOTHING_PLAYING = 'Start playing the video first, then choose Save as it plays.';
const PROTECTED = 'This video is protected by its site, so it cannot be saved as it plays.';
const NO_TRACKS = 'This player gives no picture or sound to record yet. Let it play for a moment and try again.';
const SLICE_MS = 1000;
const TRACK_WAIT_MS = 3000;

const MIMES = {
  video: ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'],
  audio: ['audio/webm;codecs=opus', 'audio/webm'],
};

let current = null;

function mediaElements() {
  return [...document.querySelectorAll('video, audio')];
}

// Playing media first, then larger pictures; 0 when the frame has nothing to record.
function score(media) {
  const playing = !media.paused && !media.ended && media.readyState >= 2;
  if (!playing) return 0;
  const area = media instanceof HTMLVideoElement ? media.clientWidth * media.clientHeight : 0;
  return 1 + area;
}

export function mediaScore() {
  return Math.max(0, ...mediaElements().map(score));
}

function pickMedia() {
  let best = null;
  for (const media of mediaElements()) if (score(media) > 0 && (!best || score(media) > score(best))) best = media;
  return best;
}

function randomId() {
  return [...crypto.getRandomValues(new Uint8Array(12))].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function nameOf(media) {
  if (document.title.trim()) return document.title.trim();
  try {
    return decodeURIComponent(new URL(media.currentSrc).pathname.split('/').pop()).replace(/\.[^.]*$/, '');
  } catch {
    return '';
  }
}

// The stream's tracks, waiting a moment for a player that adds them late.
async function tracksOf(stream) {
  const deadline = Date.now() + TRACK_WAIT_MS;
  while (!stream.getTracks().length && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
  return { video: stream.getVideoTracks()[0], audio: stream.getAudioTracks()[0] };
}

function blobToBase64(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ''));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

// One request through the service worker; a worker that could not be reached counts as no answer.
async function viaWorker(message) {
  try {
    return (await chrome.runtime.sendMessage(message)) || { status: 0, text: '' };
  } catch {
    return { status: 0, text: '' };
  }
}

class Recording {
  constructor(media, stream, tracks) {
    this.media = media;
    this.stream = stream;
    this.state = 'recording';
    this.error = '';
    this.jobId = '';
    this.name = nameOf(media);
    this.recorded = 0;           // milliseconds recorded before the current stretch
    this.since = performance.now();
    const capture = randomId();
    this.uploader = new CaptureUploader({
      capture, name: this.name,
      sendPiece: async ({ query, body }) => viaWorker({ type: 'capturePiece', query, data: await blobToBase64(body) }),
      sendDone: () => viaWorker({ type: 'captureDone', capture }),
    });
    this.recorders = [];
    for (const kind of ['video', 'audio']) if (tracks[kind]) this.recorders.push(this.record(kind, tracks[kind]));
    this.listeners = { pause: () => this.pause(), play: () => this.resume(), ended: () => this.stop() };
    for (const [event, listener] of Object.entries(this.listeners)) media.addEventListener(event, listener);
  }

  record(kind, track) {
    const wanted = MIMES[kind].find((type) => MediaRecorder.isTypeSupported(type)) || '';
    const recorder = new MediaRecorder(new MediaStream([track]), wanted ? { mimeType: wanted } : {});
    const stopped = new Promise((resolve) => recorder.addEventListener('stop', resolve, { once: true }));
    recorder.addEventListener('error', (event) => this.fail(event.error?.message || 'The browser stopped recording.'));
    recorder.start(SLICE_MS);
    const mime = recorder.mimeType || wanted;
    recorder.addEventListener('dataavailable', (event) => {
      this.uploader.add(kind, mime, event.data);
      if (this.uploader.failure) this.fail(this.uploader.failure.message);
    });
    track.addEventListener('ended', () => this.stop());
    return { recorder, stopped };
  }

  get seconds() {
    const live = this.state === 'recording' && this.since !== null ? performance.now() - this.since : 0;
    return (this.recorded + live) / 1000;
  }

  pause() {
    if (this.state !== 'recording' || this.since === null) return;
    this.recorded += performance.now() - this.since;
    this.since = null;
    for (const { recorder } of this.recorders) if (recorder.state === 'recording') recorder.pause();
  }

  resume() {
    if (this.state !== 'recording' || this.since !== null) return;
    this.since = performance.now();
    for (const { recorder } of this.recorders) if (recorder.state === 'paused') recorder.resume();
  }

  // Ends the recorders, sends what is left and ends the capture in Marvolin.
  async stop() {
    if (this.state !== 'recording') return;
    this.pause();
    this.state = 'finishing';
    this.release();
    try {
      await this.finalPieces;
      this.jobId = await this.uploader.finish();
      this.state = 'done';
    } catch (err) {
      this.fail(err.message);
    }
  }

  fail(message) {
    if (this.state === 'done' || this.state === 'failed') return;
    this.pause();
    this.state = 'failed';
    this.error = message;
    this.release();
  }

  // Stops recording; the final pieces still reach the uploader before each recorder's "stop".
  release() {
    for (const [event, listener] of Object.entries(this.listeners)) this.media.removeEventListener(event, listener);
    for (const { recorder } of this.recorders) if (recorder.state !== 'inactive') recorder.stop();
    this.finalPieces = Promise.all(this.recorders.map(({ stopped }) => stopped));
    this.finalPieces.then(() => { for (const track of this.stream.getTracks()) track.stop(); });
  }

  status() {
    return { state: this.state, name: this.name, seconds: this.seconds, stored: this.uploader.stored,
      waiting: this.uploader.waiting, error: this.error, jobId: this.jobId };
  }
}

async function startRecording() {
  if (current?.state === 'recording' || current?.state === 'finishing') return current.status();
  const media = pickMedia();
  if (!media) return { state: 'failed', error: NOTHING_PLAYING };
  if (media.mediaKeys) return { state: 'failed', error: PROTECTED };
  let stream;
  try {
    stream = media.captureStream();
  } catch (err) {
    return { state: 'failed', error: 'This player does not let its media be recorded (' + err.message + ').' };
  }
  const tracks = await tracksOf(stream);
  if (!tracks.video && !tracks.audio) return { state: 'failed', error: NO_TRACKS };
  try {
    current = new Recording(media, stream, tracks);
  } catch (err) {
    return { state: 'failed', error: 'The browser could not record this player (' + err.message + ').' };
  }
  return current.status();
}

// The popup's requests. A frame without a capture stays silent, so that the frame with one answers.
chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (sender.id !== chrome.runtime.id) return false;
  if (message?.type === 'captureStart') {
    startRecording().then(reply);
    return true;
  }
  if (!current) return false;
  if (message?.type === 'captureStop') current.stop();
  if (message?.type === 'captureStop' || message?.type === 'captureStatus') reply(current.status());
  return false;
});
