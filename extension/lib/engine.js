// Requests to the Marvolin engine on this computer: every one names the extension
// ("X-Marvolin-Client: Chrome", so the engine files added links under Source "Chrome" and lights
// the dashboard's extension light) and carries the key, and only ever goes to the loopback origin.

import { isEngineOrigin } from './address.js';

const NOT_RUNNING = 'Marvolin is not running: start it and try again.';
const WRONG_KEY = 'Marvolin did not accept the key. Paste the address Marvolin prints, with its key, ' +
  "in the extension's options.";
export const NOT_CONNECTED = "Connect the extension to Marvolin first: paste the address Marvolin prints in the extension's options.";

const TIMEOUT_MS = 15000;

// An answer the engine refused, or no answer at all (status 0). `message` is for the user.
export class EngineError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

// One keyed POST to a route under "/api/". `body` is sent as it is (a Blob for media pieces), or
// `json` as JSON. Gives { status, text } for every answer; an answer that never came has status 0.
export async function post(engine, route, { json, body, query, timeout = TIMEOUT_MS, fetchFn = fetch } = {}) {
  if (!engine || !engine.key || !isEngineOrigin(engine.origin)) return { status: -1, text: NOT_CONNECTED };
  const url = engine.origin + '/api/' + route + (query ? '?' + new URLSearchParams(query) : '');
  const headers = { 'X-Marvolin-Key': engine.key, 'X-Marvolin-Client': 'Chrome' };
  if (json !== undefined) headers['Content-Type'] = 'application/json';
  else headers['Content-Type'] = 'application/octet-stream';
  try {
    const res = await fetchFn(url, {
      method: 'POST', headers, body: json !== undefined ? JSON.stringify(json) : body,
      credentials: 'omit', cache: 'no-store', redirect: 'error', signal: AbortSignal.timeout(timeout),
    });
    return { status: res.status, text: await res.text() };
  } catch {
    return { status: 0, text: NOT_RUNNING };
  }
}

// The user-facing text of an answer that is not a success.
export function problem(answer) {
  if (answer.status === 0) return NOT_RUNNING;
  if (answer.status === -1) return NOT_CONNECTED;
  if (answer.status === 401) return WRONG_KEY;
  return answer.text.trim() || 'Marvolin answered with status ' + answer.status + '.';
}

// The JSON of a successful answer (null for 204), or an EngineError with the problem.
export async function call(engine, route, options) {
  const answer = await post(engine, route, options);
  if (answer.status < 200 || answer.status > 299) throw new EngineError(problem(answer), answer.status);
  return answer.text ? JSON.parse(answer.text) : null;
}

export const engineState = (engine, fetchFn) => call(engine, 'state', { json: {}, fetchFn });
export const engineCommand = (engine, command, fetchFn) => call(engine, 'do', { json: command, fetchFn });
