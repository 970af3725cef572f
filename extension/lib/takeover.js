// Which of the browser's downloads the extension hands to Marvolin. The browser keeps what Marvolin
// cannot fetch (pages' own data and blob links, files on the local network), other extensions' and
// private windows' downloads, what the user leaves to it, and Marvolin's own files.

const MB = 1000 * 1000;

// The user's list of sites, one a line (commas and spaces also part them), as lower-case host
// names; "*.example.com", "https://example.com/path" and "example.com" all name example.com.
export function siteList(text) {
  return String(text ?? '').split(/[\s,]+/).map(siteHost).filter(Boolean);
}

function siteHost(entry) {
  const bare = entry.trim().toLowerCase().replace(/^\*\./, '');
  if (!bare) return '';
  try {
    return new URL(/^[a-z]+:\/\//.test(bare) ? bare : 'http://' + bare).hostname.replace(/\.$/, '');
  } catch {
    return '';
  }
}

function hostOf(link) {
  try {
    return new URL(link).hostname.toLowerCase().replace(/\.$/, '');
  } catch {
    return '';
  }
}

// Hosts of the local network, which Marvolin never downloads from (only the public internet, and
// this computer when it is started for tests): private, shared and link-local IPv4 addresses,
// IPv6 addresses outside global unicast, and the names of the local network's own name service.
const LOCAL_V4 = [['10.0.0.0', 8], ['172.16.0.0', 12], ['192.168.0.0', 16], ['169.254.0.0', 16], ['100.64.0.0', 10]];

function v4Number(host) {
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) < 256)) return null;
  return parts.reduce((sum, p) => sum * 256 + Number(p), 0);
}

function localNetworkHost(host) {
  if (host.endsWith('.local') || host.endsWith('.home.arpa')) return true;
  if (host.startsWith('[')) return !/^\[[23][0-9a-f]{3}:/.test(host) || host.startsWith('[2001:db8:');
  const address = v4Number(host);
  if (address === null) return false;
  return LOCAL_V4.some(([net, bits]) => Math.floor(address / 2 ** (32 - bits)) === Math.floor(v4Number(net) / 2 ** (32 - bits)));
}

// A host is on the list when it is a listed site or lies under one.
function listed(host, sites) {
  return !!host && sites.some((site) => host === site || host.endsWith('.' + site));
}

// The decision for one download item (chrome.downloads.DownloadItem) under the settings: the
// command that adds it, or null when the browser keeps it. `engineOrigin` is Marvolin's own.
export function takeOverCommand(item, settings, engineOrigin) {
  if (!settings.takeOver || !settings.engine || item.incognito || item.byExtensionId) return null;
  const link = item.finalUrl || item.url || '';
  if (!/^https?:\/\//i.test(link) || localNetworkHost(hostOf(link))) return null;
  if (engineOrigin && (link === engineOrigin || link.startsWith(engineOrigin + '/'))) return null;
  const size = item.totalBytes > 0 ? item.totalBytes : item.fileSize > 0 ? item.fileSize : 0;
  if (size > 0 && size < (Number(settings.minSizeMB) || 0) * MB) return null;
  const sites = siteList(settings.leaveAlone);
  if ([item.url, link, item.referrer].some((page) => listed(hostOf(page), sites))) return null;
  const command = { Action: 'add', URL: link };
  if (/^https?:\/\//i.test(item.referrer || '')) command.Referer = item.referrer;
  return command;
}
