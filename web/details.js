'use strict';
// The transfer details dialog, redrawn on each state while it is open.

// The status the dialog's buttons were drawn for: they are rewritten only when it changes.
let detailStatus = '';

function detailsDialog(id) {
  openBox('Transfer details', '<div id="detailBody"></div><div class="box-actions" id="detailActions"></div>',
    { wide: true });
  detail = id;
  renderDetails(data, data.jobs || [], true);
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
    coverageMarkup(job) + (job.Error ? '<p class="error-text">' + errorMarkup(job.Error) + '</p>' : '') +
    (job.SHA256 ? '<p class="hash"><small>SHA-256</small><code>' + esc(job.SHA256) + '</code></p>' : ''));
  body.querySelectorAll('.coverage i').forEach((cell) => cell.style.setProperty('--fill', cell.dataset.fill));
  if (detailStatus !== job.Status) {
    detailStatus = job.Status;
    $('detailActions').innerHTML = detailActions(job, state);
  }
}
