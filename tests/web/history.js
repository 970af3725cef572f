'use strict';
// A long download history for the engine's state.json: a third of the jobs paused part-way, the
// rest finished, newest first, with names of every file type so that each category has members.

const MB = 1000000;
const KINDS = [['iso', 'ubuntu-desktop'], ['mp4', 'lecture-recording'], ['zip', 'project-archive'],
  ['pdf', 'quarterly-report'], ['mp3', 'podcast-episode'], ['bin', 'firmware-image']];

function jobId(n) {
  return n.toString(16).padStart(24, '0');
}

// The name of job n (0 is the newest): unique, so that a search for it finds exactly one row.
function historyName(n) {
  const [ext, stem] = KINDS[n % KINDS.length];
  return stem + '-' + String(n).padStart(5, '0') + '.' + ext;
}

function historyJob(n, count, now) {
  const paused = n % 3 === 0;
  const size = (20 + (n % 97) * 13) * MB;
  const done = paused ? Math.floor(size * ((n % 10) + 1) / 12) : size;
  return {
    ID: jobId(n + 1), URL: 'https://downloads.example/files/' + historyName(n), Name: historyName(n),
    Host: 'downloads.example', Mode: 'file', Quality: 'best', Source: n % 5 === 0 ? 'Chrome' : 'Dashboard',
    Status: paused ? 'paused' : 'finished', Error: '', Validator: '', SHA256: paused ? '' : 'ab'.repeat(32),
    Size: size, Done: done, Speed: 0, Created: now - (count - n) * 60000, IdleSeconds: 0, Lanes: 0, Target: 0,
    Ceiling: 64, Automatic: true, Protocol: 'HTTP/1.1', Phase: '', Dir: '', Mirrors: [], Expect: '', Referer: '',
    Owner: '', Ended: paused ? 0 : now - (count - n) * 60000 + 30000, Sources: 0, RetryAt: 0, Retries: 0,
    Parts: paused ? [{ Start: 0, Pos: Math.floor(done / 2), End: size / 2, Busy: false },
      { Start: size / 2, Pos: size / 2 + Math.ceil(done / 2), End: size, Busy: false }] : [],
  };
}

// The whole state.json with `count` jobs and the default settings.
function historyState(count) {
  const now = Date.now();
  return {
    Jobs: Array.from({ length: count }, (_, n) => historyJob(n, count, now)),
    Adaptive: true, Limit: 3, Connections: 64, Folder: '', RateLimit: 0, SkipVerify: false, AutoResume: false,
    Schedule: false, From: 60, Until: 420, HTTP3: false, Boost: true, Hosts: {}, Devices: {}, LAN: false, SignIn: '',
  };
}

module.exports = { historyState, historyName };
