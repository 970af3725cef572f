'use strict';
// Pairing: the connect dialog for the dashboard key, the Chrome extension dialog, the prompt for
// a phone that asks to pair and the pairing code.

function renderPairing(state) {
  const request = state.pairRequest;
  if (!request) {
    asked = '';
    return;
  }
  // A request that replaced another under the same name is a new question for the user.
  if (request.ID === asked) return;
  asked = request.ID;
  openBox('Allow this phone?', '<p>The phone <b>' + esc(request.Name) + '</b> at ' + esc(request.IP) +
    ' wants to connect to Marvolin. It will be able to add downloads here and copy finished files.</p>' +
    '<p class="dim">Only allow a phone you recognise.</p><div class="box-actions">' +
    '<button type="button" class="button" data-action="pairdeny" data-id="' + esc(request.ID) + '">Deny</button>' +
    '<button type="button" class="button primary" data-action="pairallow" data-id="' + esc(request.ID) +
    '">Allow</button></div>');
}

function connectDialog() {
  openBox('Connect to Marvolin', '<form id="connectForm" class="form">' +
    '<p>Use the private key from your engine window or terminal link.</p>' +
    '<label class="field"><span>Pairing key</span><input id="connectKey" type="password" autocomplete="off" ' +
    'spellcheck="false"></label><div class="box-actions"><button type="submit" class="button primary">Connect</button>' +
    '</div></form>');
  $('connectForm').addEventListener('submit', (event) => {
    event.preventDefault();
    key = $('connectKey').value.trim();
    keepKey();
    closeBox();
    refresh(true);
  });
  $('connectKey').focus();
}

function pagePort() {
  return location.port || '17839';
}

function extensionDialog() {
  openBox('Chrome extension', '<ol class="steps"><li>Open <b>chrome://extensions</b> in Chrome and switch on ' +
    '<b>Developer mode</b>.</li><li>Choose <b>Load unpacked</b> and select the folder <b>Marvolin-Chrome</b> that ' +
    'came with Marvolin (in Marvolin\'s source code it is the folder <b>extension</b>).</li>' +
    '<li>With this dashboard open, click the Marvolin icon in the browser\'s toolbar and choose <b>Connect to this ' +
    'dashboard</b>. Or open the extension\'s <b>Options</b> and paste <b>http://127.0.0.1:' + esc(pagePort()) +
    '/#</b> followed by this key as the <b>Dashboard address</b>.</li></ol>' +
    '<div class="keybox" id="keyBox" tabindex="0">' + (demo ? 'Pairing is disabled in the demo.' : esc(key)) + '</div>' +
    '<div class="box-actions"><span class="dim">Use port ' + esc(pagePort()) + '</span>' +
    '<button type="button" class="button primary" data-action="copy">' + icon('check') + '<span>Copy key</span>' +
    '</button></div>');
}

async function copyKey(button) {
  const label = button.querySelector('span');
  if (demo) {
    label.textContent = 'Preview only';
    return;
  }
  try {
    await navigator.clipboard.writeText(key);
    label.textContent = 'Copied';
  } catch {
    const range = document.createRange();
    range.selectNodeContents($('keyBox'));
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    label.textContent = 'Press Copy';
  }
}

function pairCodeText(code) {
  const digits = String(code || '');
  return digits.length === 6 ? digits.slice(0, 3) + ' ' + digits.slice(3) : digits;
}

async function pairCode() {
  try {
    showPairCode(await api('do', { Action: 'paircode' }));
  } catch (err) {
    complain(err.message);
  }
}
