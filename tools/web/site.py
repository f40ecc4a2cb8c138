#!/usr/bin/env python3
"""Assembles the static web app in SITE from the emcc output in OUT and the source tree.

  site.py SRC OUT SITE NATIVE

NATIVE is the desktop build of the app: run headless, it tells which pictures the splash shows;
those, the shared sounds and the code are all the first frame waits for. The menu's files
(its faces among them) are fetched while the splash stands.

It copies the page, the app's .js/.wasm and the assets, and writes:
  assets/fonts/ the bundled faces cut down to the letters the app can show (fonttools)
  assets.json   which files the first frame needs ("boot"), which files each scene needs
                ("scenes", as the screens declare them to the native app's --print-needs, and
                as it shows and plays them), and every file in the order the page fetches
                them in the background ("all", with sizes)
  sw.js         the service worker, with this build's version, its file lists and their hashes
  manifest.webmanifest

  site.py --stamp SITE TEMPLATE writes SITE/sw.js again (the tests make a second build so).
"""
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

if sys.argv[1:2] != ['--stamp']:
    SRC, OUT, SITE, NATIVE = sys.argv[1:5]
    ASSETS = os.path.join(SRC, 'assets')
# The scenes the background fetch serves first: the menu (during the splash), the audio tablet,
# the page for the worst minutes.
URGENT_SCENES = ['menu', 'page4-1', 'menu4-1']


def asset_files():
    out = []
    for d, _, fs in os.walk(ASSETS):
        for f in fs:
            rel = os.path.relpath(os.path.join(d, f), ASSETS).replace(os.sep, '/')
            if not rel.endswith('.txt'):
                out.append(rel)
    return sorted(out)


def declared_needs():
    """What each screen declares its first frames need, and what the start-up loads, from the
    native app itself (--print-needs): {"start": L, "screens": {id: L}, "faces": {face: file}},
    L listing pictures, sounds, streams, fonts and the files used later in a visit."""
    with tempfile.TemporaryDirectory() as d:
        out = subprocess.run([NATIVE, '--print-needs', '--device', '1080x2340', '--data-dir', d],
                             check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


def files_in(needs):
    return set(needs['pictures']) | set(needs['sounds']) | set(needs['streams']) | set(needs['fonts']) | \
        set(needs['later'])


def splash_files(faces):
    """Pictures and font files on the splash, as the native app shows it; `faces` maps the faces
    the screens name to the bundled files."""
    out = set()
    with tempfile.TemporaryDirectory() as d:
        script = 'wait 1000\ndump %s/splash.json\n' % d
        subprocess.run([NATIVE, '--script', '-', '--device', '1080x2340', '--data-dir', d], input=script.encode(),
                       check=True, stdout=subprocess.DEVNULL)
        for o in json.load(open(os.path.join(d, 'splash.json'), encoding='utf-8')):
            if o['kind'] == 'image':
                out.add(o['file'])
            elif o['kind'] == 'text':
                out.add(faces.get(o['font'], 'fonts/' + o['font']))
    return out


# Letters kept in every face besides those of the app's own texts: what a user may type into
# the diary and the cards (Latin with its Western and Central European letters, all of
# Cyrillic, digits, punctuation, dashes, quotes, the currency and number signs).
TYPED = [(0x20, 0x7E), (0xA0, 0x17F), (0x400, 0x52F), (0x2000, 0x206F), (0x20A0, 0x20BF), (0x2116, 0x2116),
         (0x2122, 0x2122)]


def shown_letters():
    """Every letter the app can show: each character of its sources and content texts (the
    screens' strings, the cards, the articles, the questions), and the letters a user may type."""
    out = set()
    for top in ('app', 'pages', 'menus', 'content', 'platform'):
        for d, _, fs in os.walk(os.path.join(SRC, top)):
            for f in fs:
                if f.endswith(('.cpp', '.h', '.txt', '.json', '.csv')):
                    out.update(ord(c) for c in open(os.path.join(d, f), encoding='utf-8').read())
    for a, b in TYPED:
        out.update(range(a, b + 1))
    return sorted(c for c in out if c >= 0x20)


def subset_fonts(site_assets):
    """Cuts each bundled face down to the letters the app can show. The outlines and metrics of
    the kept letters stay as they are (the faces are unhinted), so every screen draws the same
    pixels; a letter beyond them draws as the face's own missing-letter box. The browser build's
    font reader shapes no text (its text library is built without a shaping engine), so the
    layout tables, which only a shaper reads, go too."""
    letters = ','.join('U+%04X' % c for c in shown_letters())
    fonts = sorted(f for f in os.listdir(os.path.join(site_assets, 'fonts')) if f.endswith('.ttf'))
    for f in fonts:
        p = os.path.join(site_assets, 'fonts', f)
        subprocess.run(['pyftsubset', p, '--unicodes=' + letters, '--output-file=' + p + '.cut',
                        '--layout-features=', '--drop-tables+=GSUB,GPOS,GDEF', '--notdef-outline',
                        '--notdef-glyph', '--recommended-glyphs', '--name-IDs=*', '--name-languages=*',
                        '--legacy-kern'], check=True)
        os.replace(p + '.cut', p)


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
    needs = declared_needs()
    named = files_in(needs['start']).union(*(files_in(n) for n in needs['screens'].values()))
    if named - set(files):
        sys.exit('site.py: the screens name files that are not assets: %s' % sorted(named - set(files)))
    # every screen draws its text in the bundled faces and plays the start's click
    fonts = {f for f in files if f.startswith('fonts/')}
    shared = files_in(needs['start']) | fonts
    first = splash_files(needs['faces'])
    if first - set(files):
        sys.exit('site.py: the splash shows files that are not assets: %s' % sorted(first - set(files)))
    boot = first | {f for f in shared if f.endswith('.mp3')}
    scenes = {sid: sorted((files_in(n) | fonts) - boot) for sid, n in needs['screens'].items()}
    # What the native app really shows and plays on each screen joins what it declares.
    from concurrent.futures import ThreadPoolExecutor
    with tempfile.TemporaryDirectory() as d, ThreadPoolExecutor(max_workers=6) as pool:
        seen = dict(zip(scenes, pool.map(lambda sid: observed(sid, d), scenes)))
    for sid, got in seen.items():
        extra = (got & set(files)) - boot - set(scenes[sid])
        scenes[sid] = sorted(set(scenes[sid]) | extra)
    if os.path.isdir(SITE):
        shutil.rmtree(SITE)
    os.makedirs(SITE)
    shutil.copytree(ASSETS, os.path.join(SITE, 'assets'))
    subset_fonts(os.path.join(SITE, 'assets'))
    size = {f: os.path.getsize(os.path.join(SITE, 'assets', f)) for f in files}
    urgent = [f for s in URGENT_SCENES for f in scenes.get(s, [])]
    rest = sorted((f for f in files if f not in boot and f not in urgent), key=lambda f: (size[f], f))
    order = list(dict.fromkeys(urgent + rest))

    url = lambda f: 'assets/' + '/'.join(quote(p) for p in f.split('/'))
    web = os.path.join(SRC, 'web')
    for f in ('app.js', 'access.js', 'style.css'):
        shutil.copy(os.path.join(web, f), SITE)
    # The splash's files start downloading while the page is parsed, beside the code.
    page = open(os.path.join(web, 'index.html'), encoding='utf-8').read()
    links = ''.join('<link rel="preload" href="%s" as="fetch" crossorigin>\n' % url(f) for f in sorted(boot))
    page = page.replace('<!-- first files -->\n', links)
    with open(os.path.join(SITE, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page)
    shutil.copytree(os.path.join(web, 'icons'), os.path.join(SITE, 'icons'))
    os.makedirs(os.path.join(SITE, 'screenshots'))
    for f, _ in SCREENSHOTS:
        shutil.copy(os.path.join(SRC, 'docs', 'screens', '1080x2340', f), os.path.join(SITE, 'screenshots'))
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
        # The emblem stands inside the safe circle on the base colour: whole as it is, and whole
        # under any mask the phone cuts.
        'icons': [{'src': 'icons/icon-%d.png' % n, 'sizes': '%dx%d' % (n, n), 'type': 'image/png', 'purpose': p}
                  for p in ('any', 'maskable') for n in (192, 512)],
        'screenshots': [{'src': 'screenshots/' + f, 'sizes': '540x1170', 'type': 'image/png', 'form_factor': 'narrow',
                         'label': label} for f, label in SCREENSHOTS],
        'categories': ['health', 'medical'],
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
    # The page draws the splash before it fetches the code.
    first = ['index.html', 'app.js', 'access.js', 'style.css', 'assets.json'] + ['assets/' + f for f in boot]
    print('site %s: version %s, %d assets (%d before the first frame: %.0f KB gzipped; the code after it %.0f KB)' % (
        SITE, version, len(files), len(boot), sum(gz(p) for p in first) / 1024,
        sum(gz(p) for p in ('rovnodukh.js', 'rovnodukh.wasm')) / 1024))


# The install sheet's pictures: two screens of the gallery.
SCREENSHOTS = [('01-menu.png', 'Главное меню'), ('27-page4-1.png', 'Аудиотаблетка')]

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
