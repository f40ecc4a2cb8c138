// The offline copy of the app. The shell and the first screens' files are cached when the
// worker installs; every other file as the page fetches it, and whatever is still missing once
// the page says it has everything. A new build has a new version, and the old copy goes.
'use strict';
const VERSION = '__VERSION__';
const CACHE = 'rovnodukh-' + VERSION;
const SHELL = __SHELL__;
const ASSETS = __ASSETS__;
const KNOWN = new Set(SHELL.concat(ASSETS).map((u) => new URL(u, self.registration.scope).href));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((c) => c.addAll(SHELL.map((u) => new Request(u, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('rovnodukh-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

function fillIn() {
  return caches.open(CACHE).then((c) => Promise.all(ASSETS.map((u) => c.match(u).then((hit) => hit ||
    fetch(u).then((r) => (r.ok ? c.put(u, r) : undefined)).catch(() => undefined)))));
}

self.addEventListener('message', (event) => {
  if (event.data === 'complete') event.waitUntil(fillIn());
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  if (req.mode === 'navigate') {
    // The app is one page; its query (?open=page4-1) is read by the page itself.
    event.respondWith(caches.open(CACHE).then((c) => c.match('./').then((hit) => hit ||
      c.match('index.html')).then((hit) => hit || fetch(req))));
    return;
  }
  url.search = '';
  if (!KNOWN.has(url.href)) return;
  event.respondWith(caches.open(CACHE).then((c) => c.match(url.href).then((hit) => hit ||
    fetch(req).then((r) => {
      if (r.ok) c.put(url.href, r.clone());
      return r;
    }))));
});
