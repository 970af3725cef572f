'use strict';
// Queue rows: each job keeps its row element so that its progress bar eases to the new width.

const rows = new Map();

const STATUS_TEXTS = {
  offline: 'Offline', paused: 'Paused', failed: 'Failed', verifying: 'Hashing', pausing: 'Pausing',
  queued: 'Queued', finished: 'Completed',
};

function rowMeta(job) {
  const parts = [];
  if (job.Status === 'running') {
    const t = vornTransfer(job);
    parts.push('<span title="' + esc(t.help) + '">' + esc(t.active ? 'Accelerating · ' + t.streams + ' streams' : t.label) +
      '</span>');
  }
  parts.push(esc(job.Host));
  if (job.Status === 'running' && job.Sources > 1) parts.push(esc(job.Sources) + ' sources');
  if (job.Source === 'Chrome') parts.push('Chrome');
  return parts.join(' · ');
}

function rowProgress(job) {
  const sized = job.Size > 0;
  const finished = job.Status === 'finished';
  const left = finished ? 'Downloaded' : job.Status === 'running' && !sized ? bytes(job.Done) + ' received'
    : sized ? bytes(job.Done) + ' / ' + bytes(job.Size) : bytes(job.Done);
  const percent = finished ? 100 : sized ? Math.min(100, Math.floor((job.Done / job.Size) * 100)) : null;
  return { left, right: percent === null ? '—' : percent + '%', width: percent || 0,
    indeterminate: job.Status === 'running' && !sized };
}

function rowState(job) {
  const status = STATUS_TEXTS[job.Status] || transferMetric(job);
  let below = '';
  if (job.Status === 'running') {
    if (job.Size > 0 && job.Speed > 0) below = duration((job.Size - job.Done) / job.Speed) + ' left';
    else if (job.Mode === 'video') below = bytes(job.Done);
    else if (job.Lanes > 0) below = job.Lanes + (job.Lanes === 1 ? ' stream' : ' streams');
    else below = 'Estimating';
  } else if (job.Status === 'finished') below = bytes(job.Size);
  else if (job.Status === 'failed') below = 'View error';
  else if (job.Mode === 'video') below = 'Video';
  return '<b>' + (job.Status === 'finished' ? icon('check', 15) : '') + esc(status) + '</b><small>' + esc(below) +
    '</small>';
}

function actionButton(action, id, label, iconName) {
  return '<button type="button" class="icon-button" data-action="' + action + '" data-id="' + esc(id) +
    '" aria-label="' + label + '" title="' + label + '">' + icon(iconName) + '</button>';
}

function rowActions(job, state) {
  const id = job.ID;
  const buttons = [];
  if (job.Status === 'finished') {
    buttons.push(state.remote ? actionButton('save', id, 'Save to this device', 'download')
      : actionButton('folder', id, 'Open folder', 'folder'));
  } else if (job.Status === 'running' || job.Status === 'queued') buttons.push(actionButton('pause', id, 'Pause', 'pause'));
  else if (job.Status === 'failed') buttons.push(actionButton('resume', id, 'Retry', 'retry'));
  else if (job.Status === 'paused') buttons.push(actionButton('resume', id, 'Resume', 'play'));
  buttons.push(actionButton('details', id, 'Transfer details', 'more'));
  return buttons.join('');
}

function rowNote(job) {
  const show = job.Error && (job.Status === 'failed' || (job.Status === 'queued' && job.RetryAt > 0));
  return show ? esc(job.Error) : '';
}

function newRow(job) {
  const item = document.createElement('div');
  item.className = 'item';
  item.innerHTML = '<div class="row" data-action="details" data-id="' + esc(job.ID) + '">' +
    '<span class="kind"></span><div class="row-body"><div class="row-head"></div>' +
    '<div class="bar"><i></i></div><div class="row-progress"></div></div>' +
    '<div class="row-state"></div><div class="row-actions"></div></div><p class="note" hidden></p>';
  const pick = (selector) => item.querySelector(selector);
  return { item, kind: pick('.kind'), head: pick('.row-head'), bar: pick('.bar'), fill: pick('.bar i'),
    progress: pick('.row-progress'), state: pick('.row-state'), actions: pick('.row-actions'), note: pick('.note') };
}

function updateRow(row, job, state) {
  const type = jobType(job);
  row.item.className = 'item ' + job.Status;
  writeIfChanged(row.kind, icon(TYPE_ICONS[type]));
  row.kind.className = 'kind ' + type;
  writeIfChanged(row.head, '<span class="name" title="' + esc(job.Name) + '">' + esc(job.Name) + '</span>' +
    '<span class="meta">' + rowMeta(job) + '</span>');
  const p = rowProgress(job);
  writeIfChanged(row.progress, '<span>' + esc(p.left) + '</span><span>' + p.right + '</span>');
  row.bar.classList.toggle('indeterminate', p.indeterminate);
  row.fill.style.width = p.width + '%';
  writeIfChanged(row.state, rowState(job));
  writeIfChanged(row.actions, rowActions(job, state));
  const note = rowNote(job);
  row.note.hidden = !note;
  writeIfChanged(row.note, note);
}

function emptyMarkup(anyJobs) {
  return anyJobs
    ? '<div class="empty"><span class="empty-icon">' + icon('search', 28) + '</span><b>No matching transfers</b>' +
      '<p>Try a different search or filter.</p><button type="button" class="button" data-action="reset">' +
      'Show all downloads</button></div>'
    : '<div class="empty"><span class="empty-icon">' + icon('download', 28) + '</span><b>Drop a download link here</b>' +
      '<p>Paste a file or video URL anywhere, or send it from Chrome.</p><button type="button" class="button primary" ' +
      'data-action="add">' + icon('plus') + 'Add a link</button></div>';
}

function renderQueue(shown, jobs, state) {
  const queue = $('queue');
  if (!shown.length) {
    rows.clear();
    writeIfChanged(queue, emptyMarkup(jobs.length > 0));
    return;
  }
  if (queue.querySelector('.empty')) {
    queue.innerHTML = '';
    written.delete(queue);
  }
  const keep = new Set();
  let before = queue.firstChild;
  for (const job of shown) {
    let row = rows.get(job.ID);
    if (!row) {
      row = newRow(job);
      rows.set(job.ID, row);
    }
    updateRow(row, job, state);
    if (row.item !== before) queue.insertBefore(row.item, before);
    else before = before.nextSibling;
    keep.add(job.ID);
  }
  for (const [id, row] of rows) {
    if (!keep.has(id)) {
      row.item.remove();
      rows.delete(id);
    }
  }
}
