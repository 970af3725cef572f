// The extension's service worker: the context menu, the take-over of the browser's downloads, the
// toolbar badge and the uploads of "Save as it plays" (the page's recorder cannot reach the engine
// itself, as page scripts cannot). Listeners are registered at the top level so that each event
// wakes the worker.

import { engineCommand, engineState, post } from './lib/engine.js';
import { runningCount } from './lib/jobs.js';
import { MENU_ITEMS, menuCommand } from './lib/menu.js';
import { loadSettings } from './lib/settings.js';
import { takeOverCommand } from './lib/takeover.js';

const PIECE_TIMEOUT_MS = 120000;

// The badge is refreshed twice a minute; the browser may drop alarms when it restarts.
function watchBadge() {
  chrome.alarms.create('badge', { periodInMinutes: 0.5 });
  refreshBadge();
}

chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.removeAll(() => {
    for (const item of MENU_ITEMS) chrome.contextMenus.create(item);
  });
  watchBadge();
});

chrome.runtime.onStartup.addListener(watchBadge);
chrome.alarms.onAlarm.addListener(refreshBadge);
chrome.storage.onChanged.addListener((changes, area) => {
  if (area === 'local' && changes.engine) refreshBadge();
});

function notify(message, title = 'Marvolin') {
  chrome.notifications.create({ type: 'basic', iconUrl: 'icons/icon128.png', title, message });
}

// A click in the context menu: adds its link and tells the user what became of it. Gives the
// engine's answer ({ ID }), or null when the link was not added.
async function menuClicked(info) {
  const refused = 'Marvolin could not add this link';
  const { command, error } = menuCommand(info);
  if (error) {
    notify(error, refused);
    return null;
  }
  try {
    const added = await engineCommand((await loadSettings()).engine, command);
    notify(command.Mode === 'video' ? 'Marvolin is downloading the video of this page.'
      : 'Marvolin is downloading ' + command.URL + '.', 'Added to Marvolin');
    refreshBadge();
    return added;
  } catch (err) {
    notify(err.message, refused);
    return null;
  }
}

chrome.contextMenus.onClicked.addListener((info) => { menuClicked(info); });

// The browser has the response's headers (and so the size) when it asks for a file name: the
// moment to decide. A download Marvolin took is cancelled and taken off the browser's list; one it
// refused goes on in the browser, and the user learns why.
chrome.downloads.onDeterminingFilename.addListener((item, suggest) => {
  takeOver(item, suggest);
  return true;
});

async function takeOver(item, suggest) {
  const settings = await loadSettings();
  const command = takeOverCommand(item, settings, settings.engine?.origin);
  if (!command) return suggest();
  try {
    await engineCommand(settings.engine, command);
  } catch (err) {
    notify(err.message + ' The browser downloads the file itself.', 'Marvolin could not take this download');
    return suggest();
  }
  await chrome.downloads.cancel(item.id);
  await chrome.downloads.erase({ id: item.id });
  const name = (item.filename || '').split(/[\\/]/).pop();
  notify('Marvolin is downloading ' + (name || command.URL) + '.', 'Added to Marvolin');
  refreshBadge();
}

// The badge counts the transfers that run; its title says when the engine cannot be reached.
async function refreshBadge() {
  const { engine } = await loadSettings();
  if (!engine) {
    await chrome.action.setBadgeText({ text: '' });
    return chrome.action.setTitle({ title: 'Marvolin: not connected' });
  }
  try {
    const running = runningCount((await engineState(engine)).jobs);
    await chrome.action.setBadgeBackgroundColor({ color: '#72f2c1' });
    await chrome.action.setBadgeText({ text: running ? String(running) : '' });
    await chrome.action.setTitle({ title: running ? 'Marvolin: ' + running + ' running' : 'Marvolin' });
  } catch (err) {
    await chrome.action.setBadgeText({ text: '' });
    await chrome.action.setTitle({ title: 'Marvolin: ' + err.message });
  }
}

// The recorder's requests: one piece, or the end of a capture. Answers { status, text } so that
// the recorder decides what comes next.
async function captureRequest(message) {
  const { engine } = await loadSettings();
  if (message.type === 'captureDone') return post(engine, 'import-done', { query: { capture: message.capture } });
  const body = await (await fetch('data:application/octet-stream;base64,' + message.data)).blob();
  return post(engine, 'import', { query: message.query, body, timeout: PIECE_TIMEOUT_MS });
}

chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (sender.id !== chrome.runtime.id) return false;
  if (message?.type === 'capturePiece' || message?.type === 'captureDone') {
    captureRequest(message).then(reply);
    return true;
  }
  if (message?.type === 'refreshBadge') refreshBadge();
  return false;
});

// For the browser's developer tools and the tests: the handlers as the events call them.
globalThis.marvolin = { menuClicked, refreshBadge };
