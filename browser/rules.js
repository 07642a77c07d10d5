// Which downloads go to Velmora, and the options the user can change (storage.local).
'use strict';

// Firefox's promise-based namespace, Chromium's otherwise
const api = globalThis.browser || globalThis.chrome;

const HOST_NAME = 'velmora.downloads';

const DEFAULT_OPTIONS = {
  enabled: true,
  extensions: '7z arj bz2 cab gz lz lzh rar tar tbz tgz txz xz zip zst ' +
              'dmg img iso nrg vhd vmdk ' +
              'apk appimage deb exe flatpak msi pkg rpm snap ' +
              'aac flac m4a mp3 ogg opus wav wma ' +
              'avi flv m4v mkv mov mp4 mpeg mpg webm wmv',
  minSizeMiB: 10,
  queueDirectly: false,
};

async function loadOptions() {
  const stored = await api.storage.local.get(DEFAULT_OPTIONS);
  return Object.assign({}, DEFAULT_OPTIONS, stored);
}

function extensionList(text) {
  return String(text).toLowerCase().split(/[\s,;]+/).map((e) => e.replace(/^\./, '')).filter(Boolean);
}

function lastPathPart(text) {
  return String(text || '').split(/[\\/]/).pop();
}

// The file's extension from the browser's file name, else from the URL's path.
function fileExtension(item) {
  let name = lastPathPart(item.filename);
  if (!name) {
    try {
      name = lastPathPart(decodeURIComponent(new URL(item.finalUrl || item.url).pathname));
    } catch (e) {
      name = '';
    }
  }
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

function isDownloadUrl(url) {
  return /^(https?|ftp):\/\//i.test(url || '');
}

// True when the user's rules give this download to Velmora.
function matchesRules(item, options) {
  if (!options.enabled || !isDownloadUrl(item.finalUrl || item.url))
    return false;
  if (extensionList(options.extensions).includes(fileExtension(item)))
    return true;
  const mime = String(item.mime || '').toLowerCase();
  if (mime.startsWith('audio/') || mime.startsWith('video/'))
    return true;
  const size = item.totalBytes > 0 ? item.totalBytes : item.fileSize;
  return options.minSizeMiB > 0 && size > options.minSizeMiB * 1024 * 1024;
}

// The answer of velmdi-native-host, or {ok:false,error} when it cannot be started.
async function askHost(message) {
  try {
    const answer = await api.runtime.sendNativeMessage(HOST_NAME, message);
    return answer || { ok: false, error: 'No answer from velmdi-native-host' };
  } catch (e) {
    return { ok: false, error: String(e && e.message ? e.message : e) };
  }
}
