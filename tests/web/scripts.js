'use strict';
// Loads dashboard scripts into this test process the way the page loads them: as classic scripts
// sharing one global scope, so that the unit tests call the page's own functions.

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const WEB = path.join(__dirname, '..', '..', 'web');
const loaded = new Set();

// Runs the named files of the web folder in order (each once per process) and gives access to
// their top-level names: `const { bytes } = pageScripts('format.js')`.
function pageScripts(...names) {
  for (const name of names) {
    if (loaded.has(name)) continue;
    loaded.add(name);
    vm.runInThisContext(fs.readFileSync(path.join(WEB, name), 'utf8'), { filename: path.join(WEB, name) });
  }
  return new Proxy({}, { get: (_, name) => vm.runInThisContext(String(name)) });
}

module.exports = { pageScripts };
