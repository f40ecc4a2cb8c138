#!/usr/bin/env python3
"""Assembles the static web app in SITE from the emcc output in OUT and the source tree.

  site.py SRC OUT SITE NATIVE

NATIVE is the desktop build of the app: run headless, it tells which pictures and faces the
splash and the main menu show; those, the shared sounds and the code are all the first frame
waits for.

It copies the page, the app's .js/.wasm and the assets, and writes:
  assets.json   which files the first frame needs ("boot"), which files each scene needs
                ("scenes", read from the string literals of its source), and every file in
                the order the page fetches them in the background ("all", with sizes)
  sw.js         the service worker, with this build's version, its file lists and their hashes
  manifest.webmanifest

  site.py --stamp SITE TEMPLATE writes SITE/sw.js again (the tests make a second build so).
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

if sys.argv[1:2] != ['--stamp']:
    SRC, OUT, SITE, NATIVE = sys.argv[1:5]
    ASSETS = os.path.join(SRC, 'assets')
# The scenes the background fetch serves first: the audio tablet, the page for the worst minutes.
URGENT_SCENES = ['page4-1', 'menu4-1']


def asset_files():
    out = []
    for d, _, fs in os.walk(ASSETS):
        for f in fs:
            rel = os.path.relpath(os.path.join(d, f), ASSETS).replace(os.sep, '/')
            if not rel.endswith('.txt'):
                out.append(rel)
    return sorted(out)


LIT = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def literals(path, seen=None):
    """String literals of a source file and of the local sources its local headers stand for."""
    seen = seen if seen is not None else set()
    if path in seen or not os.path.exists(path):
        return set()
    seen.add(path)
    text = open(path, encoding='utf-8').read()
    # Pictures a screen queues for the screens it leads to are theirs, not its own.
    text = re.sub(r'preloadImages\(\{.*?\}\)', '', text, flags=re.S)
    out = set(LIT.findall(text))
    for inc in re.findall(r'#include\s+"([^"]+)\.h"', text):
        base = os.path.normpath(os.path.join(os.path.dirname(path), inc))
        if base.startswith(os.path.join(SRC, 'pages')) or base.startswith(os.path.join(SRC, 'menus')):
            out |= literals(base + '.cpp', seen)
    return out


def matches(lit, files):
    """Asset files a literal names: the file itself, a printf pattern of it, or a stem that the
    code completes with a number (balloon13 -> balloon13.png, "%.png" -> 15%.png)."""
    if not lit or len(lit) > 80:
        return set()
    found = set()
    rx = None
    if re.search(r'%0?\d*d|%s', lit):
        rx = re.compile('^' + re.sub(r'%0?\d*d', r'\\d+', re.escape(lit).replace('%s', '.*').replace('\\%', '%')
                                     ).replace('\\d\\+', r'\d+') + r'(\.\w+)?$')
    for f in files:
        name = f.split('/')[-1]
        stem = name.rsplit('.', 1)[0]
        if lit in (f, name):
            found.add(f)
        elif lit.startswith('%') and '.' in lit and name.endswith(lit) and name[:-len(lit)].isdigit():
            found.add(f)
        elif rx and (rx.match(name) or rx.match(f)):
            found.add(f)
        elif len(lit) >= 4 and re.fullmatch(r'[A-Za-z][\w-]*', lit) and (stem == lit or (
                stem.startswith(lit) and stem[len(lit):].isdigit())):
            found.add(f)
    return found


def files_of(paths, files):
    out = set()
    for p in paths:
        for lit in literals(p):
            out |= matches(lit, files)
    return out


def first_screens():
    """Pictures and font files on the splash and on the main menu, as the native app shows them."""
    # the platform's table of the faces the screens name and the bundled files that stand in
    faces = {}
    for f in sorted(os.listdir(os.path.join(SRC, 'platform'))):
        if f.endswith('.cpp'):
            text = open(os.path.join(SRC, 'platform', f), encoding='utf-8').read()
            faces.update(re.findall(r'\{"([^"]+\.ttf)", "([^"]+\.ttf)"\}', text))
    out = set()
    with tempfile.TemporaryDirectory() as d:
        script = 'wait 1000\ndump %s/splash.json\nwait 3000\ndump %s/menu.json\n' % (d, d)
        subprocess.run([NATIVE, '--script', '-', '--device', '1080x2340', '--data-dir', d], input=script.encode(),
                       check=True, stdout=subprocess.DEVNULL)
        for n in ('splash', 'menu'):
            for o in json.load(open(os.path.join(d, n + '.json'), encoding='utf-8')):
                if o['kind'] == 'image':
                    out.add(o['file'])
                elif o['kind'] == 'text':
                    out.add('fonts/' + faces.get(o['font'], o['font']))
    return out


def observed(sid, d):
    """Pictures a scene shows and sounds it plays in its first seconds, as the native app does
    them when it opens the scene by its own rule."""
    dump, trace = os.path.join(d, sid + '.json'), os.path.join(d, sid + '.jsonl')
    data = os.path.join(d, 'data-' + sid)
    os.makedirs(data, exist_ok=True)
    subprocess.run([NATIVE, '--script', '-', '--device', '1080x2340', '--data-dir', data, '--open', sid,
                    '--trace', trace], input=('wait 6000\ndump %s\n' % dump).encode(), check=True,
                   stdout=subprocess.DEVNULL)
    out = {o['file'] for o in json.load(open(dump, encoding='utf-8')) if o['kind'] == 'image'}
    for line in open(trace, encoding='utf-8'):
        ev = json.loads(line)
        if ev.get('ev') == 'play' and ev.get('file'):
            out.add(ev['file'])
    return out


def main():
    files = asset_files()
    shared_src = []
    for d in ('app', 'platform'):
        for root, _, fs in os.walk(os.path.join(SRC, d)):
            # the monkey is a test tool: its literals name no file the app opens; the preparation
            # table names the files of other screens ahead, which each screen names itself
            shared_src += [os.path.join(root, f) for f in fs
                           if f.endswith('.cpp') and f not in ('monkey.cpp', 'prepare.cpp')]
    shared = files_of(shared_src, files) | {f for f in files if f.startswith('fonts/')}
    first = first_screens()
    if first - set(files):
        sys.exit('site.py: the first screens show files that are not assets: %s' % sorted(first - set(files)))
    boot = first | {f for f in shared if f.endswith('.mp3')}
    scenes = {}
    for d in ('menus', 'pages'):
        for f in sorted(os.listdir(os.path.join(SRC, d))):
            if not f.endswith('.cpp'):
                continue
            sid = f[:-4]
            if not re.fullmatch(r'(menu|page)[\d-]*', sid):
                continue
            own = files_of([os.path.join(SRC, d, f)], files)
            # every screen has the frame and the alerts of the shared code besides its own files;
            # the main menu is one of the first screens, whose files the start has fetched
            fonts = {f for f in shared if f.startswith('fonts/')}
            scenes[sid] = sorted((own | fonts if sid == 'menu' else own | shared) - boot)
    # What the native app really shows and plays on each screen joins what its source names.
    from concurrent.futures import ThreadPoolExecutor
    with tempfile.TemporaryDirectory() as d, ThreadPoolExecutor(max_workers=6) as pool:
        seen = dict(zip(scenes, pool.map(lambda sid: observed(sid, d), scenes)))
    for sid, got in seen.items():
        extra = (got & set(files)) - boot - set(scenes[sid])
        scenes[sid] = sorted(set(scenes[sid]) | extra)
    size = {f: os.path.getsize(os.path.join(ASSETS, f)) for f in files}
    urgent = [f for s in URGENT_SCENES for f in scenes.get(s, [])]
    rest = sorted((f for f in files if f not in boot and f not in urgent), key=lambda f: (size[f], f))
    order = list(dict.fromkeys(urgent + rest))

    url = lambda f: 'assets/' + '/'.join(quote(p) for p in f.split('/'))
    if os.path.isdir(SITE):
        shutil.rmtree(SITE)
    os.makedirs(SITE)
    shutil.copytree(ASSETS, os.path.join(SITE, 'assets'))
    web = os.path.join(SRC, 'web')
    for f in ('app.js', 'access.js', 'style.css'):
        shutil.copy(os.path.join(web, f), SITE)
    # The first screens' files start downloading while the page is parsed, beside the code.
    page = open(os.path.join(web, 'index.html'), encoding='utf-8').read()
    links = ''.join('<link rel="preload" href="%s" as="fetch" crossorigin>\n' % url(f) for f in sorted(boot))
    page = page.replace('<!-- first files -->\n', links)
    with open(os.path.join(SITE, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page)
    shutil.copytree(os.path.join(web, 'icons'), os.path.join(SITE, 'icons'))
    for f in ('rovnodukh.js', 'rovnodukh.wasm'):
        shutil.copy(os.path.join(OUT, f), SITE)
    os.makedirs(os.path.join(SITE, 'bare'))
    for f in ('bare.js', 'bare.wasm'):
        shutil.copy(os.path.join(OUT, f), os.path.join(SITE, 'bare'))
    shutil.copy(os.path.join(web, 'bare.html'), os.path.join(SITE, 'bare', 'index.html'))

    base = (0.25, 0.34, 0.39)
    colour = '#%02x%02x%02x' % tuple(round(c * 255) for c in base)
    manifest = {
        'name': 'Ровнодух Lite',
        'short_name': 'Ровнодух',
        'description': 'Помощь при панических атаках: статьи, дыхание, карточки, аудиотаблетка.',
        'lang': 'ru',
        'dir': 'ltr',
        'start_url': './',
        'scope': './',
        'id': './',
        'display': 'standalone',
        'orientation': 'portrait',
        'theme_color': colour,
        'background_color': colour,
        'icons': [{'src': 'icons/icon-%d.png' % n, 'sizes': '%dx%d' % (n, n), 'type': 'image/png',
                   'purpose': 'any maskable'} for n in (192, 512)],
        'shortcuts': [{'name': 'Аудиотаблетка', 'short_name': 'Аудиотаблетка',
                       'description': 'Сразу открыть аудиотаблетку', 'url': './?open=page4-1',
                       'icons': [{'src': 'icons/icon-192.png', 'sizes': '192x192', 'type': 'image/png'}]}],
    }
    with open(os.path.join(SITE, 'manifest.webmanifest'), 'w', encoding='utf-8') as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
    with open(os.path.join(SITE, 'assets.json'), 'w', encoding='utf-8') as f:
        json.dump({'boot': sorted(boot), 'scenes': scenes, 'all': order, 'size': size}, f,
                  ensure_ascii=False, indent=0)

    version = stamp_worker(SITE, os.path.join(web, 'sw.js'))

    gz = lambda p: len(gzip.compress(open(os.path.join(SITE, p), 'rb').read(), 9))
    first = ['index.html', 'app.js', 'access.js', 'style.css', 'rovnodukh.js', 'rovnodukh.wasm', 'assets.json'] + \
        ['assets/' + f for f in boot]
    print('site %s: version %s, %d assets (%d before the first frame: %.0f KB gzipped with the code)' % (
        SITE, version, len(files), len(boot), sum(gz(p) for p in first) / 1024))


SHELL = ['./', 'index.html', 'app.js', 'access.js', 'style.css', 'rovnodukh.js', 'rovnodukh.wasm', 'assets.json',
         'manifest.webmanifest', 'icons/icon-192.png', 'icons/icon-512.png']


def stamp_worker(site, template):
    """Writes site/sw.js from its template: the build's version (a hash of every file it serves),
    its file lists (from site/assets.json) and the hash of each file's content, by which a new
    build's worker carries unchanged files over from the older offline copy."""
    m = json.load(open(os.path.join(site, 'assets.json'), encoding='utf-8'))
    url = lambda f: 'assets/' + '/'.join(quote(p) for p in f.split('/'))
    digest = lambda p: hashlib.sha256(open(os.path.join(site, p), 'rb').read()).hexdigest()[:16]
    hashes = {u: digest('index.html' if u == './' else u) for u in SHELL}
    hashes.update({url(f): digest(os.path.join('assets', f)) for f in m['all'] + m['boot']})
    h = hashlib.sha256()
    for u in sorted(hashes):
        h.update(u.encode() + b'\0' + hashes[u].encode())
    version = h.hexdigest()[:12]
    sw = open(template, encoding='utf-8').read()
    sw = sw.replace("'__VERSION__'", json.dumps(version))
    sw = sw.replace('__SHELL__', json.dumps(SHELL + [url(f) for f in sorted(m['boot'])]))
    sw = sw.replace('__ASSETS__', json.dumps([url(f) for f in m['all']]))
    sw = sw.replace('__HASHES__', json.dumps(hashes, sort_keys=True))
    with open(os.path.join(site, 'sw.js'), 'w', encoding='utf-8') as f:
        f.write(sw)
    return version


def quote(s):
    from urllib.parse import quote as q
    return q(s, safe='')


if __name__ == '__main__':
    if sys.argv[1:2] == ['--stamp']:
        # site.py --stamp SITE TEMPLATE: the worker again, after files of the site changed
        print(stamp_worker(sys.argv[2], sys.argv[3]))
    else:
        main()
