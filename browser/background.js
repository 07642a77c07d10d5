// Catches downloads that match the rules, offers the context menus and hands both to Velmora
// through velmdi-native-host. The browser's own download is cancelled only once the host says
// Velmora took it; otherwise it goes on untouched.
'use strict';

if (typeof importScripts === 'function')
  importScripts('rules.js');   // Chromium's service worker; Firefox loads rules.js itself

async function cookieHeader(url) {
  try {
    const cookies = await api.cookies.getAll({ url });
    return cookies.map((c) => `${c.name}=${c.value}`).join('; ');
  } catch (e) {
    return '';
  }
}

// The title of the tab showing url. Compared by hand: a URL is no match pattern (Firefox's
// patterns take no port, and a query or '*' in the URL would mean something else).
async function pageTitle(url) {
  if (!url)
    return '';
  const page = url.split('#')[0];
  const tabs = await api.tabs.query({}).catch(() => []);
  const tab = tabs.find((t) => t.active && t.url && t.url.split('#')[0] === page) ||
              tabs.find((t) => t.url && t.url.split('#')[0] === page);
  return tab ? tab.title || '' : '';
}

// Chromium's pause stops reading and keeps the connection. Firefox's drops it, and its resume asks
// the server again for the rest: that fails where the server takes no ranges or the link was good
// for one request, so there the download runs on while the host is asked.
const pauseKeepsConnection = typeof api.runtime.getBrowserInfo !== 'function';

api.downloads.onCreated.addListener(async (item) => {
  if (item.byExtensionId === api.runtime.id || item.state !== 'in_progress')
    return;
  const options = await loadOptions();
  if (!matchesRules(item, options))
    return;
  // held while the host answers; resumed when it does not take it
  let paused = false;
  if (pauseKeepsConnection) {
    try {
      await api.downloads.pause(item.id);
      paused = true;
    } catch (e) {
      // not pausable (yet): it keeps running while we ask
    }
  }
  const url = item.finalUrl || item.url;
  const answer = await askHost({
    type: 'add',
    url,
    referrer: item.referrer || '',
    cookies: await cookieHeader(url),
    filename: item.filename ? item.filename.split(/[\\/]/).pop() : '',
    size: item.totalBytes > 0 ? item.totalBytes : (item.fileSize > 0 ? item.fileSize : null),
    description: await pageTitle(item.referrer),
    queue: Boolean(options.queueDirectly),
  });
  if (answer.ok) {
    await api.downloads.cancel(item.id).catch(() => {});
  } else {
    console.warn('Velmora did not take the download:', answer.error);
    if (paused)
      await api.downloads.resume(item.id).catch(() => {});
  }
});

function createMenus() {
  api.contextMenus.removeAll(() => {
    api.contextMenus.create({ id: 'velmora-link', title: 'Download with Velmora', contexts: ['link'] });
    api.contextMenus.create({ id: 'velmora-page', title: 'Download all links with Velmora', contexts: ['page', 'selection'] });
  });
}
api.runtime.onInstalled.addListener(createMenus);
api.runtime.onStartup.addListener(createMenus);

// Runs in the page: the links of the document, or of the selection only.
function collectLinks(selectionOnly) {
  const selection = window.getSelection();
  const ranges = [];
  if (selectionOnly && selection)
    for (let i = 0; i < selection.rangeCount; i++)
      ranges.push(selection.getRangeAt(i));
  return Array.from(document.querySelectorAll('a[href]'))
    .filter((a) => !selectionOnly || ranges.some((r) => r.intersectsNode(a)))
    .map((a) => a.href);
}

api.contextMenus.onClicked.addListener(async (info, tab) => {
  const options = await loadOptions();
  if (info.menuItemId === 'velmora-link') {
    const answer = await askHost({
      type: 'add', url: info.linkUrl, referrer: info.pageUrl || '', cookies: await cookieHeader(info.linkUrl),
      filename: '', size: null, description: tab ? tab.title || '' : '', queue: Boolean(options.queueDirectly),
    });
    if (!answer.ok)
      console.warn('Velmora did not take the link:', answer.error);
    return;
  }
  if (info.menuItemId === 'velmora-page' && tab) {
    const [result] = await api.scripting.executeScript({
      target: { tabId: tab.id, frameIds: [info.frameId || 0] },
      func: collectLinks,
      args: [Boolean(info.selectionText)],
    });
    const answer = await askHost({
      type: 'addList', urls: (result && result.result) || [], referrer: info.pageUrl || '', description: tab.title || '',
    });
    if (!answer.ok)
      console.warn('Velmora did not take the links:', answer.error);
  }
});
