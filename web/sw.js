// The offline copy of the app. Each build has its own cache, named by its version, and a worker
// of a new build takes over only once its cache holds every file of the build: files whose
// content is unchanged are carried over from the older copy (by their hash), the others are
// fetched. Only then the older copy goes. A failed install leaves the older worker and its
// complete copy in charge; the browser tries the update again at a later visit.
// On a first visit there is no older copy to keep: the worker keeps the shell and the splash's
// files at install, every other file as the page fetches it, and whatever is still missing
// once the page says it has everything.
'use strict';
const VERSION = '__VERSION__';
const PREFIX = 'rovnodukh-';
const CACHE = PREFIX + VERSION;
const SHELL = __SHELL__;
const ASSETS = __ASSETS__;
const HASHES = __HASHES__;  // file (as in SHELL and ASSETS) -> hash of its content
// The entry of each cache that says which content its files have.
const INDEX = '__index__';
const scope = (u) => new URL(u, self.registration.scope).href;
const KNOWN = new Set(SHELL.concat(ASSETS).map(scope));

function fetchInto(cache, u) {
  return fetch(new Request(u, { cache: 'reload' })).then((r) => {
    if (!r.ok) throw new Error(u + ': HTTP ' + r.status);
    return cache.put(u, r);
  });
}

// The hashes an older copy says its files have, or {} (a copy from before the index).
function indexOf(cache) {
  return cache.match(INDEX).then((r) => (r ? r.json() : {})).catch(() => ({}));
}

// Carries every unchanged file over from the older copies and fetches the others; rejects
// when one cannot be had, so that the install fails rather than goes live without it.
function complete(cache, older) {
  const todo = [];
  const found = (u) => {
    for (const o of older) if (o.index[u] === HASHES[u]) return o.cache.match(u);
    return Promise.resolve(undefined);
  };
  for (const u of SHELL.concat(ASSETS)) {
    todo.push(found(u).then((hit) => (hit ? cache.put(u, hit) : fetchInto(cache, u))));
  }
  return Promise.all(todo);
}

function writeIndex(cache) {
  return cache.put(INDEX, new Response(JSON.stringify(HASHES), { headers: { 'Content-Type': 'application/json' } }));
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.keys().then((keys) => {
    const olderKeys = keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE);
    return caches.open(CACHE).then((cache) => {
      if (!olderKeys.length) {
        return Promise.all(SHELL.map((u) => fetchInto(cache, u))).then(() => writeIndex(cache));
      }
      return Promise.all(olderKeys.map((k) => caches.open(k).then((c) => indexOf(c).then((index) => ({ cache: c, index })))))
        .then((older) => complete(cache, older))
        .then(() => writeIndex(cache));
    });
  }).then(() => self.skipWaiting(), (err) => caches.delete(CACHE).then(() => { throw err; })));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The files a first visit did not keep yet.
function fillIn() {
  return caches.open(CACHE).then((c) => Promise.all(ASSETS.map((u) => c.match(u).then((hit) => hit ||
    fetchInto(c, u).catch(() => undefined)))));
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
