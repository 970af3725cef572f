// The extension's requests to the engine: keyed, marked as the extension's, and only ever to the
// loopback origin.
import test from 'node:test';
import assert from 'node:assert/strict';
import { call, EngineError, post, problem } from '../../extension/lib/engine.js';

const KEY = 'a'.repeat(48);
const ENGINE = { origin: 'http://127.0.0.1:17839', port: 17839, key: KEY };

function recorder(answer = new Response('{"ID":"x"}\n', { status: 200 })) {
  const sent = [];
  const fetchFn = async (url, options) => {
    sent.push({ url, ...options });
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { sent, fetchFn };
}

test('a request carries the key and the extension\'s mark, and follows no redirect', async () => {
  const { sent, fetchFn } = recorder();
  assert.deepEqual(await call(ENGINE, 'do', { json: { Action: 'add', URL: 'https://a.example/f' }, fetchFn }), { ID: 'x' });
  assert.equal(sent[0].url, 'http://127.0.0.1:17839/api/do');
  assert.equal(sent[0].method, 'POST');
  assert.deepEqual(sent[0].headers, { 'X-Marvolin-Key': KEY, 'X-Marvolin-Client': 'Chrome', 'Content-Type': 'application/json' });
  assert.equal(sent[0].body, '{"Action":"add","URL":"https://a.example/f"}');
  assert.equal(sent[0].redirect, 'error');
  assert.equal(sent[0].credentials, 'omit');

  await post(ENGINE, 'import', { query: { capture: 'c-12345678', offset: '0', mime: 'video/webm;codecs=vp8' }, body: 'x', fetchFn });
  assert.equal(sent[1].url, 'http://127.0.0.1:17839/api/import?capture=c-12345678&offset=0&mime=video%2Fwebm%3Bcodecs%3Dvp8');
});

test('a stored origin that is not the loopback engine gets no request and no key', async () => {
  const { sent, fetchFn } = recorder();
  for (const engine of [null, { ...ENGINE, origin: 'http://evil.example:17839' }, { ...ENGINE, origin: 'http://localhost:1' },
    { ...ENGINE, key: '' }]) {
    assert.equal((await post(engine, 'state', { json: {}, fetchFn })).status, -1);
  }
  assert.equal(sent.length, 0);
});

test('refusals come back in words the user can act on', async () => {
  const cases = [
    [new TypeError('Failed to fetch'), 0, 'Marvolin is not running: start it and try again.'],
    [new Response('Use the key under Chrome extension in Marvolin.\n', { status: 401 }), 401, /did not accept the key/],
    [new Response('Already in your queue.\n', { status: 400 }), 400, 'Already in your queue.'],
    [new Response('', { status: 500 }), 500, 'Marvolin answered with status 500.'],
  ];
  for (const [answer, status, message] of cases) {
    const { fetchFn } = recorder(answer);
    await assert.rejects(call(ENGINE, 'do', { json: {}, fetchFn }), (err) => {
      assert.ok(err instanceof EngineError);
      assert.equal(err.status, status);
      if (typeof message === 'string') assert.equal(err.message, message);
      else assert.match(err.message, message);
      return true;
    });
  }
  assert.match(problem({ status: -1, text: '' }), /^Connect the extension to Marvolin first/);
});
