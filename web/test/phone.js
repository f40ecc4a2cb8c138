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
  return { siteB, changed, version, hashA: hash(siteA), hashB: hash(siteB), files: m.boot.length + m.all.length };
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
      if (n >= b.files) break;
      await h.sleep(200);
    }
    h.check('update: build A\'s offline copy is complete', full && Object.values(before)[0] >= b.files, JSON.stringify(before));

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

module.exports = { update };
