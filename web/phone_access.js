'use strict';
// Phone access in the settings: the switch that lets the Marvolin phone app connect from this
// network, and the pairing code with the addresses at which a phone finds this computer.

// Where a phone on this network reaches the engine: "192.168.1.20:17839 or 10.0.0.5:17839".
function pairAddressText(addresses, port) {
  const list = (addresses || []).map((address) => address + ':' + port);
  if (!list.length) return 'No network address found. Connect this computer to your Wi-Fi or network.';
  return 'The app finds Marvolin at ' + list.join(' or ') + '.';
}

// What the phone access field says under its switch.
function phoneAccessNote(state) {
  if (state.open) return 'Phones on your network can pair with a code or ask to connect.';
  if (state.lan) return 'Phone access could not start. Another program may be using port ' + state.port + '.';
  return 'Turn this on to pair the Marvolin app on your phone.';
}

function phoneAccessField(state) {
  const pairing = state.open
    ? '<div class="inline"><button type="button" class="button" data-action="paircode">Show pairing code</button>' +
      '<b class="paircode" id="paircode" aria-live="polite"></b></div><p class="dim" id="pairAddresses"></p>' : '';
  return '<div class="field"><span>Phone access</span>' +
    check('setLan', 'Let the Marvolin phone app connect from this network', state.lan) +
    '<p class="dim" id="phoneNote">' + esc(phoneAccessNote(state)) + '</p>' + pairing + '</div>';
}

// The answer of "paircode": the six digits as two groups of three, and where the phone connects.
function showPairCode(answer) {
  const code = $('paircode');
  if (code) code.textContent = pairCodeText(answer && answer.Code);
  const where = $('pairAddresses');
  if (where) {
    where.textContent = pairAddressText(answer && answer.Addresses, (data && data.port) || pagePort()) +
      ' The code works once, for five minutes.';
  }
}
