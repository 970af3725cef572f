// The extension's settings, kept in chrome.storage.local only (the key included): nothing is synced
// to the browser's account.

export const DEFAULTS = Object.freeze({
  engine: null,        // { origin, port, key } from the dashboard address
  takeOver: true,      // hand the browser's own downloads to Marvolin
  minSizeMB: 1,        // leave smaller files to the browser
  leaveAlone: '',      // sites whose downloads stay in the browser, one a line
});

export async function loadSettings() {
  const stored = await chrome.storage.local.get(Object.keys(DEFAULTS));
  return { ...DEFAULTS, ...stored };
}

export function saveSettings(changes) {
  return chrome.storage.local.set(changes);
}
