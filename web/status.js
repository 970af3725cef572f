'use strict';
// Words the page shows about a transfer: its label and help sentence, the short metric of a
// running job, and the name of the place where files are saved.

const STATUS_LABELS = {
  offline: 'Offline', queued: 'Queued', paused: 'Paused', pausing: 'Pausing',
  finished: 'Complete', failed: 'Failed', verifying: 'Verifying',
};
const MEDIA_PHASES = ['Reading video info', 'Preparing media', 'Downloading audio', 'Downloading video',
  'Next track', 'Merging tracks', 'Processing media'];
const MEDIA_BUSY_PHASES = ['Merging tracks', 'Processing media', 'Next track'];

function transferWords(label, help = '', active = false, streams = 0) {
  return { active, label, help, streams };
}

// Several open streams over several ranges: the job is fetched in parallel parts.
function parallelParts(job) {
  return (job.Lanes || 0) > 1 && (job.Parts || []).length > 1;
}

function vornTransfer(job, online = true) {
  if (!online) return transferWords('Offline', 'Reconnect to see the current speed and stream count.');
  if (!job) return transferWords('Ready', 'Start a download to check for parallel transfer support.');
  if (job.Status !== 'running') return transferWords(STATUS_LABELS[job.Status] || 'Waiting');
  const lanes = job.Lanes || 0;
  if (job.Mode === 'torrent') {
    return transferWords(job.Phase || 'Finding peers', 'BitTorrent download handled by aria2. ' + lanes +
      ' peers connected. Marvolin stops when the download completes.');
  }
  if (job.Mode === 'video' && !parallelParts(job)) {
    return transferWords(MEDIA_PHASES.includes(job.Phase) ? job.Phase : 'Preparing media',
      'Video and audio are counted together. The media tool handles its own fragments.');
  }
  if (job.Phase === 'Backing off') {
    return transferWords('Retrying', 'Marvolin is reducing the number of requests and waiting to retry.');
  }
  if (job.Phase === 'Retrying as one stream') {
    return transferWords('Retrying', 'The source stopped serving separate parts. Marvolin is requesting the full file.');
  }
  if ((job.IdleSeconds || 0) >= 4 && !job.Speed) {
    return transferWords('Waiting for data', 'No bytes received for ' + job.IdleSeconds +
      ' seconds. Marvolin is still waiting for the source.');
  }
  if (parallelParts(job)) {
    return transferWords('Accelerating', 'Marvolin is downloading ' + lanes + ' different parts at once and ' +
      'writing each to its place in the file. Speed depends on the source and your connection.', true, lanes);
  }
  if (lanes === 0) return transferWords(job.Done > 0 ? 'Next part' : 'Connecting', 'Waiting for data from the source.');
  if (!(job.Parts || []).length) {
    return transferWords('Single stream', 'Marvolin could not confirm safe parallel downloads for this file.');
  }
  return transferWords('Single stream',
    job.Ceiling === 1 ? 'One stream is available for this file.' : 'One part is currently downloading.');
}

function transferMetric(job) {
  if (!job || job.Status !== 'running') return '';
  const received = job.Done > 0;
  if (job.Mode === 'video' && MEDIA_BUSY_PHASES.includes(job.Phase)) return 'Processing';
  if (job.Speed > 0) return bytes(job.Speed) + '/s';
  if (job.Phase === 'Backing off' || job.Phase === 'Retrying as one stream') return 'Retrying';
  if ((job.IdleSeconds || 0) >= 4) return 'Waiting ' + job.IdleSeconds + 's';
  if (job.Mode === 'video') return received ? 'In progress' : 'Preparing';
  if (job.Mode === 'torrent') return received ? 'In progress' : 'Finding peers';
  if (received) return job.Size > 0 && job.Done >= job.Size ? 'Finishing' : 'In progress';
  return (job.Lanes || 0) > 0 ? 'Starting' : 'Connecting';
}

function vornDestination(state) {
  if (state && state.remote) return 'Server';
  const platform = state && state.platform;
  if (platform === 'darwin') return 'This Mac';
  if (platform === 'windows') return 'This PC';
  return 'This computer';
}

