// The page around the app: fits the canvas to the phone, fetches the app's files (the first
// screens' before the start, the rest in the background and each screen's before it opens),
// keeps the saved cards in the browser's storage, turns the browser's Back into the phone's
// back key, lets sound start at the first touch and offers the test seam `window.rovnodukh`.
(function () {
  'use strict';

  var canvas = document.getElementById('canvas');
  var params = new URLSearchParams(location.search);

  // ---- the phone: device pixels from the viewport, the top inset from the safe area ----------
  var dpr = window.devicePixelRatio || 1;
  var cssW = window.innerWidth, cssH = window.innerHeight;
  if (cssW > cssH) cssW = Math.round(cssH * 9 / 19.5);  // landscape: the portrait layout, centred
  var inset = parseFloat(getComputedStyle(document.getElementById('inset')).paddingTop) || 0;
  var ios = /iPhone|iPad|iPod/.test(navigator.userAgent) ||
    (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  var device = {
    W: Math.round(cssW * dpr), H: Math.round(cssH * dpr), T: Math.round(inset * dpr),
    platform: ios ? 'ios' : 'android'
  };

  function fit() {
    // The canvas keeps the shape it started with; a turned or resized window shows it whole.
    var s = Math.min(window.innerWidth / cssW, window.innerHeight / cssH);
    canvas.style.width = (cssW * s) + 'px';
    canvas.style.height = (cssH * s) + 'px';
  }
  fit();
  window.addEventListener('resize', function () { fit(); redraw(); });

  // ---- files ----------------------------------------------------------------------------------
  var have = Object.create(null);     // asset files already in the app's file system
  var pending = Object.create(null);  // asset file -> promise of its bytes written
  var fetched = Object.create(null);  // asset file -> bytes fetched before the file system was up
  var fsReady = false, docsReady = false, allHere = false, running = false;
  var documents = null;  // the promise of the stored documents read back (set before main())

  function assetUrl(f) { return 'assets/' + f.split('/').map(encodeURIComponent).join('/'); }

  function writeAsset(f, bytes) {
    var parts = ('/assets/' + f).split('/'), dir = '';
    for (var i = 1; i < parts.length - 1; i++) {
      dir += '/' + parts[i];
      try { Module.FS.mkdir(dir); } catch (e) { /* exists */ }
    }
    Module.FS.writeFile('/assets/' + f, new Uint8Array(bytes));
    have[f] = true;
    if (running) {
      Module.ccall('rovnodukh_file_arrived', null, ['string'], [f]);
      redraw();
    }
  }

  function fetchAsset(f) {
    if (have[f]) return Promise.resolve();
    if (!pending[f]) {
      pending[f] = fetch(assetUrl(f)).then(function (r) {
        if (!r.ok) throw new Error(f + ': HTTP ' + r.status);
        return r.arrayBuffer();
      }).then(function (b) {
        if (fsReady) writeAsset(f, b); else fetched[f] = b;
      }).catch(function (e) {
        delete pending[f];  // a later need asks again (the network may be back)
        console.warn('could not fetch ' + f + ': ' + e.message);
      });
    }
    return pending[f];
  }

  // Starts at once, beside the download of the code.
  var manifest = null;
  var bootFiles = fetch('assets.json').then(function (r) { return r.json(); }).then(function (m) {
    manifest = m;
    return Promise.all(m.boot.map(fetchAsset));
  });

  // After the first frame: every other file, most urgent first, a few at a time.
  function fetchRest() {
    var queue = manifest.all.filter(function (f) { return !have[f]; }), next = 0;
    function worker() {
      if (next >= queue.length) return Promise.resolve();
      return fetchAsset(queue[next++]).then(worker);
    }
    return Promise.all([worker(), worker(), worker(), worker()]).then(function () {
      allHere = manifest.all.every(function (f) { return have[f]; });
      if (allHere && navigator.serviceWorker && navigator.serviceWorker.controller)
        navigator.serviceWorker.controller.postMessage('complete');
    });
  }

  // ---- saved cards: the documents directory lives in IndexedDB --------------------------------
  var syncing = false, syncAgain = false;
  function syncOut() {
    if (!docsReady) return;  // never over the stored cards before they are read back
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    Module.FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('could not store the saved cards: ' + err);
      if (syncAgain) { syncAgain = false; syncOut(); }
    });
  }
  // Another tab may have saved cards meanwhile: read the storage again when the page comes back.
  function syncIn() {
    if (!docsReady || syncing) return;
    syncing = true;
    Module.FS.syncfs(true, function (err) {
      syncing = false;
      if (err) console.warn('could not read the saved cards: ' + err);
      if (syncAgain) { syncAgain = false; syncOut(); }
    });
  }

  // Before main(): the folders, and the stored cards read in the background. The app itself
  // starts at a later frame, once the first screens' files are in; the splash and the menu
  // read no document, and every screen that opens waits for the stored ones (rovnodukhNeed).
  function boot() {
    performance.mark('rovnodukh-code');
    Module.FS.mkdir('/assets');
    Module.FS.mkdir('/documents');
    var stored = new Promise(function (resolve) {
      try {
        Module.FS.mount(Module.FS.filesystems.IDBFS, {}, '/documents');
        Module.FS.syncfs(true, function (err) {
          if (err) console.warn('could not read the saved cards: ' + err);
          resolve();
        });
      } catch (e) {
        console.warn('no lasting storage: ' + e);
        resolve();
      }
    });
    documents = stored.then(function () {
      performance.mark('rovnodukh-documents');
      docsReady = true;
    });
    bootFiles.catch(function (e) {
      console.warn('could not load the app: ' + e);
    }).then(function () {
      performance.mark('rovnodukh-files');
      fsReady = true;
      Object.keys(fetched).forEach(function (f) { writeAsset(f, fetched[f]); delete fetched[f]; });
    });
  }

  // ---- sound: the browser lets it start only after a touch ------------------------------------
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  // Keys (Esc is the back key on a desktop browser) go to the app while its canvas has focus.
  canvas.focus();
  canvas.addEventListener('pointerdown', function () {
    if (document.activeElement !== document.getElementById('typing')) canvas.focus({ preventScroll: true });
  });
  function unlockAudio() {
    var c = audioContext();
    if (c && c.state !== 'running') c.resume();
    pushSentinel();
  }
  ['pointerdown', 'touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function (t) {
    window.addEventListener(t, unlockAudio, { capture: true, passive: true });
  });

  // ---- back: a history entry kept as a sentinel -----------------------------------------------
  // Browsers skip entries added before the user touched the page, so the sentinel is pushed
  // again at the first touch.
  var sentinelTouched = false;
  function pushSentinel() {
    if (sentinelTouched || !navigator.userActivation || !navigator.userActivation.isActive) return;
    sentinelTouched = true;
    history.pushState({ rovnodukh: 'app' }, '');
  }
  history.replaceState({ rovnodukh: 'base' }, '');
  history.pushState({ rovnodukh: 'app' }, '');
  window.addEventListener('popstate', function () {
    if (running) Module.ccall('rovnodukh_key', null, ['string'], ['back']);
    history.pushState({ rovnodukh: 'app' }, '');
  });

  // ---- typing: a hidden text field that brings up the phone's keyboard ------------------------
  // It keeps one blank before the caret, so that an erase shows even where the keyboard sends
  // no key code (Android's): a shorter value is a Backspace.
  var typing = document.createElement('input');
  typing.type = 'text';
  typing.id = 'typing';
  typing.setAttribute('autocomplete', 'off');
  typing.setAttribute('autocapitalize', 'sentences');
  typing.setAttribute('aria-hidden', 'true');
  document.body.appendChild(typing);
  function resetTyping() { typing.value = ' '; typing.setSelectionRange(1, 1); }
  typing.addEventListener('input', function () {
    var v = typing.value;
    if (v.length < 1) Module.ccall('rovnodukh_key', null, ['string'], ['backspace']);
    else if (v.length > 1) Module.ccall('rovnodukh_text', null, ['string'], [v.slice(1)]);
    resetTyping();
  });
  typing.addEventListener('keydown', function (e) {
    if (e.key === 'Enter') Module.ccall('rovnodukh_key', null, ['string'], ['return']);
    else if (e.key === 'Escape') Module.ccall('rovnodukh_key', null, ['string'], ['back']);
    else if (e.key === 'Backspace' && typing.value === ' ') Module.ccall('rovnodukh_key', null, ['string'], ['backspace']);
    else return;
    e.preventDefault();
  });

  // ---- the page shown and hidden --------------------------------------------------------------
  var wakeLock = null, wantWake = false;
  function wake() {
    if (!wantWake || wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    navigator.wakeLock.request('screen').then(function (l) {
      wakeLock = l;
      l.addEventListener('release', function () { wakeLock = null; });
    }, function () { /* refused: the screen may sleep */ });
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') {
      hidden();
    } else {
      syncIn();
      wake();
      redraw();
    }
  });
  function hidden() {
    if (running) Module.ccall('rovnodukh_hidden', null, [], []);
    syncOut();
  }
  window.addEventListener('pagehide', hidden);

  function redraw() { if (running) Module.ccall('rovnodukh_redraw', null, [], []); }

  // ---- the seam the tests read ----------------------------------------------------------------
  var resolveReady;
  var ready = new Promise(function (r) { resolveReady = r; });
  window.rovnodukh = {
    ready: ready,
    scene: function () { return running ? Module.ccall('rovnodukh_scene', 'string', [], []) : ''; },
    dump: function () { return running ? JSON.parse(Module.ccall('rovnodukh_dump', 'string', [], [])) : []; },
    device: device,
    audioState: function () { var c = audioContext(); return c ? c.state : 'none'; },
    audio: function () { return running ? JSON.parse(Module.ccall('rovnodukh_audio', 'string', [], [])) : []; },
    soundMs: function (f) { return JSON.parse(Module.ccall('rovnodukh_sound_ms', 'string', ['string'], [f])); },
    memory: function () { return Module.HEAP8 ? Module.HEAP8.length : 0; },
    allFetched: function () { return allHere; }
  };

  // ---- the app --------------------------------------------------------------------------------
  var args = ['--device', device.W + 'x' + device.H + '+' + device.T + ':' + device.platform,
              '--assets', '/assets'];
  // A screen to open once the menu is up (the home screen's shortcut to the audio tablet).
  var open = params.get('open');
  if (open && /^(menu|page)[0-9-]{0,12}$/.test(open)) args.push('--open', open);

  window.Module = {
    canvas: canvas,
    arguments: args,
    preRun: [boot],
    print: function (t) { console.log(t); },
    printErr: function (t) { console.warn(t); },
    rovnodukhFilesReady: function () { return fsReady; },
    rovnodukhStarted: function () { running = true; },
    onRuntimeInitialized: function () { performance.mark('rovnodukh-runtime'); },
    rovnodukhFirstFrame: function () {
      performance.mark('rovnodukh-first-frame');
      resolveReady({ ms: performance.now(), device: device });
      var sw = navigator.serviceWorker;
      // With the service worker in control, what is fetched now is kept for offline use.
      var controlled = !sw ? Promise.resolve() : sw.controller ? Promise.resolve() : new Promise(function (res) {
        sw.addEventListener('controllerchange', res);
        setTimeout(res, 4000);
      });
      controlled.then(fetchRest);
    },
    rovnodukhAllHere: function () { return allHere; },
    rovnodukhNeed: function (id, ticket) {
      var files = ((manifest && manifest.scenes[id]) || []).filter(function (f) { return !have[f]; });
      if (!files.length && docsReady) return true;
      Promise.all(files.map(fetchAsset).concat([documents])).then(function () {
        Module.ccall('rovnodukh_scene_ready', null, ['number'], [ticket]);
      });
      return false;
    },
    rovnodukhSync: syncOut,
    rovnodukhAudioRunning: function () { var c = audioContext(); return !!c && c.state === 'running'; },
    rovnodukhOpen: function (url) {
      // The project's own pages come as addresses beside the app's page.
      try { url = new URL(url, location.href).href; } catch (e) { return false; }
      if (!/^https?:\/\//i.test(url)) return false;
      // With noopener the browser gives no handle back; a blocked window is its own concern.
      window.open(url, '_blank', 'noopener');
      return true;
    },
    // The phone's share sheet with the app's page; without one the app opens the share page.
    rovnodukhShare: function (url) {
      if (typeof navigator.share !== 'function') return false;
      try { url = new URL(url, location.href).href; } catch (e) { return false; }
      navigator.share({ title: 'Ровнодух Lite', url: url }).catch(function (e) {
        if (e && e.name !== 'AbortError') window.open('https://www.facebook.com/sharer/sharer.php?u=' +
                                                      encodeURIComponent(url), '_blank', 'noopener');
      });
      return true;
    },
    // Only a phone has a dialer: a desktop browser would open a chooser or nothing, and the app
    // then shows the number itself.
    rovnodukhDial: function (number) {
      if (!/^[0-9]+$/.test(number) || !window.matchMedia || !matchMedia('(pointer: coarse)').matches) return false;
      var a = document.createElement('a');
      a.href = 'tel:' + number;
      a.click();
      return true;
    },
    rovnodukhTyping: function (on) {
      if (on) { resetTyping(); typing.focus({ preventScroll: true }); } else { typing.blur(); canvas.focus({ preventScroll: true }); }
    },
    rovnodukhVibrate: function (pattern) {
      try { return navigator.vibrate(Array.prototype.slice.call(pattern)); } catch (e) { return false; }
    },
    rovnodukhDownload: function (name, mime, bytes) {
      try {
        var url = URL.createObjectURL(new Blob([bytes], { type: mime || 'application/octet-stream' }));
        var a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
        return true;
      } catch (e) {
        console.warn('could not download ' + name + ': ' + e);
        return false;
      }
    },
    rovnodukhWakeLock: function (on) {
      wantWake = on;
      if (on) wake(); else if (wakeLock) { wakeLock.release(); wakeLock = null; }
    }
  };

  if ('serviceWorker' in navigator && (location.protocol === 'https:' || location.hostname === 'localhost' ||
      location.hostname === '127.0.0.1')) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('no offline copy: ' + e); });
    });
  }
})();
