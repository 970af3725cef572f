'use strict';
// The sidebar's search panel for Quenvale AI: nothing is requested until the user searches.

const SEARCH_PAGE = 'https://quenvale.ai/search';

function searchAddress(query) {
  const q = (query || '').trim();
  return SEARCH_PAGE + '?' + (q ? 'q=' + encodeURIComponent(q) + '&' : '') + 'source=vorn';
}

function askQuenvale(event) {
  event.preventDefault();
  const field = $('adQuery');
  const address = searchAddress(field.value);
  if (demo) toast('Opens Quenvale AI in the installed app.');
  else if (nativeFolder()) location.href = address;
  else window.open(address, '_blank', 'noopener,noreferrer');
  field.value = '';
}
