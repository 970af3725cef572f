// The dashboard address that Marvolin prints at start, "http://127.0.0.1:PORT/#KEY", read into the
// engine's origin and its key. Only the loopback address is accepted: the key must never travel to
// another computer, and the engine counts only requests that name it as 127.0.0.1 as its own.

const DEFAULT_PORT = 17839;

const NOT_LOOPBACK = 'Use the address Marvolin prints on this computer. It begins with http://127.0.0.1: and the port.';
const NO_KEY = 'The address has no key. Copy the whole address Marvolin prints, with the part after #.';
const BAD_KEY = 'The key after # looks wrong. Copy the whole address Marvolin prints again.';
const EMPTY = 'Paste the address Marvolin prints when it starts, such as http://127.0.0.1:17839/#key.';

// A key as the engine makes it: 48 hexadecimal characters. The dashboard's "Copy key" gives it alone.
const KEY = /^[0-9a-f]{48}$/i;

// Reads what the user pasted: the whole address, the address without "http://", or the key alone
// (for the engine on its usual port). Gives { origin, port, key } or { error }.
export function parseAddress(text) {
  const input = String(text ?? '').trim();
  if (!input) return { error: EMPTY };
  if (KEY.test(input)) return engineAt(DEFAULT_PORT, input);
  let url;
  try {
    url = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(input) ? input : 'http://' + input);
  } catch {
    return { error: NOT_LOOPBACK };
  }
  if (url.protocol !== 'http:' || url.username || url.password) return { error: NOT_LOOPBACK };
  if (url.hostname !== '127.0.0.1' && url.hostname !== 'localhost') return { error: NOT_LOOPBACK };
  if (!url.port || url.port === '0') return { error: NOT_LOOPBACK };
  const key = url.hash.slice(1).trim();
  if (!key) return { error: NO_KEY };
  if (!KEY.test(key)) return { error: BAD_KEY };
  return engineAt(Number(url.port), key);
}

function engineAt(port, key) {
  return { origin: 'http://127.0.0.1:' + port, port, key: key.toLowerCase() };
}

// True for exactly the origins parseAddress gives: checked again before every request, so that a
// changed storage entry cannot send the key elsewhere.
export function isEngineOrigin(origin) {
  const match = /^http:\/\/127\.0\.0\.1:(\d{1,5})$/.exec(String(origin ?? ''));
  return !!match && Number(match[1]) >= 1 && Number(match[1]) <= 65535;
}

// The address to open the dashboard with: it takes the key from the fragment, which never leaves
// the browser, and then removes it from the address bar.
export function dashboardAddress(engine) {
  return engine.origin + '/#' + engine.key;
}
