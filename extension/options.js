// The options page: connecting to the engine with the address it prints, and the take-over of the
// browser's downloads.

import { parseAddress } from './lib/address.js';
import { EngineError, engineState } from './lib/engine.js';
import { loadSettings, saveSettings } from './lib/settings.js';

const $ = (id) => document.getElementById(id);

function show(text, good) {
  $('status').textContent = text;
  $('status').className = 'status ' + (good ? 'good' : 'bad');
}

function connectedText(engine) {
  return 'Connected to Marvolin at ' + engine.origin + '.';
}

// Checks a connection against the engine's state document; gives the text to show and whether it
// is connected.
async function check(engine) {
  try {
    await engineState(engine);
    return { connected: true, text: connectedText(engine) };
  } catch (err) {
    return { connected: false, status: err instanceof EngineError ? err.status : -1, text: err.message };
  }
}

async function connect(event) {
  event.preventDefault();
  const parsed = parseAddress($('address').value);
  if (parsed.error) return show(parsed.error, false);
  show('Connecting…', true);
  const { connected, status, text } = await check(parsed);
  // An engine that is not running yet cannot say whether the key is right; the address is kept so
  // that the extension works once it starts. A key the engine refused is not kept.
  if (connected || status === 0) {
    await saveSettings({ engine: { origin: parsed.origin, port: parsed.port, key: parsed.key } });
    $('address').value = '';
    $('address').placeholder = parsed.origin + '/#•••';
  }
  show(connected ? text : status === 0 ? 'Saved. ' + text : text, connected);
  chrome.runtime.sendMessage({ type: 'refreshBadge' });
}

async function saveDownloads() {
  const minSizeMB = Math.max(0, Number($('minSizeMB').value) || 0);
  await saveSettings({ takeOver: $('takeOver').checked, minSizeMB, leaveAlone: $('leaveAlone').value });
  $('saved').textContent = 'Saved.';
}

async function start() {
  const settings = await loadSettings();
  $('takeOver').checked = settings.takeOver;
  $('minSizeMB').value = String(settings.minSizeMB);
  $('leaveAlone').value = settings.leaveAlone;
  for (const id of ['takeOver', 'minSizeMB', 'leaveAlone']) $(id).addEventListener('change', saveDownloads);
  $('connect').addEventListener('submit', connect);
  if (!settings.engine) return show('Not connected. Paste the address Marvolin prints.', false);
  $('address').placeholder = settings.engine.origin + '/#•••';
  const { text, connected } = await check(settings.engine);
  show(text, connected);
}

start();
