'use strict';
// The words shown about a transfer.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pageScripts } = require('./scripts');
const { vornTransfer, transferMetric, vornDestination } = pageScripts('format.js', 'status.js');

const running = (fields) => ({ Status: 'running', Mode: 'file', Lanes: 0, Parts: null, Done: 0, Size: 0, ...fields });
const four = [{}, {}, {}, {}];

test('transfer labels, first rule that applies', () => {
  const cases = [
    [running({ Lanes: 4, Parts: four }), false, 'Offline'],
    [null, true, 'Ready'],
    [{ Status: 'finished' }, true, 'Complete'],
    [{ Status: 'verifying' }, true, 'Verifying'],
    [{ Status: 'strange' }, true, 'Waiting'],
    [running({ Mode: 'torrent' }), true, 'Finding peers'],
    [running({ Mode: 'torrent', Phase: 'Downloading torrent' }), true, 'Downloading torrent'],
    [running({ Mode: 'video', Phase: 'Merging tracks' }), true, 'Merging tracks'],
    [running({ Mode: 'video', Phase: 'Connecting' }), true, 'Preparing media'],
    [running({ Mode: 'video', Lanes: 6, Parts: four }), true, 'Accelerating'],
    [running({ Phase: 'Backing off', Lanes: 4, Parts: four }), true, 'Retrying'],
    [running({ Phase: 'Retrying as one stream' }), true, 'Retrying'],
    [running({ IdleSeconds: 4, Speed: 0, Lanes: 4, Parts: four }), true, 'Waiting for data'],
    [running({ Lanes: 4, Parts: four }), true, 'Accelerating'],
    [running({ Done: 5 }), true, 'Next part'],
    [running({}), true, 'Connecting'],
    [running({ Lanes: 4 }), true, 'Single stream'],
    [running({ Lanes: 1, Parts: four }), true, 'Single stream'],
  ];
  for (const [job, online, label] of cases) assert.equal(vornTransfer(job, online).label, label, JSON.stringify(job));
});

test('an accelerating job counts its open streams, never the target', () => {
  assert.deepEqual(vornTransfer(running({ Lanes: 4, Target: 16, Parts: four })), {
    active: true, label: 'Accelerating', streams: 4,
    help: 'Marvolin is downloading 4 different parts at once and writing each to its place in the file. ' +
      'Speed depends on the source and your connection.',
  });
});

test('single-stream help tells why there is one stream', () => {
  assert.equal(vornTransfer(running({ Lanes: 4 })).help,
    'Marvolin could not confirm safe parallel downloads for this file.');
  assert.equal(vornTransfer(running({ Lanes: 1, Parts: [{}], Ceiling: 1 })).help, 'One stream is available for this file.');
  assert.equal(vornTransfer(running({ Lanes: 1, Parts: [{}], Ceiling: 8 })).help, 'One part is currently downloading.');
  assert.equal(vornTransfer(running({ Mode: 'torrent', Lanes: 7 })).help,
    'BitTorrent download handled by aria2. 7 peers connected. Marvolin stops when the download completes.');
  assert.equal(vornTransfer(running({ IdleSeconds: 9 })).help,
    'No bytes received for 9 seconds. Marvolin is still waiting for the source.');
});

test('metric text of a running job', () => {
  const cases = [
    [{ Status: 'paused', Speed: 10 }, ''],
    [running({ Mode: 'video', Phase: 'Next track', Speed: 10 }), 'Processing'],
    [running({ Speed: 2_500_000 }), '2.5 MB/s'],
    [running({ Phase: 'Backing off' }), 'Retrying'],
    [running({ IdleSeconds: 6 }), 'Waiting 6s'],
    [running({ Mode: 'video', Done: 1 }), 'In progress'],
    [running({ Mode: 'video' }), 'Preparing'],
    [running({ Mode: 'torrent' }), 'Finding peers'],
    [running({ Done: 10, Size: 10 }), 'Finishing'],
    [running({ Done: 5, Size: 10 }), 'In progress'],
    [running({ Lanes: 2 }), 'Starting'],
    [running({}), 'Connecting'],
  ];
  for (const [job, text] of cases) assert.equal(transferMetric(job), text, JSON.stringify(job));
});

test('destination names', () => {
  const cases = [[{ remote: true, platform: 'windows' }, 'Server'], [{ platform: 'darwin' }, 'This Mac'],
    [{ platform: 'windows' }, 'This PC'], [{ platform: 'linux' }, 'This computer'], [null, 'This computer']];
  for (const [state, name] of cases) assert.equal(vornDestination(state), name);
});
