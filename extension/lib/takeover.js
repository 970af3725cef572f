// Which of the browser's downloads the extension hands to Marvolin. The browser keeps what Marvolin
// cannot fetch the same way (pages' own data and blob links, other extensions' downloads, private
// windows), what the user leaves to it, and Marvolin's own files.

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

// A host is on the list when it is a listed site or lies under one.
function listed(host, sites) {
  return !!host && sites.some((site) => host === site || host.endsWith('.' + site));
}

// The decision for one download item (chrome.downloads.DownloadItem) under the settings: the
// command that adds it, or null when the browser keeps it. `engineOrigin` is Marvolin's own.
export function takeOverCommand(item, settings, engineOrigin) {
  if (!settings.takeOver || !settings.engine || item.incognito || item.byExtensionId) return null;
  const link = item.finalUrl || item.url || '';
  if (!/^https?:\/\//i.test(link)) return null;
  if (engineOrigin && (link === engineOrigin || link.startsWith(engineOrigin + '/'))) return null;
  const size = item.totalBytes > 0 ? item.totalBytes : item.fileSize > 0 ? item.fileSize : 0;
  if (size > 0 && size < (Number(settings.minSizeMB) || 0) * MB) return null;
  const sites = siteList(settings.leaveAlone);
  if ([item.url, link, item.referrer].some((page) => listed(hostOf(page), sites))) return null;
  const command = { Action: 'add', URL: link };
  if (/^https?:\/\//i.test(item.referrer || '')) command.Referer = item.referrer;
  return command;
}
