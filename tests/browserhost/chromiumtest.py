#!/usr/bin/python3
"""The extension in a real browser: headless Chromium with the unpacked extension, driven by
chromedriver. A link to an .iso on a local HTTP server goes to velmdi (offscreen), which
fetches it byte-exact with the page as referrer, while the browser's own download shows as
cancelled; a small file stays with the browser; without the host manifest the browser keeps
the .iso itself.

Usage: chromiumtest.py BIN_DIR EXTENSION_DIR   (exit 77: no chromium, chromedriver or selenium)
"""
import hashlib
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import struct
import sys
import tempfile
import threading
import time

SKIP = 77
BIN, EXTENSION = sys.argv[1], sys.argv[2]
CHROMIUM, DRIVER = os.environ.get('VEL_CHROMIUM', '/usr/bin/chromium'), '/usr/bin/chromedriver'
CHROMIUM_ID = 'lahjdklkalmeanfihcnelidmlbbihfof'
WAIT = 20

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    print('SKIP: python3-selenium is not installed')
    sys.exit(SKIP)
if not (os.access(CHROMIUM, os.X_OK) and os.access(DRIVER, os.X_OK)):
    print('SKIP: chromium or chromium-driver is not installed')
    sys.exit(SKIP)


def wait_for(what, predicate, seconds=WAIT):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError('timed out waiting for ' + what)


def sha(path):
    try:
        with open(path, 'rb') as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


class Site(http.server.SimpleHTTPRequestHandler):
    requests = []   # (path, referer, user agent)

    def log_message(self, *args):
        pass

    def do_GET(self):
        Site.requests.append((self.path, self.headers.get('Referer'), self.headers.get('User-Agent', '')))
        super().do_GET()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass   # the browser hangs up on the download it hands over


def ask_host(env, request):
    """The host as a browser runs it: one framed request in, one answer out."""
    body = json.dumps(request).encode()
    out = subprocess.run([os.path.join(BIN, 'velmdi-native-host'), f'chrome-extension://{CHROMIUM_ID}/'],
                         input=struct.pack('=I', len(body)) + body, capture_output=True, env=env, timeout=WAIT).stdout
    return json.loads(out[4:4 + struct.unpack('=I', out[:4])[0]])


def main():
    work = tempfile.mkdtemp(prefix='velbrowser-')
    home, www, profile, browser_dl = (os.path.join(work, d) for d in ('home', 'www', 'profile', 'browser-dl'))
    for d in (home, www, profile, browser_dl):
        os.makedirs(d)
    velmdi = driver = server = None
    try:
        with open(os.path.join(www, 'image.iso'), 'wb') as f:
            f.write(os.urandom(20 * 1024 * 1024))
        with open(os.path.join(www, 'other.iso'), 'wb') as f:
            f.write(os.urandom(1024 * 1024))
        with open(os.path.join(www, 'notes.txt'), 'wb') as f:
            f.write(b'small text\n')
        with open(os.path.join(www, 'files.html'), 'w') as f:
            f.write('<!DOCTYPE html><title>Files</title>'
                    '<a id="iso" href="/image.iso">image</a> <a id="txt" href="/notes.txt" download>notes</a> '
                    '<a id="other" href="/other.iso">other</a>')
        handler = lambda *a, **k: Site(*a, directory=www, **k)
        server = Server(('127.0.0.1', 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        page = f'http://127.0.0.1:{server.server_address[1]}/files.html'

        with open(os.path.join(home, 'velmdi.ini'), 'w') as f:
            f.write('[setup]\nfirst_run=false\n[hints]\nshow=false\n[Queue]\nDlActive_Value=3\n')
        env = dict(os.environ, VELMORA_HOME=home, HOME=home, QT_QPA_PLATFORM='offscreen',
                   XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_DATA_HOME=os.path.join(home, 'data'))
        velmdi = subprocess.Popen([os.path.join(BIN, 'velmdi')], env=env)
        wait_for('velmdi to listen', lambda: ask_host(env, {'type': 'ping'}).get('velmdi'))

        # this user's manifests, as a user installs them
        host = os.path.join(BIN, 'velmdi-native-host')
        subprocess.run([host, '--install'], env=env, check=True, capture_output=True)
        installed = os.path.join(home, 'config', 'chromium', 'NativeMessagingHosts', 'velmora.downloads.json')
        with open(installed) as f:
            assert json.load(f)['allowed_origins'] == [f'chrome-extension://{CHROMIUM_ID}/']
        # a browser with a profile directory of its own looks for them there
        manifest = os.path.join(profile, 'NativeMessagingHosts', 'velmora.downloads.json')
        os.makedirs(os.path.dirname(manifest))
        shutil.copy(installed, manifest)

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ('--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', f'--user-data-dir={profile}',
                    f'--load-extension={EXTENSION}', f'--disable-extensions-except={EXTENSION}'):
            options.add_argument(arg)
        options.add_experimental_option('prefs', {'download.default_directory': browser_dl,
                                                  'download.prompt_for_download': False})
        driver = webdriver.Chrome(service=Service(DRIVER, env=env), options=options)
        driver.set_script_timeout(WAIT)

        # the options page: "Queue without asking", so no dialog waits in velmdi
        driver.get(f'chrome-extension://{CHROMIUM_ID}/options.html')
        wait_for('the options page', lambda: driver.execute_script(
            'return document.getElementById("minSizeMiB").value') == '10')
        driver.find_element('id', 'queueDirectly').click()
        wait_for('the options to be saved', lambda: driver.find_element('id', 'saved').text == 'Saved')
        popup = f'chrome-extension://{CHROMIUM_ID}/popup.html'

        def browser_download(name):
            driver.switch_to.window(driver.window_handles[0])
            items = driver.execute_async_script('chrome.downloads.search({}).then(arguments[0])')
            return next((d for d in items if d['url'].endswith('/' + name)), None)

        # the popup says velmdi answers
        driver.get(popup)
        wait_for('the popup', lambda: 'answers' in driver.find_element('id', 'status').text)

        driver.get(page)
        driver.find_element('id', 'iso').click()
        caught = os.path.join(home, 'Downloads', 'image.iso')
        wait_for('velmdi to fetch image.iso', lambda: sha(caught) == sha(os.path.join(www, 'image.iso')), 60)
        assert any(p == '/image.iso' and r == page and 'Chrome' not in ua for p, r, ua in Site.requests), Site.requests
        driver.get(popup)
        cancelled = wait_for('the browser to cancel image.iso', lambda: (
            lambda d: d if d and d['state'] == 'interrupted' else None)(browser_download('image.iso')))
        assert cancelled['error'] == 'USER_CANCELED', cancelled
        assert not os.path.exists(os.path.join(browser_dl, 'image.iso'))

        # a small text file is not the rules': the browser keeps it
        driver.get(page)
        driver.find_element('id', 'txt').click()
        driver.get(popup)
        wait_for('the browser to finish notes.txt', lambda: (
            lambda d: d and d['state'] == 'complete')(browser_download('notes.txt')))
        assert not os.path.exists(os.path.join(home, 'Downloads', 'notes.txt'))

        # no host manifest: the download goes on in the browser untouched
        subprocess.run([host, '--uninstall'], env=env, check=True, capture_output=True)
        assert not os.path.exists(installed)
        os.remove(manifest)
        driver.get(page)
        driver.find_element('id', 'other').click()
        driver.get(popup)
        wait_for('the popup to say the host is missing', lambda: 'missing' in driver.find_element('id', 'status').text)
        wait_for('the browser to finish other.iso', lambda: (
            lambda d: d and d['state'] == 'complete')(browser_download('other.iso')))
        assert sha(os.path.join(browser_dl, 'other.iso')) == sha(os.path.join(www, 'other.iso'))
        assert not os.path.exists(os.path.join(home, 'Downloads', 'other.iso'))
        print('chromium: ok')
        return 0
    finally:
        if driver:
            driver.quit()
        if server:
            server.shutdown()
        if velmdi:
            velmdi.terminate()
            velmdi.wait(WAIT)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
