// What a phone user meets in the first weeks, beyond the screens themselves: an update that
// goes live between two visits, sound asked for before the first touch, keyboards that compose,
// storage that fails, a browser without WebAssembly, gestures, shapes and the browser's Back.
// Each case takes the helpers of run.js.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const REPO = path.resolve(__dirname, '..', '..');
const assetUrl = (f) => 'assets/' + f.split('/').map(encodeURIComponent).join('/');
const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');

// The cache of the worker in charge: its name and how many files it holds.
const cacheState = () => (async () => {
  const keys = (await caches.keys()).filter((k) => k.startsWith('rovnodukh-'));
  const out = {};
  for (const k of keys) out[k] = (await (await caches.open(k)).keys()).length;
  return out;
})();

// Every file of the build as the page gets it now, with the hash of its bytes (null: missing).
const siteFiles = () => (async () => {
  const m = await (await fetch('assets.json')).json();
  const out = {};
  for (const f of m.boot.concat(m.all)) {
    const r = await fetch('assets/' + f.split('/').map(encodeURIComponent).join('/')).catch(() => null);
    if (!r || !r.ok) { out[f] = null; continue; }
    const d = await crypto.subtle.digest('SHA-256', await r.arrayBuffer());
    out[f] = Array.from(new Uint8Array(d)).map((x) => x.toString(16).padStart(2, '0')).join('');
  }
  return out;
})();

// Build B: build A with one picture of the main menu changed and its worker stamped again.
function secondBuild(siteA) {
  const siteB = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-site-b-'));
  fs.cpSync(siteA, siteB, { recursive: true });
  const m = JSON.parse(fs.readFileSync(path.join(siteA, 'assets.json'), 'utf8'));
  const changed = m.boot.find((f) => f.endsWith('.png'));
  const other = m.boot.filter((f) => f.endsWith('.png') && f !== changed)[0];
  fs.copyFileSync(path.join(siteA, 'assets', other), path.join(siteB, 'assets', changed));
  const version = execFileSync('python3', [path.join(REPO, 'tools/web/site.py'), '--stamp', siteB,
    path.join(REPO, 'web/sw.js')]).toString().trim();
  const hash = (site) => Object.fromEntries(m.boot.concat(m.all).map((f) => [f, sha(fs.readFileSync(path.join(site, 'assets', f)))]));
  // a complete copy holds every file the worker names, and its index
  const named = JSON.parse(/const HASHES = (\{.*?\});/.exec(fs.readFileSync(path.join(siteA, 'sw.js'), 'utf8'))[1]);
  return { siteB, changed, version, hashA: hash(siteA), hashB: hash(siteB), files: m.boot.length + m.all.length,
    entries: Object.keys(named).length + 1 };
}

// An update between two visits keeps a complete offline copy: build A is visited until it has
// everything, build B goes live, the app is opened online for a few seconds, then offline.
async function update(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  const page = await h.phonePage(browser.defaultBrowserContext(), phone);
  const b = secondBuild(h.SITE);
  try {
    await h.start(page, srv.url);
    const full = await h.waitFor(page, () => window.rovnodukh.allFetched() && !!navigator.serviceWorker.controller, null, 90000);
    // the worker fills in what the page fetched before it was in charge
    let before = {};
    for (let i = 0; i < 100; ++i) {
      before = await page.evaluate(cacheState);
      const n = Object.values(before)[0] || 0;
      if (n >= b.entries) break;
      await h.sleep(200);
    }
    h.check('update: build A\'s offline copy is complete', full && Object.values(before)[0] >= b.entries,
      JSON.stringify(before) + ' of ' + b.entries);

    // B goes live while the server cannot give its changed file: its worker must not take over
    const gap = path.join(b.siteB, 'assets', b.changed);
    fs.renameSync(gap, gap + '.away');
    srv.root = b.siteB;
    srv.requests.length = 0;
    await h.start(page, srv.url);
    for (let i = 0; i < 100 && !srv.requests.includes('/assets/' + b.changed + ' 404'); ++i) await h.sleep(100);
    await h.waitFor(page, () => navigator.serviceWorker.getRegistration().then((r) => !r.installing), null, 10000);
    const kept = await page.evaluate(cacheState);
    h.check('update: a build that cannot be had whole leaves the complete copy in charge',
      JSON.stringify(kept) === JSON.stringify(before), JSON.stringify(kept));
    fs.renameSync(gap + '.away', gap);

    await h.start(page, srv.url);
    // a brief visit: the new worker installs and takes over while the app is open
    const took = await h.waitFor(page, (v) => (async () => {
      const keys = await caches.keys();
      const reg = await navigator.serviceWorker.getRegistration();
      return keys.includes('rovnodukh-' + v) && keys.length === 1 && reg && reg.active && !reg.installing && !reg.waiting;
    })(), b.version, 10000);
    const after = await page.evaluate(cacheState);
    h.check('update: build B\'s worker takes over within a brief visit', took, JSON.stringify(after));

    await page.setOfflineMode(true);
    srv.down = true;
    try {
      await h.start(page, srv.url);
      h.check('update: offline after the update, the app starts', await h.waitScene(page, 'menu', 10000));
      const got = await page.evaluate(siteFiles);
      const missing = Object.keys(got).filter((f) => !got[f]);
      const ofB = Object.keys(got).every((f) => got[f] === b.hashB[f]);
      const ofA = Object.keys(got).every((f) => got[f] === b.hashA[f]);
      h.check('update: offline, every file is at hand, all of one build', !missing.length && (ofA || ofB),
        missing.length + ' missing (' + missing.slice(0, 4).join(', ') + '), build ' + (ofB ? 'B' : ofA ? 'A' : 'mixed'));
      h.check('update: the changed picture is the new build\'s', got[b.changed] === b.hashB[b.changed], b.changed);
      // every screen of the build opens from the copy
      const m = JSON.parse(fs.readFileSync(path.join(b.siteB, 'assets.json'), 'utf8'));
      const failed = [];
      for (const id of Object.keys(m.scenes)) {
        if (id === 'menu') continue;
        await h.start(page, srv.url + '?open=' + id);
        if (!(await h.waitScene(page, id, 8000))) failed.push(id);
      }
      h.check('update: offline, every screen opens', !failed.length, failed.join(', '));
    } finally {
      srv.down = false;
      await page.setOfflineMode(false);
      srv.root = h.SITE;
    }
  } finally {
    await browser.close();
    browser.cleanup();
    fs.rmSync(b.siteB, { recursive: true, force: true });
  }
}

// The faces are no longer fetched before the first frame but while the splash stands. Where
// their fetch fails (the network gone for a moment), the menu opens without them; once the
// page has them again its texts are drawn, as the native menu draws them.
async function lateFaces(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-late-'));
  try {
    // a page of its own: the refused fetches are meant, and the browser logs each as an error
    const page = await browser.defaultBrowserContext().newPage();
    await page.emulate({ viewport: { width: phone.width, height: phone.height, deviceScaleFactor: phone.dpr, isMobile: true, hasTouch: true },
      userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    let refuse = true;
    const refused = new Set();
    await page.setBypassServiceWorker(true);  // every fetch of the page goes by the network
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      const face = /\/assets\/fonts\/[^/]+\.ttf$/.test(new URL(r.url()).pathname);
      if (face && refuse) { refused.add(r.url()); r.abort('internetdisconnected'); } else r.continue();
    });
    const ready = await h.start(page, srv.url);
    const m = JSON.parse(fs.readFileSync(path.join(h.SITE, 'assets.json'), 'utf8'));
    h.check('late faces: the first frame needs no face', !m.boot.some((f) => f.startsWith('fonts/')), m.boot.join(' '));
    const menu = await h.waitScene(page, 'menu', 10000);
    await h.sleep(1200);
    const without = path.join(tmp, 'without.png'), withFaces = path.join(tmp, 'with.png'), nat = path.join(tmp, 'menu.png');
    await h.shot(page, without);
    h.check('late faces: with its faces refused, the menu still opens', menu && refused.size > 0, refused.size + ' refused');
    refuse = false;
    const faces = m.scenes.menu.filter((f) => f.startsWith('fonts/'));
    const came = await h.waitFor(page, (fs) => fs.every((f) => window.rovnodukh.has(f)), faces, 20000);
    await h.sleep(800);
    await h.shot(page, withFaces);
    const dev = ready.device;
    h.nativeShot(dev.W + 'x' + dev.H + '+' + dev.T + ':' + dev.platform, 'menu', nat, tmp);
    const after = await h.meanDiff(page, withFaces, nat), drawn = await pixelDiff(page, without, withFaces);
    h.check('late faces: fetched again, the menu draws its texts as the native one', came && after <= h.MAX_MEAN_DIFF &&
      drawn.differing > 2000, 'mean difference to the native menu ' + after.toFixed(2) + '; ' + drawn.differing +
      ' pixels drawn since the faces came');
  } finally {
    await browser.close();
    browser.cleanup();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// Pixels of two PNGs of one size compared in the page: how many differ, and by how much at most.
const pixelDiff = (page, a, b) => page.evaluate(async (ua, ub) => {
  const load = (u) => new Promise((res, rej) => { const i = new Image(); i.onload = () => res(i); i.onerror = rej; i.src = u; });
  const px = (img) => {
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return g.getImageData(0, 0, c.width, c.height).data;
  };
  const [ia, ib] = await Promise.all([load(ua), load(ub)]);
  if (ia.width !== ib.width || ia.height !== ib.height) return { differing: -1, max: 255 };
  const pa = px(ia), pb = px(ib);
  let differing = 0, max = 0;
  for (let i = 0; i < pa.length; i += 4) {
    const d = Math.max(Math.abs(pa[i] - pb[i]), Math.abs(pa[i + 1] - pb[i + 1]), Math.abs(pa[i + 2] - pb[i + 2]));
    if (d) { ++differing; max = Math.max(max, d); }
  }
  return { differing, max, of: pa.length / 4 };
}, 'data:image/png;base64,' + fs.readFileSync(a).toString('base64'), 'data:image/png;base64,' + fs.readFileSync(b).toString('base64'));

// The page draws the splash itself while the code loads; the app's first frame takes over with
// the same pixels, and the splash stands 3 s in all, not 3 s more.
async function pageSplash(h, srv) {
  const browser = await h.launch();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-splash-'));
  try {
    for (const phone of h.PHONES) {
      const page = await h.phonePage(browser.defaultBrowserContext(), phone);
      await page.setBypassServiceWorker(true);
      // the code held back until the page's splash is seen
      let release;
      const released = new Promise((r) => { release = r; });
      await page.setRequestInterception(true);
      page.on('request', (r) => (/\.wasm$/.test(new URL(r.url()).pathname) ? released.then(() => r.continue()) : r.continue()));
      await page.goto(srv.url, { waitUntil: 'domcontentloaded' });
      const drawn = await h.quietly(page, 'window.rovnodukh.splash');
      const own = path.join(tmp, 'page.png'), app = path.join(tmp, 'app.png');
      await h.shot(page, own);
      release();
      const ready = await h.quietly(page, 'window.rovnodukh.ready');
      const t = await h.quietly(page, 'performance.now()');
      await h.shot(page, app);
      const d = await pixelDiff(page, own, app);
      h.check(phone.name + ': the page draws the splash before the code runs, as the app draws it',
        drawn > 0 && ready.splash === drawn && d.differing === 0,
        'page ' + drawn.toFixed(0) + ' ms, app ' + ready.ms.toFixed(0) + ' ms, ' + d.differing + ' pixels differ (by ' + d.max + ' at most)');
      const gone = await h.quietly(page, 'document.querySelectorAll("canvas.splash").length === 0');
      const menu = await h.waitScene(page, 'menu', 8000);
      const at = await h.quietly(page, 'performance.now()');
      // 3 s from the page's splash, not from the app's first frame (checked with room for a slow run)
      h.check(phone.name + ': the splash stands 3 s from when the page drew it', gone && menu &&
        at - drawn >= 2900 && at - t < 3000 - (ready.ms - drawn) + 1500,
        'menu ' + (at - drawn).toFixed(0) + ' ms after the page\'s splash, ' + (ready.ms - drawn).toFixed(0) + ' ms before the app\'s');
      await page.close();
    }
  } finally {
    await browser.close();
    browser.cleanup();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// The visible texts of the screen (alerts included).
const texts = (page) => page.evaluate(() => window.rovnodukh.dump().filter((o) => o.kind === 'text' && o.visible && o.alpha > 0).map((o) => o.text));
const centre = (page, frac) => page.evaluate((f) => {
  const b = document.getElementById('canvas').getBoundingClientRect();
  return { x: b.left + b.width / 2, y: b.top + b.height * f };
}, frac);

// Sound asked for before the first touch: the home screen's shortcut to the audio tablet and a
// breathing exercise (a narration loaded whole) wait, with the hint, and start at the touch where
// they would stand by then.
async function sound(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  const page = await h.phonePage(browser.defaultBrowserContext(), phone);
  try {
    for (const [id, ch, file, unlock] of [['page4-1', 3, 'audiotabletka.mp3', 'touch'], ['page3-1-1', 2, null, 'key']]) {
      await h.start(page, srv.url + '?open=' + id);
      await h.waitScene(page, id, 15000);
      await h.sleep(2500);
      const before = JSON.parse(await h.quietly(page, 'JSON.stringify({ hint: window.rovnodukh.soundHint(), ' +
        'audio: window.rovnodukh.audio(), state: window.rovnodukh.audioState() })'));
      const on = before.audio.find((a) => a.ch === ch);
      h.check('sound: ' + id + ' opened before a touch waits silently, with the hint',
        before.state !== 'running' && on && (!file || on.file === file) && !on.sounding &&
        before.hint === 'Коснитесь экрана, чтобы включить звук', JSON.stringify(before));
      if (unlock === 'touch') {
        const at = await centre(page, 0.6);
        await page.touchscreen.tap(at.x, at.y);
      } else {
        await page.keyboard.press('KeyA');
      }
      const sounding = await h.waitFor(page, (c) => window.rovnodukh.audio().some((a) => a.ch === c && a.sounding), ch, 5000);
      const after = await page.evaluate((c) => ({ hint: window.rovnodukh.soundHint(), scene: window.rovnodukh.scene(),
        a: window.rovnodukh.audio().find((x) => x.ch === c) }), ch);
      h.check('sound: ' + id + ': the first ' + unlock + ' starts it where it would stand by now, the hint goes',
        sounding && after.hint === '' && after.scene === id && after.a && after.a.from >= 2000, JSON.stringify(after));
    }
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// "Да" on the first card, then Back: the card browser writes the flags as it is left.
async function saveCard(h, page, url) {
  await h.start(page, url + '?open=page3-3');
  await h.waitScene(page, 'page3-3', 10000);
  await h.sleep(700);
  return answerCard(h, page);
}
async function answerCard(h, page) {
  const opened = await texts(page);
  await h.tapText(page, 'Да');
  await h.sleep(1200);
  const seen = opened.concat(await texts(page));
  // the first Back closes the answer shown over the card, the next leaves the card browser
  for (let i = 0; i < 3 && (await page.evaluate(() => window.rovnodukh.scene())) === 'page3-3'; ++i) {
    await page.evaluate(() => history.back());
    await h.waitFor(page, () => window.rovnodukh.scene() !== 'page3-3', null, 1500);
  }
  await h.sleep(1500);
  return seen.concat(await texts(page));  // what was shown at the start, after "Да" and after leaving
}

// Storage that fails is told in the app's own alerts; kept cards ask the browser to keep them.
async function storage(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  try {
    // the browser keeps nothing (indexedDB.open throws, as in some private windows)
    let ctx = await browser.createBrowserContext();
    let page = await h.phonePage(ctx, phone);
    await page.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = function () { throw new DOMException('not in this window', 'InvalidStateError'); };
    });
    const first = await saveCard(h, page, srv.url);
    h.check('storage: with no IndexedDB, a saved card brings the notice that nothing is kept',
      first.includes('Данные не сохраняются'), first.join(' | ').slice(0, 200));
    const second = await saveCard(h, page, srv.url);
    h.check('storage: the notice comes once on this device', !second.includes('Данные не сохраняются'));
    await ctx.close();

    // the storage is full: the write is refused and the card browser's alert says so
    ctx = await browser.createBrowserContext();
    page = await h.phonePage(ctx, phone);
    await page.evaluateOnNewDocument(() => {
      window.persistCalls = 0;
      if (navigator.storage) navigator.storage.persist = () => { window.persistCalls++; return Promise.resolve(true); };
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (v, k) {
        if (localStorage.getItem('full')) throw new DOMException('the quota is used up', 'QuotaExceededError');
        return put.call(this, v, k);
      };
    });
    await h.start(page, srv.url);
    await page.evaluate(() => localStorage.setItem('full', '1'));
    const full = await saveCard(h, page, srv.url);
    h.check('storage: a write over the quota is told («Карточки не сохранены»)',
      full.includes('Карточки не сохранены') && full.some((t) => /не осталось места/.test(t)), full.join(' | ').slice(0, 200));
    h.check('storage: nothing is asked to be kept while nothing was kept', (await page.evaluate(() => window.persistCalls)) === 0);
    await page.evaluate(() => localStorage.removeItem('full'));
    const kept = await saveCard(h, page, srv.url);
    h.check('storage: once there is room, the card is kept without an alert, and the browser is asked to keep it',
      !kept.includes('Карточки не сохранены') && (await page.evaluate(() => window.persistCalls)) === 1,
      'asked ' + (await page.evaluate(() => window.persistCalls)) + ' times; ' + kept.join(' | ').slice(-200));
    await h.start(page, srv.url + '?open=page4-2');
    await h.waitScene(page, 'page4-2', 10000);
    await h.sleep(600);
    h.check('storage: the card kept after the refusal survives a reload', (await texts(page)).includes('Удалить'));
    await ctx.close();

    // the stored documents cannot be read: never written over, and told
    ctx = await browser.createBrowserContext();
    page = await h.phonePage(ctx, phone);
    await saveCard(h, page, srv.url);
    await page.evaluateOnNewDocument(() => {
      IDBObjectStore.prototype.openCursor = function () { throw new DOMException('the disk failed', 'UnknownError'); };
    });
    const unread = await saveCard(h, page, srv.url);
    const page2 = await h.phonePage(ctx, phone);
    await h.start(page2, srv.url + '?open=page4-2');
    await h.waitScene(page2, 'page4-2', 10000);
    await h.sleep(600);
    h.check('storage: stored cards that cannot be read are told and not written over',
      unread.some((t) => /Карточки не (прочитаны|сохранены)|Не удалось открыть карточки/.test(t)) && (await texts(page2)).includes('Удалить'),
      unread.join(' | ').slice(-300));
    await ctx.close();
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// The diary as the browser keeps it (null: not kept).
const storedDiary = () => new Promise((resolve, reject) => {
  const open = indexedDB.open('/documents');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const get = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/documents/diary.csv');
    get.onerror = () => reject(get.error);
    get.onsuccess = () => { open.result.close(); resolve(get.result ? new TextDecoder().decode(get.result.contents) : null); };
  };
});
const entriesIn = (csv) => (csv || '').split('\r\n').filter((l) => l && !l.startsWith('Дата')).length;

// A page in a window of its own in the context, so that it stays visible beside the others (a
// tab behind another is hidden, and the app rightly reads the storage again when it comes back).
async function ownWindow(browser, ctx) {
  const known = new Set(ctx.targets());
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Target.createTarget', { url: 'about:blank', newWindow: true, browserContextId: ctx.id });
  const t = await browser.waitForTarget((x) => x.type() === 'page' && x.browserContext() === ctx && !known.has(x));
  await cdp.detach();
  return t.page();
}

// Two tabs of the app open side by side: an entry saved in each is kept, as one tab reads in what the
// other kept before it writes; a tab that did not hear of it (no BroadcastChannel) still never
// writes its stale copy over the other's, and says so where its own change was not kept.
async function tabs(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  const entry = async (p, strength) => {
    await h.tapField(p, 'strength:' + strength);
    await h.sleep(600);
    await h.tapText(p, 'Сохранить');
    await h.waitScene(p, 'page3-4-1', 5000);
    await h.sleep(1500);
  };
  const both = async (a, b, id) => {
    for (const p of [a, b]) {
      await h.start(p, srv.url + '?open=' + id);
      await h.waitScene(p, id, 10000);
    }
    await h.sleep(800);
  };
  try {
    for (const deaf of [false, true]) {
      const ctx = await browser.createBrowserContext();
      const a = await h.phonePage(ctx, phone), b = await h.phonePage(ctx, phone, await ownWindow(browser, ctx));
      if (deaf) await b.evaluateOnNewDocument(() => { window.BroadcastChannel = undefined; });
      await both(a, b, 'page3-4-2');
      await entry(a, 6);
      if (!deaf) {
        h.check('tabs: the other tab reads the entry in as soon as it is kept', await h.waitFor(b, () => {
          try { return /,6,/.test(new TextDecoder().decode(Module.FS.readFile('/documents/diary.csv'))); } catch (e) { return false; }
        }, null, 5000));
      }
      await entry(b, 3);
      const kept = await a.evaluate(storedDiary);
      // Unheard, the second tab's save may come before its first keep has read the first's entry
      // in: then its own is not written over it, and it says so.
      const told = () => b.evaluate(() => window.rovnodukh.dump().some((o) => o.text === 'Изменение не сохранено'));
      h.check('tabs: an entry saved in each of two open tabs is kept' + (deaf ? ', one tab not hearing the other' : ''),
        entriesIn(kept) === 2 || (deaf && entriesIn(kept) === 1 && /,6,/.test(kept) && await told()), JSON.stringify(kept));
      if (deaf && entriesIn(kept) === 1) await h.tapText(b, 'Понятно');
      if (deaf) {
        await both(a, b, 'page3-3');
        await answerCard(h, a);
        const told = await answerCard(h, b);
        h.check('tabs: a change made to a copy the other tab replaced meanwhile is said not saved',
          told.includes('Изменение не сохранено'), told.join(' | ').slice(-300));
      }
      await ctx.close();
    }
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// A keyboard that composes (a predictive one) sends each word as it grows and commits it once.
async function typing(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  const page = await h.phonePage(browser.defaultBrowserContext(), phone);
  try {
    await h.start(page, srv.url + '?open=page3-4-2');
    await h.waitScene(page, 'page3-4-2', 10000);
    await h.sleep(800);
    // the field lies low in the editor: scrolled to it first
    await h.tapField(page, 'field:1');
    await h.sleep(400);
    const cdp = await page.createCDPSession();
    for (const word of ['Мне', 'душно']) {
      for (let i = 1; i <= word.length; ++i) {
        await cdp.send('Input.imeSetComposition', { text: word.slice(0, i), selectionStart: i, selectionEnd: i });
      }
      await cdp.send('Input.insertText', { text: word });
      if (word === 'Мне') await cdp.send('Input.insertText', { text: ' ' });
    }
    // a word composed and then taken back commits nothing
    await cdp.send('Input.imeSetComposition', { text: 'и', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: '', selectionStart: 0, selectionEnd: 0 });
    await cdp.send('Input.insertText', { text: '' });
    await h.sleep(300);
    const typed = await page.evaluate(() => window.rovnodukh.dump().filter((o) => o.name === 'field:1').map((o) => o.text).join(''));
    h.check('typing: a composing keyboard gives each committed word once', typed.replace(/\|$/, '') === 'Мне душно', JSON.stringify(typed));
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// A start that cannot go on says so in Russian; an unknown screen in the address is ignored.
async function problems(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  const bare = async (setup) => {
    const page = await browser.defaultBrowserContext().newPage();
    await page.emulate({ viewport: { width: phone.width, height: phone.height, deviceScaleFactor: phone.dpr, isMobile: true, hasTouch: true },
      userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    await setup(page);
    await page.goto(srv.url, { waitUntil: 'load' });
    await h.waitFor(page, () => !document.getElementById('problem').hidden, null, 10000);
    const r = await page.evaluate(() => ({ shown: !document.getElementById('problem').hidden,
      text: document.getElementById('problem').textContent }));
    await page.close();
    return r;
  };
  try {
    const noWasm = await bare((p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }));
    h.check('problems: without WebAssembly the page says so', noWasm.shown && /WebAssembly/.test(noWasm.text), noWasm.text);
    const broken = await bare(async (p) => {
      await p.setRequestInterception(true);
      p.on('request', (r) => (r.url().endsWith('.wasm') ? r.respond({ status: 200, contentType: 'application/wasm', body: 'not code' }) : r.continue()));
    });
    h.check('problems: a start that fails says so', broken.shown && /не запустилось/.test(broken.text), broken.text);

    // The code waits for the page's splash: a splash picture that cannot be had must not keep
    // the app from starting (it draws its own splash, then the menu).
    {
      const ctx = await browser.createBrowserContext();  // no offline copy from the cases before
      const p = await ctx.newPage();
      await p.emulate({ viewport: { width: phone.width, height: phone.height, deviceScaleFactor: phone.dpr, isMobile: true, hasTouch: true },
        userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
      await p.setRequestInterception(true);
      p.on('request', (r) => (r.url().endsWith('/logo04.png') ? r.abort() : r.continue()));
      await p.goto(srv.url, { waitUntil: 'domcontentloaded' });
      const menu = await h.waitFor(p, () => !!window.rovnodukh && window.rovnodukh.scene() === 'menu', null, 20000);
      const pageSplash = await p.evaluate(() => Promise.race([window.rovnodukh.splash, new Promise((r) => setTimeout(() => r(-1), 100))]));
      h.check('problems: with a splash picture refused, the app still starts and reaches the menu', menu && pageSplash === 0,
        'menu ' + menu + ', page splash ' + pageSplash);
      await ctx.close();
    }

    const page = await h.phonePage(browser.defaultBrowserContext(), phone);
    const notes = [];
    page.on('console', (m) => notes.push(m.text()));
    for (const id of ['page9-9', 'нет']) {
      await h.start(page, srv.url + '?open=' + encodeURIComponent(id));
      const menu = await h.waitScene(page, 'menu', 10000);
      h.check('problems: ?open=' + id + ' names no screen: the app starts at the menu, with a console note',
        menu && notes.some((t) => t.includes('no screen ' + id)));
    }
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// A touch that becomes a pinch is cancelled; Back leaves a browser tab from the main menu and
// keeps the installed app open.
async function gestures(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  try {
    const page = await h.phonePage(browser.defaultBrowserContext(), phone);
    await h.start(page, srv.url);
    await h.waitScene(page, 'menu', 10000);
    await h.sleep(800);
    const at = (text) => page.evaluate((t) => {
      const o = window.rovnodukh.dump().filter((x) => x.kind === 'text' && x.text === t && x.visible).pop();
      const r = document.getElementById('canvas').getBoundingClientRect(), k = r.width / window.rovnodukh.device.W;
      return { x: r.left + (o.x + o.w / 2) * k, y: r.top + (o.y + o.h / 2) * k };
    }, text);
    const cdp = await page.createCDPSession();
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const pt = (c, id, dx) => ({ x: c.x + dx, y: c.y, id });
    // both fingers land together on a main-menu tile (which acts at the touch itself)
    let c = await at('01. \nПаническая \nатака');
    await touch('touchStart', [pt(c, 1, 0), pt(c, 2, 40)]);
    await touch('touchMove', [pt(c, 1, -20), pt(c, 2, 70)]);
    await touch('touchEnd', []);
    await h.sleep(1200);
    h.check('gestures: a pinch on a main-menu tile does not open it', (await page.evaluate(() => window.rovnodukh.scene())) === 'menu');
    // a finger on a section tile (which acts when released), then a second one: no tap
    await h.start(page, srv.url + '?open=menu3-1');
    await h.waitScene(page, 'menu3-1', 10000);
    await h.sleep(800);
    c = await at('Совладающие \nкарточки');
    await touch('touchStart', [pt(c, 1, 0)]);
    await h.sleep(100);
    await touch('touchStart', [pt(c, 1, 0), pt(c, 2, 40)]);
    await touch('touchMove', [pt(c, 1, -10), pt(c, 2, 60)]);
    await touch('touchEnd', [pt(c, 2, 60)]);
    await touch('touchEnd', []);
    await h.sleep(1200);
    h.check('gestures: a touch that becomes a pinch is cancelled, not a tap', (await page.evaluate(() => window.rovnodukh.scene())) === 'menu3-1');
    await h.start(page, srv.url);
    await h.waitScene(page, 'menu', 10000);
    await h.sleep(800);
    await h.tapText(page, '01. \nПаническая \nатака');
    h.check('gestures: a tap after the pinch still opens the tile', await h.waitScene(page, 'menu1-1', 5000));
    const meta = await page.evaluate(() => document.querySelector('meta[name=viewport]').content);
    h.check('gestures: the page lets the user zoom', !/user-scalable=no|maximum-scale=1(\D|$)/.test(meta), meta);

    // Back on the main menu: a tab leaves the page, as every site does
    await page.goto('about:blank');
    await h.start(page, srv.url);
    await h.waitScene(page, 'menu', 10000);
    await h.sleep(500);
    await page.evaluate(() => history.back());
    for (let i = 0; i < 50 && page.url() !== 'about:blank'; ++i) await h.sleep(100);
    h.check('back: on the main menu in a browser tab, Back leaves the page', page.url() === 'about:blank', page.url());
    await page.close();

    const app = await h.phonePage(browser.defaultBrowserContext(), phone);
    await app.evaluateOnNewDocument(() => {
      const mm = window.matchMedia.bind(window);
      window.matchMedia = (q) => (/display-mode:\s*standalone/.test(q) ? { matches: true, media: q, onchange: null,
        addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} } : mm(q));
    });
    await app.goto('about:blank');
    await h.start(app, srv.url);
    await h.waitScene(app, 'menu', 10000);
    await h.sleep(500);
    await app.evaluate(() => history.back());
    await h.sleep(1500);
    const stays = app.url() !== 'about:blank' && (await app.evaluate(() => window.rovnodukh.scene() === 'menu'));
    h.check('back: in the installed app, Back on the main menu keeps the app open', stays);
    await h.tapText(app, '01. \nПаническая \nатака');
    await h.waitScene(app, 'menu1-1', 5000);
    await h.sleep(500);
    await app.evaluate(() => history.back());
    h.check('back: in the installed app, Back still goes to the parent screen', await h.waitScene(app, 'menu', 5000));
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// The phone turned and the window resized while the app runs: each time the canvas takes the
// viewport's new shape in its real device pixels (a landscape one the portrait column of its
// height), the screen looks as the native one started at that size, a tap lands where its tile
// is drawn, and a narration plays on where it was.
async function shapes(h, srv) {
  const phone = h.PHONES[1];
  const browser = await h.launch();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-shapes-'));
  const view = (w, ht, dpr, mobile) => ({ width: w, height: ht, deviceScaleFactor: dpr, isMobile: mobile, hasTouch: mobile,
    isLandscape: w > ht });
  // The canvas's own pixels, the pixels it covers on the screen, and the app's device.
  const canvasState = (page) => page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect(), d = window.rovnodukh.device;
    return { backing: [c.width, c.height], shown: [r.width * devicePixelRatio, r.height * devicePixelRatio],
      centre: [r.left + r.width / 2, r.top + r.height / 2], viewport: [innerWidth, innerHeight],
      device: [d.W, d.H], shape: d.W + 'x' + d.H + '+' + d.T + ':' + d.platform };
  });
  const reshaped = (page, W, H) => h.waitFor(page, (wh) => {
    const d = window.rovnodukh.device, c = document.getElementById('canvas');
    return d.W === wh[0] && d.H === wh[1] && c.width === wh[0] && c.height === wh[1];
  }, [W, H], 5000);
  try {
    const page = await h.phonePage(browser.defaultBrowserContext(), phone);
    await h.start(page, srv.url);
    await h.waitScene(page, 'menu', 10000);
    await h.sleep(800);
    const steps = [
      // turned to landscape: the column of 390 css pixels' height, 9 : 19.5
      { name: 'a phone turned to landscape', v: view(844, 390, 3, true), W: 540, H: 1170, id: 'menu' },
      { name: 'the phone upright again', v: view(390, 844, 3, true), W: 1170, H: 2532, id: 'menu1-1',
        tap: '01. \nПаническая \nатака' },
      { name: 'a window resized to another shape and density', v: view(600, 900, 1, true), W: 600, H: 900, id: 'menu1-1' },
    ];
    for (const st of steps) {
      await page.setViewport(st.v);
      const ok = await reshaped(page, st.W, st.H);
      await h.sleep(1200);
      const s = await canvasState(page);
      h.check('shapes: ' + st.name + ': the canvas takes the new size in device pixels, not stretched', ok &&
        Math.abs(s.shown[0] - st.W) < 1.5 && Math.abs(s.shown[1] - st.H) < 1.5 &&
        Math.abs(s.centre[0] - s.viewport[0] / 2) < 1 && Math.abs(s.centre[1] - s.viewport[1] / 2) < 1, JSON.stringify(s));
      if (st.tap) {
        await h.tapText(page, st.tap);
        h.check('shapes: ' + st.name + ': a tap lands on the tile drawn there', await h.waitScene(page, st.id, 5000));
        await h.sleep(1200);
      }
      const web = path.join(tmp, st.W + '-web.png'), nat = path.join(tmp, st.W + '.png');
      await h.shot(page, web);
      h.nativeShot(s.shape, st.id, nat, tmp);
      const d = await h.settledDiff(page, web, nat);
      h.check('shapes: ' + st.name + ': ' + st.id + ' looks as the native one at ' + s.shape, d <= h.MAX_MEAN_DIFF,
        'mean difference ' + d.toFixed(2));
    }

    // A narration playing when the phone turns plays on, not from its start.
    await page.setViewport(view(390, 844, 3, true));
    await reshaped(page, 1170, 2532);
    await h.start(page, srv.url + '?open=page4-1');
    await h.waitScene(page, 'page4-1', 15000);
    await h.sleep(1000);
    await page.touchscreen.tap(195, 600);
    await h.waitFor(page, () => window.rovnodukh.audio().some((a) => a.ch === 3 && a.sounding), null, 5000);
    const before = await page.evaluate(() => window.rovnodukh.audio().find((a) => a.ch === 3));
    await page.setViewport(view(844, 390, 3, true));
    await reshaped(page, 540, 1170);
    await h.sleep(1500);
    const after = await page.evaluate(() => ({ scene: window.rovnodukh.scene(), a: window.rovnodukh.audio().find((x) => x.ch === 3) }));
    h.check('shapes: a narration plays on through the turn', after.scene === 'page4-1' && after.a && after.a.sounding &&
      before && after.a.from === before.from && after.a.file === 'audiotabletka.mp3', JSON.stringify([before, after]));
  } finally {
    await browser.close();
    browser.cleanup();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// Lighthouse (mobile) on the served site: no failing audit in accessibility, best practices and
// SEO; its figures go to build-web/lighthouse.txt for the benchmark notes.
async function lighthouse(h, srv) {
  const { default: run } = await import('lighthouse');
  const browser = await h.launch();
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const { lhr } = await run(srv.url, { port, output: 'json', logLevel: 'error', formFactor: 'mobile',
      onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'] });
    const lines = ['lighthouse ' + lhr.lighthouseVersion + ', mobile, ' + lhr.environment.hostUserAgent.replace(/.*(Chrome\/[\d.]+).*/, '$1') +
      ', served from 127.0.0.1 (gzip), simulated slow 4G'];
    lines.push('scores: ' + Object.values(lhr.categories).map((c) => c.id + ' ' + Math.round(c.score * 100)).join(', '));
    const metric = (id) => lhr.audits[id] && lhr.audits[id].displayValue;
    lines.push('first contentful paint ' + metric('first-contentful-paint') + ', largest contentful paint ' +
      metric('largest-contentful-paint') + ', total blocking time ' + metric('total-blocking-time') +
      ', cumulative layout shift ' + metric('cumulative-layout-shift') + ', speed index ' + metric('speed-index'));
    // An audit that fails and counts for the score fails the check. The one that does not count,
    // valid-source-maps, is named with what it saw: a map of the code would take a build without
    // its size optimisations (3.5 MB of wasm instead of 2.1).
    for (const id of ['accessibility', 'best-practices', 'seo']) {
      const failed = lhr.categories[id].auditRefs.filter((r) => {
        const a = lhr.audits[r.id];
        return a && (a.scoreDisplayMode === 'binary' || a.scoreDisplayMode === 'numeric') && a.score !== null && a.score < 0.9;
      });
      const counting = failed.filter((r) => r.weight > 0).map((r) => r.id);
      const aside = failed.filter((r) => !(r.weight > 0)).map((r) => r.id + ' (' +
        ((lhr.audits[r.id].details && lhr.audits[r.id].details.items) || []).map((i) => String(i.scriptUrl || i.url || '').split('/').pop()).join(', ') + ')');
      h.check('lighthouse: no failing audit in ' + id, !counting.length, 'score ' + Math.round(lhr.categories[id].score * 100) +
        (counting.length ? '; failing: ' + counting.join(', ') : '') + (aside.length ? '; not counted: ' + aside.join(', ') : ''));
      if (aside.length) lines.push(id + ': not counted for the score and failing: ' + aside.join(', '));
    }
    console.log(lines.join('\n'));
    fs.writeFileSync(path.join(path.dirname(h.SITE), 'lighthouse.txt'), lines.join('\n') + '\n');
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

// The install sheet's manifest: icons for any use and separate maskable ones, two screenshots
// that are there, the app's identity, language and categories.
async function manifest(h) {
  const m = JSON.parse(fs.readFileSync(path.join(h.SITE, 'manifest.webmanifest'), 'utf8'));
  const purposes = m.icons.map((i) => i.purpose);
  h.check('manifest: icons for any use and separate maskable ones',
    purposes.includes('any') && purposes.includes('maskable') && purposes.every((p) => p === 'any' || p === 'maskable') &&
    m.icons.every((i) => fs.existsSync(path.join(h.SITE, i.src))), purposes.join(', '));
  const shots = m.screenshots || [];
  h.check('manifest: two phone screenshots for the install sheet', shots.length === 2 &&
    shots.every((s) => s.form_factor === 'narrow' && s.label && fs.existsSync(path.join(h.SITE, s.src))), JSON.stringify(shots));
  h.check('manifest: id, language, direction and categories', m.id && m.lang === 'ru' && m.dir === 'ltr' &&
    JSON.stringify(m.categories) === JSON.stringify(['health', 'medical']), JSON.stringify({ id: m.id, lang: m.lang, dir: m.dir, c: m.categories }));
}

// The browser's font-size preference chooses the text size's step while the user has chosen none.
async function textsize(h, srv) {
  const phone = h.PHONES[0];
  const browser = await h.launch();
  try {
    const page = await h.phonePage(browser.defaultBrowserContext(), phone);
    const cdp = await page.createCDPSession();
    const sloganSize = async (px) => {
      await cdp.send('Page.setFontSizes', { fontSizes: { standard: px } });
      await h.start(page, srv.url);
      await h.waitScene(page, 'menu', 10000);
      await h.sleep(800);
      return page.evaluate(() => {
        const o = window.rovnodukh.dump().find((x) => x.kind === 'text' && x.text === 'Побеждаем панику\nвместе!');
        return o ? o.size : 0;
      });
    };
    const usual = await sloganSize(16), large = await sloganSize(20), larger = await sloganSize(24);
    h.check('text size: the browser\'s 20 px and 24 px make the texts 1.25 and 1.5 times larger',
      usual > 0 && Math.abs(large / usual - 1.25) < 0.01 && Math.abs(larger / usual - 1.5) < 0.01,
      [usual, large, larger].join(' / '));
  } finally {
    await browser.close();
    browser.cleanup();
  }
}

module.exports = { update, lateFaces, pageSplash, sound, storage, tabs, typing, problems, gestures, shapes, manifest, lighthouse, textsize };
