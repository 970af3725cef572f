'use strict';
// The settings dialog: four tabs, every setting sent at once with "settings".

function wholeNumber(text) {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}

// The "settings" command of the settings dialog's fields, every setting at once.
function settingsCommand(fields, state) {
  const folder = (fields.folder || '').trim();
  const rate = (fields.rate || '').trim();
  const perSecond = Number(rate) * 1000000;
  return {
    Limit: wholeNumber(fields.limit),
    Connections: wholeNumber(fields.connections),
    Adaptive: Boolean(fields.adaptive),
    Dir: folder === state.dir ? '' : folder,
    // A figure that is no number goes out as -1 so that the engine's refusal names the speed limit.
    RateLimit: rate === '' ? 0 : Number.isFinite(perSecond) ? Math.round(perSecond) : -1,
    SkipVerify: !fields.verify,
    AutoResume: Boolean(fields.resume),
    Schedule: Boolean(fields.schedule),
    From: minutesOf(fields.from, state.from || 0),
    Until: minutesOf(fields.until, state.until || 0),
    HTTP3: Boolean(fields.http3),
    Boost: Boolean(fields.boost),
    LAN: Boolean(fields.lan === undefined ? state.lan : fields.lan),
    SignIn: fields.signIn || '',
  };
}

// The settings tab that a refusal concerns.
function refusalTab(message) {
  const text = (message || '').toLowerCase();
  if (text.includes('folder') || text.includes('path') || text.includes('network')) return 'general';
  if (text.includes('schedule') || text.includes('times')) return 'schedule';
  return 'speed';
}

const TABS = [['general', 'General'], ['speed', 'Speed'], ['schedule', 'Schedule'], ['tools', 'Tools']];
const SIGN_INS = [['', 'Off (public videos only)'], ['chrome', 'Chrome'], ['safari', 'Safari'], ['firefox', 'Firefox'],
  ['edge', 'Edge'], ['brave', 'Brave'], ['chromium', 'Chromium'], ['opera', 'Opera'], ['vivaldi', 'Vivaldi']];

function check(id, label, on, disabled = false) {
  return '<label class="check"><input type="checkbox" id="' + id + '"' + (on ? ' checked' : '') +
    (disabled ? ' disabled' : '') + '><span>' + label + '</span></label>';
}

// The Windows build's libcurl speaks no HTTP/3: the setting is kept but cannot be turned on there.
function http3Check(state) {
  if (state.http3Available === false)
    return check('setHttp3', 'Try HTTP/3 when a server offers it (not available in this build)', state.http3, true);
  return check('setHttp3', 'Try HTTP/3 when a server offers it (experimental)', state.http3);
}

function generalPane(state) {
  const picker = !demo && nativeFolder()
    ? '<button type="button" class="button" data-action="chooseFolder">Choose…</button>' : '';
  return '<label class="field"><span>Download folder' + (state.remote ? ' on the server' : '') + '</span>' +
    '<span class="inline"><input id="setFolder" type="text" spellcheck="false" value="' + esc(state.dir) + '"' +
    (demo ? ' disabled' : '') + '>' + picker + '</span></label>' +
    check('setResume', 'Resume unfinished downloads when Marvolin starts', state.autoResume) +
    check('setVerify', 'Compute a SHA-256 checksum when a download finishes', !state.skipVerify) +
    preferenceFields() + phoneAccessField(state);
}

function speedPane(state) {
  const rate = state.rateLimit > 0 ? String(state.rateLimit / 1000000) : '';
  return '<div class="two"><label class="field"><span>Downloads at once</span><input id="setLimit" type="number" ' +
    'min="1" max="6" step="1" value="' + esc(state.limit) + '"></label>' +
    '<label class="field"><span>Max streams per file</span><input id="setConnections" type="number" min="1" max="64" ' +
    'step="1" value="' + esc(state.connections) + '"></label></div>' +
    '<div class="presets">' + [8, 16, 32, 64].map((n) =>
      '<button type="button" class="button small" data-action="preset" data-value="' + n + '">' + n + '</button>').join('') +
    '</div>' + check('setAdaptive', 'Auto-tune parallel streams', state.adaptive) +
    check('setBoost', 'Maximum speed mode', state.boost) +
    '<label class="field"><span>Speed limit (MB/s)</span><input id="setRate" type="number" min="0" step="0.1" ' +
    'placeholder="Unlimited" value="' + esc(rate) + '"></label>' +
    http3Check(state);
}

function schedulePane(state) {
  return check('setSchedule', 'Only download during these hours', state.schedule) +
    '<div class="two"><label class="field"><span>From</span><input id="setFrom" type="time" value="' +
    clock(state.from ?? 60) + '"></label><label class="field"><span>Until</span><input id="setUntil" type="time" value="' +
    clock(state.until ?? 420) + '"></label></div>';
}

function toolsPane(state) {
  return '<p class="dim">yt-dlp finds the streams of video pages, FFmpeg joins their audio and video, Deno runs ' +
    'video site scripts and aria2 downloads torrent and magnet links.</p>' +
    '<div id="videoSetup" class="video-setup" data-place="settings"></div>' +
    '<label class="field"><span>Sign in to video sites with</span><select id="setSignIn">' + SIGN_INS.map(([v, l]) =>
      '<option value="' + v + '"' + (v === (state.signIn || '') ? ' selected' : '') + '>' + l + '</option>').join('') +
    '</select></label>';
}

function settings() {
  const state = data;
  const panes = { general: generalPane(state), speed: speedPane(state), schedule: schedulePane(state),
    tools: toolsPane(state) };
  openBox('Settings', '<form id="settingsForm" class="form settings">' +
    '<div class="tabs" role="tablist">' + TABS.map(([name, label]) =>
      '<button type="button" class="tab" role="tab" id="tab-' + name + '" data-action="tab" data-tab="' + name +
      '" aria-controls="pane-' + name + '">' + label + '</button>').join('') + '</div>' +
    TABS.map(([name]) => '<section class="pane" role="tabpanel" id="pane-' + name + '" aria-labelledby="tab-' + name +
      '">' + panes[name] + '</section>').join('') +
    '<div class="box-actions">' + (state.remote || demo ? ''
      : '<button type="button" class="button danger-ghost" data-action="quit">Quit engine</button>') +
    '<button type="submit" class="button primary">Save settings</button></div></form>', { wide: true });
  showTab('general');
  $('settingsForm').addEventListener('submit', sendSettings);
  bindPreferenceFields();
  updateToolsPanel();
}

function showTab(name) {
  document.querySelectorAll('#settingsForm .tab').forEach((tab) => {
    const on = tab.dataset.tab === name;
    tab.classList.toggle('on', on);
    tab.setAttribute('aria-selected', String(on));
    tab.tabIndex = on ? 0 : -1;
  });
  document.querySelectorAll('#settingsForm .pane').forEach((pane) => {
    pane.hidden = pane.id !== 'pane-' + name;
  });
}

function settingsFields() {
  const on = (id) => $(id).checked;
  return {
    folder: $('setFolder').value, resume: on('setResume'), verify: on('setVerify'), limit: $('setLimit').value,
    connections: $('setConnections').value, adaptive: on('setAdaptive'), boost: on('setBoost'), rate: $('setRate').value,
    http3: on('setHttp3'), schedule: on('setSchedule'), from: $('setFrom').value, until: $('setUntil').value,
    signIn: $('setSignIn').value, lan: on('setLan'),
  };
}

async function sendSettings(event) {
  event.preventDefault();
  complain('');
  const sent = await act('settings', settingsCommand(settingsFields(), data));
  if (sent !== undefined && !modal.open) toast('Settings saved');
}

function chooseFolder() {
  const picker = nativeFolder();
  const field = $('setFolder');
  if (picker && field) picker.postMessage(field.value);
}

// The desktop shell answers the folder picker through this call.
function vornFolderPicked(path) {
  const field = $('setFolder');
  if (field && typeof path === 'string' && path) field.value = path;
}
