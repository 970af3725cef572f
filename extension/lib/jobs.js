// How the popup shows the engine's transfers: counts, progress and the one action each row offers.

const RUNNING = new Set(['running', 'verifying', 'pausing']);
const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function runningCount(jobs) {
  return (jobs || []).filter((job) => RUNNING.has(job.Status)).length;
}

export function bytes(value) {
  if (!(value > 0)) return '0 B';
  const unit = Math.min(4, Math.floor(Math.log10(value) / 3));
  const scaled = value / 1000 ** unit;
  return scaled.toFixed(unit === 0 ? 0 : 1) + ' ' + UNITS[unit];
}

// The whole per cent done, or null while the size is unknown.
export function percent(job) {
  if (job.Status === 'finished') return 100;
  if (!(job.Size > 0)) return null;
  return Math.min(100, Math.floor((job.Done / job.Size) * 100));
}

const STATUS_TEXT = {
  queued: 'Queued', pausing: 'Pausing', paused: 'Paused', verifying: 'Checking', finished: 'Completed', failed: 'Failed',
};

// The line under a transfer's name: what it does now.
export function statusLine(job) {
  if (job.Status === 'running') {
    const done = job.Size > 0 ? bytes(job.Done) + ' of ' + bytes(job.Size) : bytes(job.Done) + ' received';
    return done + (job.Speed > 0 ? ' · ' + bytes(job.Speed) + '/s' : job.Phase ? ' · ' + job.Phase : '');
  }
  if (job.Status === 'failed') return 'Failed: ' + (job.Error || 'unknown error');
  if (job.Status === 'finished') return 'Completed · ' + bytes(job.Size);
  return STATUS_TEXT[job.Status] || job.Status || '';
}

// The row's button: pause what runs or waits, resume what stopped or failed.
export function rowAction(job) {
  if (job.Status === 'running' || job.Status === 'queued') return { action: 'pause', label: 'Pause' };
  if (job.Status === 'paused') return { action: 'resume', label: 'Resume' };
  if (job.Status === 'failed') return { action: 'resume', label: 'Retry' };
  return null;
}
