'use strict';
// What a queue row shows of a job, and its elements: a row keeps them while its job is in view,
// so that its progress bar eases to the new width.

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
  return { left, right: percent === null ? '—' : percent + '%', percent, width: percent || 0,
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

// A row button: its tooltip is the short label, while its accessible name says which file it
// acts on, since a list of rows all offering "Pause" tells a screen reader user nothing.
function actionButton(action, id, title, iconName, name) {
  return '<button type="button" class="icon-button" data-action="' + action + '" data-id="' + esc(id) +
    '" aria-label="' + esc(name) + '" title="' + title + '">' + icon(iconName) + '</button>';
}

function rowActions(job, state) {
  const id = job.ID;
  const file = job.Name;
  const buttons = [];
  if (job.Status === 'finished' && state.remote) {
    buttons.push(actionButton('save', id, 'Save to this device', 'download', 'Save ' + file + ' to this device'));
  } else if (job.Status === 'finished') {
    buttons.push(actionButton('open', id, 'Open file', 'open', 'Open ' + file));
    buttons.push(actionButton('folder', id, 'Open folder', 'folder', 'Open the folder of ' + file));
  } else if (job.Status === 'running' || job.Status === 'queued') {
    buttons.push(actionButton('pause', id, 'Pause', 'pause', 'Pause ' + file));
  } else if (job.Status === 'failed') buttons.push(actionButton('resume', id, 'Retry', 'retry', 'Retry ' + file));
  else if (job.Status === 'paused') buttons.push(actionButton('resume', id, 'Resume', 'play', 'Resume ' + file));
  if (!isActive(job) && job.Status !== 'offline') buttons.push(actionButton('remove', id, 'Remove', 'trash', 'Remove ' + file));
  buttons.push(actionButton('details', id, 'Transfer details', 'more', 'Transfer details of ' + file));
  return buttons.join('');
}

// The job whose row a click on its empty space selected: the file map shows it.
let selectedJob = '';

function selectRow(id) {
  selectedJob = id;
  assembly.focus(id);
  render(data);
}

// A job that Marvolin's stop paused, rather than the user.
function interrupted(job) {
  return job.Status === 'paused' && Boolean(job.Interrupted);
}

function rowNote(job) {
  if (interrupted(job)) {
    return esc(TEXTS.interrupted) + (data && data.autoResume ? '' : ' <button type="button" class="link-button" ' +
      'data-action="resumeOnStart">' + esc(TEXTS.resumeOnStart) + '</button>');
  }
  const show = job.Error && (job.Status === 'failed' || (job.Status === 'queued' && job.RetryAt > 0));
  return show ? errorMarkup(job.Error) : '';
}

// A row's elements, built once per job while the job is in view.
function newRow(job) {
  const item = document.createElement('div');
  item.className = 'item';
  item.dataset.id = job.ID;
  item.innerHTML = '<div class="row" data-action="select" data-id="' + esc(job.ID) + '">' +
    '<span class="kind"></span><div class="row-body"><div class="row-head"></div>' +
    '<div class="bar" role="progressbar" aria-valuemin="0" aria-valuemax="100"><i></i></div><div class="row-progress"></div></div>' +
    '<div class="row-state"></div><div class="row-actions"></div></div><p class="note" hidden></p>';
  const pick = (selector) => item.querySelector(selector);
  return { item, kind: pick('.kind'), head: pick('.row-head'), bar: pick('.bar'), fill: pick('.bar i'),
    progress: pick('.row-progress'), state: pick('.row-state'), actions: pick('.row-actions'), note: pick('.note'),
    shown: {}, top: null };
}

// Everything a row shows of a job, as plain values, so that two polls compare part by part.
function rowView(job, state) {
  const type = jobType(job);
  const p = rowProgress(job);
  const note = rowNote(job);
  return {
    status: 'item ' + job.Status + (note ? ' noted' : '') + (interrupted(job) ? ' interrupted' : '') +
      (job.ID === selectedJob ? ' selected' : ''),
    type: 'kind ' + type,
    icon: icon(TYPE_ICONS[type]),
    head: '<span class="name" title="' + esc(job.Name) + '">' + esc(job.Name) + '</span>' +
      '<span class="meta">' + rowMeta(job) + '</span>',
    progress: '<span>' + esc(p.left) + '</span><span>' + p.right + '</span>',
    indeterminate: p.indeterminate,
    fill: 'scaleX(' + p.width / 100 + ')',
    // No value while the size is unknown: the bar is then indeterminate for assistive technology too.
    value: p.percent === null ? '' : String(p.percent),
    label: 'Progress of ' + job.Name,
    state: rowState(job),
    actions: rowActions(job, state),
    note,
  };
}

// How each part of a row view reaches the row's elements.
const ROW_WRITERS = {
  status: (row, value) => { row.item.className = value; },
  type: (row, value) => { row.kind.className = value; },
  icon: (row, value) => { row.kind.innerHTML = value; },
  head: (row, value) => { row.head.innerHTML = value; },
  progress: (row, value) => { row.progress.innerHTML = value; },
  indeterminate: (row, value) => { row.bar.classList.toggle('indeterminate', value); },
  fill: (row, value) => { row.fill.style.transform = value; },
  value: (row, value) => {
    if (value) row.bar.setAttribute('aria-valuenow', value);
    else row.bar.removeAttribute('aria-valuenow');
  },
  label: (row, value) => { row.bar.setAttribute('aria-label', value); },
  state: (row, value) => { row.state.innerHTML = value; },
  actions: (row, value) => { row.actions.innerHTML = value; },
  note: (row, value) => {
    row.note.hidden = !value;
    row.note.innerHTML = value;
    row.note.title = row.note.textContent;
  },
};

// Writes only the parts of the row that differ from what it shows: a poll that changes nothing in
// a job touches nothing of its row.
function updateRow(row, job, state) {
  const view = rowView(job, state);
  for (const part in ROW_WRITERS) if (view[part] !== row.shown[part]) ROW_WRITERS[part](row, view[part]);
  row.shown = view;
}
