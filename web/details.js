'use strict';
// The transfer details dialog, redrawn on each state while it is open.

// The status the dialog's buttons were drawn for: they are rewritten only when it changes.
let detailStatus = '';
// The link of the job on show, which the state document leaves out: asked for once per opening.
let detailLink = { id: '', url: '' };

function detailsDialog(id) {
  openBox('Transfer details', '<div id="detailBody"></div><div class="box-actions" id="detailActions"></div>',
    { wide: true });
  detail = id;
  detailLink = { id, url: '' };
  renderDetails(data, data.jobs || [], true);
  if (!demo) fetchLink(id);
}

async function fetchLink(id) {
  try {
    const answer = await api('do', { Action: 'link', ID: id });
    if (detail !== id) return;
    detailLink = { id, url: (answer && answer.URL) || '' };
    renderDetails(data, data.jobs || [], true);
  } catch {
    // The link stays out; the rest of the details do not depend on it.
  }
}

function when(ms) {
  return ms > 0 ? new Date(ms).toLocaleString() : '';
}

// Where a finished job's file lies: its folder, in the folder's own style of separator, and its name.
function savedPath(job, state) {
  const folder = job.Dir || state.dir || '';
  const separator = folder.includes('\\') ? '\\' : '/';
  return folder.replace(/[\\/]+$/, '') + separator + job.Name;
}

// A line whose value is worth taking elsewhere: shown in full, with a button that copies it.
function copyLine(label, value) {
  return '<dt>' + label + '</dt><dd class="copyable"><code>' + esc(value) + '</code><button type="button" ' +
    'class="button small" data-action="copyText" data-copy="' + esc(value) + '" aria-label="Copy ' + label.toLowerCase() +
    '">Copy</button></dd>';
}

function wholeLines(job, state) {
  const lines = [];
  if (detailLink.id === job.ID && detailLink.url) lines.push(copyLine('Link', detailLink.url));
  if (job.Status === 'finished') lines.push(copyLine('Saved as', savedPath(job, state)));
  if (job.SHA256) lines.push(copyLine('SHA-256', job.SHA256));
  return lines.length ? '<dl class="facts">' + lines.join('') + '</dl>' : '';
}

function detailLines(job, state, online) {
  const t = vornTransfer(job, online);
  const lines = [['Source', job.Host], ['Destination', vornDestination(state)], ['Status', t.label]];
  const received = bytes(job.Done) + (job.Size > 0 ? ' of ' + bytes(job.Size) : '');
  const mirrors = (job.Mirrors || []).length;
  const more = [['Received', received]];
  if (job.Mode === 'video') more.push(['Streams', 'Managed by yt-dlp']);
  else if (job.Mode === 'torrent') more.push(['Connected peers', String(job.Lanes || 0)]);
  else more.push(['Active file streams', String(job.Lanes || 0)]);
  if (mirrors) {
    more.push(['Sources', job.Status === 'running' && job.Sources > 0
      ? job.Sources + ' of ' + (mirrors + 1) + ' in use' : mirrors + 1 + ' links']);
  }
  if (job.Expect) more.push(['Checksum', job.Status === 'finished' ? 'Matched' : 'Will be checked']);
  more.push(['Protocol', job.Protocol || 'Pending']);
  more.push(['Transfer mode', job.Phase || (job.Automatic ? 'Auto' : 'Manual')]);
  more.push(['Added via', job.Source]);
  if (job.Created > 0) more.push(['Added', when(job.Created)]);
  if (job.Status === 'finished' && job.Ended > 0) more.push(['Finished', when(job.Ended)]);
  const list = (items) => items.map(([k, v]) => '<dt>' + k + '</dt><dd>' + esc(v) + '</dd>').join('');
  return '<dl class="facts">' + list(lines) + '</dl>' +
    (job.Status === 'running' && t.help ? '<p class="help">' + esc(t.help) + '</p>' : '') +
    '<dl class="facts">' + list(more) + '</dl>';
}

function coverageMarkup(job) {
  const kind = (job.Parts || []).length ? 'parallel byte ranges' : job.Mode === 'video' ? 'media progress'
    : 'sequential transfer';
  const cells = assembly.coverage(job, 96).cells;
  return '<p class="coverage-title">File coverage · ' + kind + '</p><div class="coverage" role="img" aria-label="' +
    'File coverage">' + cells.map((v) => '<i data-fill="' + v.toFixed(3) + '"></i>').join('') + '</div>';
}

function detailActions(job, state) {
  if (job.Status === 'offline') return '';
  const buttons = [];
  const b = (action, label, cls = 'button') =>
    '<button type="button" class="' + cls + '" data-action="' + action + '" data-id="' + esc(job.ID) + '">' + label +
    '</button>';
  if (!isActive(job)) buttons.push(b('remove', 'Remove', 'button danger'));
  if (job.Status === 'finished' && state.remote) buttons.push(b('save', 'Save a copy'));
  else if (job.Status === 'finished') buttons.push(b('folder', 'Open folder'), b('open', 'Open file', 'button primary'));
  else if (job.Status !== 'verifying' && job.Status !== 'pausing') {
    buttons.push(isActive(job) ? b('pause', 'Pause') : job.Status === 'failed' ? b('resume', 'Retry')
      : b('resume', 'Resume', 'button primary'));
  }
  return buttons.join('');
}

function renderDetails(state, jobs, online) {
  if (!detail || !modal.open) return;
  const job = jobs.find((j) => j.ID === detail);
  if (!job) {
    closeBox();
    return;
  }
  const body = $('detailBody');
  writeIfChanged(body, '<h3 class="detail-name">' + esc(job.Name) + '</h3>' + detailLines(job, state, online) +
    wholeLines(job, state) + coverageMarkup(job) +
    (job.Error ? '<p class="error-text">' + errorMarkup(job.Error) + '</p>' : ''));
  body.querySelectorAll('.coverage i').forEach((cell) => cell.style.setProperty('--fill', cell.dataset.fill));
  if (detailStatus !== job.Status) {
    detailStatus = job.Status;
    $('detailActions').innerHTML = detailActions(job, state);
  }
}
