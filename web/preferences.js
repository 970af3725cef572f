'use strict';
// What this browser keeps of the page's own choices, apart from the engine's settings: the colour
// scheme and the notifications for finished downloads. Both apply at once and stay in local storage.
// Loaded in the head, so that a chosen scheme is there before the first drawing.

const THEMES = [['', 'Same as the system'], ['light', 'Light'], ['dark', 'Dark']];

function stored(name) {
  try {
    return localStorage.getItem(name) || '';
  } catch {
    return '';
  }
}

function store(name, value) {
  try {
    if (value) localStorage.setItem(name, value);
    else localStorage.removeItem(name);
  } catch {
    // Without local storage the choice lasts as long as the page.
  }
}

// The chosen scheme, "" following the system's preference.
function theme() {
  const chosen = stored('vorn-theme');
  return THEMES.some(([value]) => value === chosen) ? chosen : '';
}

function showTheme(value) {
  if (value) document.documentElement.dataset.theme = value;
  else delete document.documentElement.dataset.theme;
}

function applyTheme(value) {
  store('vorn-theme', value);
  showTheme(value);
}

function notifying() {
  return typeof Notification === 'function' && stored('vorn-notify') === 'on';
}

// Turning notifications on asks the browser once; a refusal turns the switch back off and says
// where to change it.
async function setNotifying(box) {
  if (!box.checked) {
    store('vorn-notify', '');
    return;
  }
  const permission = typeof Notification !== 'function' ? 'denied'
    : Notification.permission === 'default' ? await Notification.requestPermission() : Notification.permission;
  const allowed = permission === 'granted';
  box.checked = allowed;
  store('vorn-notify', allowed ? 'on' : '');
  complain(allowed ? '' : TEXTS.notifyDenied);
}

// The settings' fields for these choices, in the General tab.
function preferenceFields() {
  return '<label class="field"><span>Appearance</span><select id="setTheme">' + THEMES.map(([value, label]) =>
    '<option value="' + value + '"' + (value === theme() ? ' selected' : '') + '>' + label + '</option>').join('') +
    '</select></label>' + check('setNotify', 'Notify me when a download finishes', notifying());
}

function bindPreferenceFields() {
  $('setTheme').addEventListener('change', (event) => applyTheme(event.target.value));
  $('setNotify').addEventListener('change', (event) => setNotifying(event.target));
}

showTheme(theme());
