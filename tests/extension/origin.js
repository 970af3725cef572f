'use strict';
// A loopback web site for the extension's tests: pages, files of the test pattern offered as
// downloads, and media, with every request's path and Referer noted.

const http = require('node:http');
const { pattern } = require('../web/harness');

async function startSite() {
  const routes = new Map();
  const requests = [];
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    requests.push({ path, referer: req.headers.referer || '' });
    const route = routes.get(path);
    if (!route) return res.writeHead(404).end('not found');
    const headers = { 'Content-Type': route.type, 'Content-Length': route.body.length, 'Cache-Control': 'no-store' };
    if (route.attachment) headers['Content-Disposition'] = 'attachment; filename="' + route.attachment + '"';
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : route.body);
  });
  const port = await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
  return {
    url: (path) => 'http://127.0.0.1:' + port + path,
    requests,
    page(path, html) {
      routes.set(path, { type: 'text/html; charset=utf-8', body: Buffer.from(html) });
    },
    file(path, size, attachment) {
      const body = pattern(0, size);
      routes.set(path, { type: 'application/octet-stream', body, attachment });
      return body;
    },
    media(path, body, type) {
      routes.set(path, { type, body });
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startSite };
