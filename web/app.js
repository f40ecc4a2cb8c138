// The page around the app: fits the canvas to the phone, draws the splash itself, then fetches
// the code and the app's files (the menu's while the splash stands, the rest in the background
// and each screen's before it opens), keeps the saved cards in the browser's storage, turns the
// browser's Back into the phone's back key, lets sound start at the first touch and offers the
// test seam `window.rovnodukh`.
(function () {
  'use strict';

  var canvas = document.getElementById('canvas');
  var params = new URLSearchParams(location.search);

  // ---- a start that cannot go on: say so in the page, never leave it blank ---------------------
  var told = false;
  function problem(title, text) {
    if (told) return;
    told = true;
    var box = document.getElementById('problem');
    box.querySelector('h1').textContent = title;
    box.querySelector('p').textContent = text;
    box.hidden = false;
    canvas.hidden = true;
    endSplash();
  }
  window.rovnodukhUnloaded = function () {
    problem('Приложение не загрузилось',
      'Проверьте подключение к интернету и обновите страницу. После первой полной загрузки приложение работает и без сети.');
  };
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    problem('Этот браузер не может запустить приложение',
      'Ему не хватает WebAssembly: так бывает в старых браузерах и в режиме блокировки iPhone (Lockdown Mode). ' +
      'Откройте страницу в обновлённом браузере или отключите режим блокировки для этого сайта.');
    return;
  }

  // ---- the phone: device pixels from the viewport, the top inset from the safe area ----------
  // The canvas takes the viewport's shape in its real pixels, at every turn of the phone and
  // resize of the window: a landscape one shows the portrait column of its height, centred.
  var ios = /iPhone|iPad|iPod/.test(navigator.userAgent) ||
    (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  var device = {};  // the app's device now (read by the tests)
  var cssW = 0, cssH = 0;
  function measure() {
    var dpr = window.devicePixelRatio || 1;
    var w = window.innerWidth, h = window.innerHeight;
    if (w > h) w = Math.round(h * 9 / 19.5);  // landscape: the portrait layout, centred
    var inset = parseFloat(getComputedStyle(document.getElementById('inset')).paddingTop) || 0;
    return { cssW: w, cssH: h, W: Math.round(w * dpr), H: Math.round(h * dpr), T: Math.round(inset * dpr),
             platform: ios ? 'ios' : 'android' };
  }
  function shapeOf(d) { return d.W + 'x' + d.H + '+' + d.T + ':' + d.platform; }
  function take(m) {
    cssW = m.cssW;
    cssH = m.cssH;
    device.W = m.W; device.H = m.H; device.T = m.T; device.platform = m.platform;
    // CSS pixels that hold exactly the canvas's device pixels: nothing is stretched.
    var dpr = window.devicePixelRatio || 1;
    [canvas, splash.canvas].forEach(function (c) {
      if (!c) return;
      c.style.width = (m.W / dpr) + 'px';
      c.style.height = (m.H / dpr) + 'px';
    });
  }
  // The splash as the page draws it until the app's first frame (below).
  var splash = { canvas: null, at: 0, gone: false };
  take(measure());
  var reshapeAsked = false;
  function reshape() {
    reshapeAsked = false;
    var m = measure();
    if (shapeOf(m) === shapeOf(device)) return;
    // Before the app runs, the new shape is the one it starts with.
    if (!runtimeUp) {
      args[1] = shapeOf(m);
      // the page's splash was drawn for the old shape: the app draws its own at the new one
      endSplash();
      take(m);
      return;
    }
    if (Module.ccall('rovnodukh_device', 'number', ['string'], [shapeOf(m)])) {
      take(m);
      redraw();
    }
  }
  // A turn fires several resizes while the browser settles: the shape is taken once a frame.
  window.addEventListener('resize', function () {
    if (reshapeAsked) return;
    reshapeAsked = true;
    requestAnimationFrame(reshape);
  });

  // ---- files ----------------------------------------------------------------------------------
  var have = Object.create(null);     // asset files already in the app's file system
  var pending = Object.create(null);  // asset file -> promise of its bytes written
  var fetched = Object.create(null);  // asset file -> bytes fetched before the file system was up
  var fsReady = false, docsReady = false, allHere = false, running = false, runtimeUp = false;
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
    if (restAsked && !allHere) allFetchedYet();
  }

  // A fetch that failed (the network gone for a moment) is tried again, sooner when the browser
  // says it is back: a screen whose files did not all come opens without them, and a face or a
  // picture that comes later is drawn then.
  var passing = null;  // the screen whose files' fetch has just ended: it opens now
  var retryIn = Object.create(null);  // asset file -> ms before its next try
  var retrying = Object.create(null);  // asset file -> a try is due
  function retryLater(f) {
    if (retrying[f]) return;
    retrying[f] = true;
    var ms = retryIn[f] = Math.min((retryIn[f] || 1000) * 2, 60000);
    setTimeout(function () {
      delete retrying[f];
      if (!have[f]) fetchAsset(f);
    }, ms);
  }
  window.addEventListener('online', function () {
    Object.keys(retryIn).forEach(function (f) { if (!have[f]) fetchAsset(f); });
  });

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
        retryLater(f);
      });
    }
    return pending[f];
  }

  // Starts at once, before the code.
  var manifest = null;
  var manifestRead = fetch('assets.json').then(function (r) {
    if (!r.ok) throw new Error('assets.json: HTTP ' + r.status);
    return r.json();
  });
  var bootFiles = manifestRead.then(function (m) {
    manifest = m;
    return Promise.all(m.boot.map(fetchAsset));
  });
  // The splash's pictures are asked for at once (their downloads began with the page), not
  // after the list of files.
  Promise.all(splashLayout().map(function (p) { return fetchAsset(p.file); })).then(function () {
    var files = {};
    splashLayout().forEach(function (p) {
      files[p.file] = fetched[p.file] || (have[p.file] && Module.FS.readFile('/assets/' + p.file));
    });
    drawSplash(files);
  });

  // ---- the splash, drawn by the page until the app's first frame ------------------------------
  // The splash's pictures are small and come first: the page draws the app's splash itself, on
  // a canvas over the app's, as the app's renderer draws it (WebGL, each picture's own bytes,
  // filtered linearly and blended alike, where start() in app/myapp.cpp puts them), and takes it
  // away at the app's first frame, which shows the same pixels.
  var SPLASH_BASE = [64, 87, 99];  // the app's base colour, as its renderer rounds it
  function splashLayout() {
    var f = Math.fround, w = device.W, h = device.H, hs = f(h - device.T);
    var big = f(0.3 * h), small = f(0.2 * hs), low = f(f(h / 2) + f(h / 5));
    return [{ file: 'logo04.png', x: f(w / 2), y: f(f(h / 2) - f(h / 10)), size: big },
      { file: 'logo-bxq.png', x: f(0.3 * w), y: low, size: small },
      { file: 'logo-fund.png', x: f(0.7 * w), y: low, size: small }];
  }
  var SPLASH_VS = 'uniform mat4 u_projection; attribute vec2 a_position; attribute vec2 a_texCoord;' +
    'varying vec2 v_texCoord; void main() { v_texCoord = a_texCoord;' +
    'gl_Position = u_projection * vec4(a_position, 0.0, 1.0); gl_PointSize = 1.0; }';
  var SPLASH_FS = 'precision mediump float; uniform sampler2D u_texture; varying highp vec2 v_texCoord;' +
    'void main() { gl_FragColor = texture2D(u_texture, v_texCoord); }';
  // A picture's own bytes, decoded off the page's thread where the browser can (the pixels as
  // they are, as the app's own decoder gives them).
  function decodePicture(bytes) {
    var blob = new Blob([bytes], { type: 'image/png' });
    if (typeof createImageBitmap === 'function')
      return createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    return new Promise(function (res, rej) {
      var img = new Image();
      img.onload = function () { URL.revokeObjectURL(img.src); res(img); };
      img.onerror = rej;
      img.src = URL.createObjectURL(blob);
    });
  }
  // Settles `splashShown` (with 0: no splash of the page's) wherever the page does not draw it,
  // so that nothing waits for it.
  function drawSplash(files) {
    if (splash.canvas) return;
    if (splash.gone) return resolveSplash(0);
    var layout = splashLayout();
    if (!layout.every(function (p) { return files[p.file]; })) return resolveSplash(0);
    Promise.all(layout.map(function (p) { return decodePicture(files[p.file]); })).then(function (imgs) {
      if (!paintSplash(layout, imgs)) resolveSplash(0);
    }).catch(function (e) {
      console.warn('the page could not draw the splash: ' + e);
      resolveSplash(0);
    });
  }
  // True once the splash is on its canvas over the app's.
  function paintSplash(layout, imgs) {
    if (splash.gone) return false;
    var c = document.createElement('canvas');
    c.width = device.W;
    c.height = device.H;
    c.className = 'splash';
    c.setAttribute('aria-hidden', 'true');
    var gl = c.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false });
    if (!gl) return false;
    var prog = gl.createProgram();
    [[gl.VERTEX_SHADER, SPLASH_VS], [gl.FRAGMENT_SHADER, SPLASH_FS]].forEach(function (k) {
      var sh = gl.createShader(k[0]);
      gl.shaderSource(sh, k[1]);
      gl.compileShader(sh);
      gl.attachShader(prog, sh);
    });
    gl.bindAttribLocation(prog, 0, 'a_position');
    gl.bindAttribLocation(prog, 1, 'a_texCoord');
    gl.linkProgram(prog);
    if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) return false;
    gl.useProgram(prog);
    gl.uniformMatrix4fv(gl.getUniformLocation(prog, 'u_projection'), false,
      [2 / device.W, 0, 0, 0, 0, -2 / device.H, 0, 0, 0, 0, 0, 0, -1, 1, 0, 1]);
    gl.viewport(0, 0, device.W, device.H);
    gl.clearColor(SPLASH_BASE[0] / 255, SPLASH_BASE[1] / 255, SPLASH_BASE[2] / 255, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.BLEND);
    gl.blendEquation(gl.FUNC_ADD);
    gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    var buf = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buf);
    gl.enableVertexAttribArray(0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
    layout.forEach(function (p, i) {
      var t = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, imgs[i]);
      var f = Math.fround, x0 = f(p.x - f(p.size * 0.5)), y0 = f(p.y - f(p.size * 0.5));
      var x1 = f(x0 + p.size), y1 = f(y0 + p.size);
      // the corners in the renderer's order, as two triangles 0-1-2 and 0-2-3
      var v = [x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1];
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(v), gl.STATIC_DRAW);
      gl.drawArrays(gl.TRIANGLES, 0, 6);
    });
    if (splash.gone) return false;
    splash.canvas = c;
    splash.gl = gl;
    c.style.width = canvas.style.width;
    c.style.height = canvas.style.height;
    canvas.parentNode.insertBefore(c, canvas.nextSibling);
    requestAnimationFrame(function () {
      if (!splash.gone) splash.at = performance.now();
      resolveSplash(splash.at);
    });
    return true;
  }
  // The app's first frame is there (or the start failed): the page's splash goes.
  function endSplash() {
    splash.gone = true;
    if (!splash.canvas) return;
    splash.canvas.remove();
    var lose = splash.gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    splash.canvas = splash.gl = null;
  }
  var resolveSplash;
  var splashShown = new Promise(function (r) { resolveSplash = r; });

  // After the first frame: every other file, most urgent first, a few at a time.
  var restAsked = false;
  function fetchRest() {
    restAsked = true;
    var queue = manifest.all.filter(function (f) { return !have[f]; }), next = 0;
    function worker() {
      if (next >= queue.length) return Promise.resolve();
      return fetchAsset(queue[next++]).then(worker);
    }
    return Promise.all([worker(), worker(), worker(), worker()]).then(allFetchedYet);
  }
  function allFetchedYet() {
    allHere = manifest.all.every(function (f) { return have[f]; });
    if (allHere && navigator.serviceWorker && navigator.serviceWorker.controller)
      navigator.serviceWorker.controller.postMessage('complete');
  }

  // ---- the user's documents: the documents directory kept in IndexedDB ----------------------
  // In the layout the app's earlier builds kept (one entry per path, as the file system's own
  // IndexedDB layer writes it), with every failure seen: a write that fails tells the app which
  // documents were not kept, a read that fails keeps them from being written over, and a browser
  // that keeps nothing (some private windows) is said once.
  var DOCS = '/documents', STORE = 'FILE_DATA';
  var store = 'reading';    // 'ok', 'none' (nothing can be kept here), 'unreadable'
  var db = null;
  var changed = Object.create(null);  // documents written since they were last kept
  var syncing = false, syncAgain = false, readAgain = false, persistAsked = false;
  // Two tabs of the app share the storage but each has its own file system. Each tab writes a
  // document only over the stored copy it last read or kept (`seen`, by the stored time), so a
  // stale copy never replaces what another tab kept; and it tells the others what it kept, so
  // they read it in before they change it themselves.
  var seen = Object.create(null);
  var tabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('rovnodukh-documents') : null;
  var nameOf = function (p) { return p.slice(DOCS.length + 1); };

  function openDb() {
    return new Promise(function (resolve, reject) {
      if (typeof indexedDB === 'undefined' || !indexedDB) { reject(new Error('no IndexedDB')); return; }
      var req = indexedDB.open(DOCS, 21);
      req.onupgradeneeded = function () {
        var s = req.result.objectStoreNames.contains(STORE) ? req.transaction.objectStore(STORE) : req.result.createObjectStore(STORE);
        if (!s.indexNames.contains('timestamp')) s.createIndex('timestamp', 'timestamp', { unique: false });
      };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function (e) { e.preventDefault(); reject(req.error || new Error('IndexedDB refused')); };
      req.onblocked = function () { reject(new Error('IndexedDB blocked')); };
    });
  }
  // One transaction; settles with its outcome whatever way it ends (a quota error aborts it).
  function transact(mode, work) {
    return new Promise(function (resolve, reject) {
      var tx, out, refused = null;
      var fail = function (e) {
        refused = refused || e;
        try { tx.abort(); } catch (x) { /* over already */ }
      };
      try {
        tx = db.transaction([STORE], mode);
        out = work(tx.objectStore(STORE), fail);
      } catch (e) { reject(e); return; }
      tx.oncomplete = function () { resolve(out); };
      tx.onerror = function (e) { e.preventDefault(); };
      tx.onabort = function () { reject(refused || tx.error || new Error('the storage refused')); };
    });
  }
  function localSet() {
    var out = {}, todo = [DOCS];
    while (todo.length) {
      var dir = todo.pop();
      Module.FS.readdir(dir).forEach(function (n) {
        if (n === '.' || n === '..') return;
        var p = dir + '/' + n, st = Module.FS.stat(p);
        if (Module.FS.isDir(st.mode)) todo.push(p);
        out[p] = { time: st.mtime.getTime(), mode: st.mode, dir: Module.FS.isDir(st.mode) };
      });
    }
    return out;
  }
  // The stored documents into the file system: new and changed ones in (`only`: those paths),
  // and (when the page comes back) ones another tab deleted out. A document this tab changed
  // meanwhile is left as it is here: its next keep finds the newer copy and says so.
  function readIn(removeGone, only) {
    var got = {};
    return transact('readonly', function (os) {
      os.openCursor().onsuccess = function (e) {
        var c = e.target.result;
        if (!c) return;
        got[c.primaryKey] = c.value;
        c.continue();
      };
    }).then(function () {
      var local = localSet();
      Object.keys(got).sort().forEach(function (p) {
        var e = got[p];
        if (p.indexOf(DOCS + '/') !== 0 || changed[nameOf(p)] || (only && !only[p])) return;
        seen[p] = e.timestamp.getTime();
        if (local[p] && local[p].time === e.timestamp.getTime()) return;
        if (Module.FS.isDir(e.mode)) { Module.FS.mkdirTree(p, e.mode); } else {
          Module.FS.writeFile(p, e.contents, { canOwn: true });
          Module.FS.chmod(p, e.mode);
        }
        Module.FS.utime(p, e.timestamp, e.timestamp);
      });
      if (removeGone) {
        Object.keys(local).sort().reverse().forEach(function (p) {
          if (got[p] || changed[nameOf(p)]) return;
          delete seen[p];
          if (local[p].dir) Module.FS.rmdir(p); else Module.FS.unlink(p);
        });
      }
    });
  }
  // The file system's documents into the storage, as one transaction (transactions of all tabs
  // take turns). Settles with what was kept and deleted, and what another tab kept meanwhile.
  function writeOut() {
    return transact('readwrite', function (os, fail) {
      var stored = {}, out = { kept: {}, gone: [], newer: {}, clash: [] };
      os.index('timestamp').openKeyCursor().onsuccess = function (e) {
        var c = e.target.result;
        if (c) {
          stored[c.primaryKey] = c.key.getTime();
          c.continue();
          return;
        }
        try {
          // taken now, in the same turn as the reads: a replace in between leaves no stale name
          var local = localSet();
          Object.keys(local).forEach(function (p) {
            var l = local[p];
            if (stored[p] === l.time) return;
            if (stored[p] !== seen[p]) {
              // another tab kept it since this one read it: theirs stays and is read in
              out.newer[p] = true;
              if (changed[nameOf(p)]) out.clash.push(nameOf(p));
              return;
            }
            var entry = { timestamp: new Date(l.time), mode: l.mode };
            if (!l.dir) entry.contents = Module.FS.readFile(p);
            os.put(entry, p);
            out.kept[p] = l.time;
          });
          Object.keys(stored).forEach(function (p) {
            if (local[p]) return;
            if (stored[p] !== seen[p]) { out.newer[p] = true; return; }  // theirs, new here
            os.delete(p);
            out.gone.push(p);
          });
        } catch (err) { fail(err); }
      };
      return out;
    });
  }

  function tellApp(kind, names, full) {
    if (!running) return;
    Module.ccall('rovnodukh_storage', null, ['string', 'string', 'number'], [kind, names.join('\n'), full ? 1 : 0]);
    redraw();
  }
  // Nothing can be kept on this device: said once (where even that cannot be remembered, once
  // for this page).
  function tellNothingKept() {
    var key = 'rovnodukh-nothing-kept-told';
    try { if (localStorage.getItem(key)) return; localStorage.setItem(key, '1'); } catch (e) { /* see below */ }
    if (tellNothingKept.done) return;
    tellNothingKept.done = true;
    tellApp('none', Object.keys(changed), false);
  }
  function syncOut() {
    if (!docsReady) return;  // never over the stored documents before they are read back
    if (store === 'none') { tellNothingKept(); return; }
    if (store !== 'ok') return;  // unreadable: what is stored is not written over
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    var names = Object.keys(changed);
    writeOut().then(function (out) {
      names.forEach(function (n) { delete changed[n]; });
      Object.keys(out.kept).forEach(function (p) { seen[p] = out.kept[p]; });
      out.gone.forEach(function (p) { delete seen[p]; });
      if (tabs && (Object.keys(out.kept).length || out.gone.length)) tabs.postMessage('kept');
      // Kept: ask the browser not to clear it when space runs short (once, after the first).
      if (!persistAsked && names.length && navigator.storage && navigator.storage.persist) {
        persistAsked = true;
        navigator.storage.persist().catch(function () { /* the browser decides */ });
      }
      // Another tab's newer copies replace the stale ones here; a change made here to one of
      // them is not kept, and said (nothing is written over what the other tab kept).
      if (!Object.keys(out.newer).length) return;
      return readIn(false, out.newer).then(function () {
        if (out.clash.length) tellApp('elsewhere', out.clash, false);
      }, function (err) { console.warn('could not read the documents again: ' + err); });
    }, function (err) {
      console.warn('could not keep the documents: ' + err);
      var full = err && (err.name === 'QuotaExceededError' || /quota/i.test(String(err.message)));
      tellApp('write', names, full);
    }).then(afterSync);
  }
  function afterSync() {
    syncing = false;
    if (syncAgain) { syncAgain = false; syncOut(); } else if (readAgain) { readAgain = false; syncIn(); }
  }
  function documentChanged(name) {
    if (name) changed[name] = true;
    syncOut();
  }
  // Another tab may have saved documents meanwhile: read the storage again when the page comes
  // back, unless this one has changes that are not kept yet.
  function syncIn() {
    if (!docsReady || store !== 'ok' || Object.keys(changed).length) return;
    if (syncing) { readAgain = true; return; }
    syncing = true;
    readIn(true).catch(function (err) { console.warn('could not read the documents again: ' + err); })
      .then(afterSync);
  }
  // Another tab kept documents: read them in now, before this one changes them too.
  if (tabs) tabs.onmessage = function () { syncIn(); };
  function readStored() {
    return openDb().then(function (d) {
      db = d;
      return readIn(false).then(function () { store = 'ok'; }, function (err) {
        console.warn('could not read the documents: ' + err);
        store = 'unreadable';
      });
    }, function (err) {
      console.warn('no lasting storage: ' + err);
      store = 'none';
    });
  }

  // Before main(): the folders, and the stored cards read in the background. The app itself
  // starts at a later frame, once the splash's files are in; the splash and the menu read no
  // document, and every screen that opens waits for the stored ones (rovnodukhNeed).
  function boot() {
    performance.mark('rovnodukh-code');
    Module.FS.mkdir('/assets');
    Module.FS.mkdir('/documents');
    var stored = readStored();
    documents = stored.then(function () {
      performance.mark('rovnodukh-documents');
      docsReady = true;
      if (store === 'unreadable') whenRunning(function () { tellApp('read', [], false); });
    });
    // A screen named in the address (the home screen's shortcut) is opened once the menu is up,
    // if this build has it; the app waits for the list of screens only then.
    if (open) {
      Module.addRunDependency('rovnodukh-open');
      manifestRead.then(function (m) {
        if (m.scenes[open] || open === 'menu') args.push('--open', open);
        else console.warn('no screen ' + open + ' to open: the app starts at the menu');
      }, function () { /* told below */ }).then(function () { Module.removeRunDependency('rovnodukh-open'); });
    }
    bootFiles.catch(function (e) {
      console.warn('could not load the app: ' + e);
      problem('Приложение не загрузилось',
        'Проверьте подключение к интернету и обновите страницу. После первой полной загрузки приложение работает и без сети.');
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
  // The app holds the sounds asked for before the first touch (a narration opened from the
  // home screen's shortcut): they start as soon as the sound context runs, and till then a
  // one-line hint says what to do.
  var hint = document.getElementById('sound-hint');
  var watched = null;
  function watchAudio() {
    var c = audioContext();
    if (!c || c === watched) return c;
    watched = c;
    c.addEventListener('statechange', function () {
      if (c.state === 'running' && running) Module.ccall('rovnodukh_audio_unlocked', null, [], []);
    });
    return c;
  }
  function unlockAudio() {
    var c = watchAudio();
    if (c && c.state !== 'running') {
      c.resume().then(function () {
        if (running) Module.ccall('rovnodukh_audio_unlocked', null, [], []);
      }, function () { /* still locked: the next touch tries again */ });
    }
    pushSentinel();
  }
  // Before the app's own handlers see them: a second finger makes the touch a pinch (the page's
  // zoom), and a touch the browser cancels is no tap.
  window.addEventListener('touchstart', function (e) {
    if (e.touches.length > 1 && running) Module.ccall('rovnodukh_touch_cancel', null, [], []);
  }, { capture: true, passive: true });
  window.addEventListener('touchcancel', function () {
    if (running) Module.ccall('rovnodukh_touch_cancel', null, [], []);
  }, { capture: true, passive: true });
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
  // The installed app is the phone's app: Back on its main menu keeps it open. In a browser
  // tab the main menu is the page's first screen, and Back leaves it, as on every site.
  function standalone() {
    var mm = function (q) { return !!window.matchMedia && window.matchMedia(q).matches; };
    return mm('(display-mode: standalone)') || mm('(display-mode: fullscreen)') || navigator.standalone === true;
  }
  window.addEventListener('popstate', function () {
    if (running && !standalone() && Module.ccall('rovnodukh_scene', 'string', [], []) === 'menu') {
      // Where the tab has no page before this one the browser stays: the sentinel comes back
      // at the next touch, so that Back from the other screens still goes to their parents.
      sentinelTouched = false;
      history.back();
      return;
    }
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
  // Keyboards that compose (predictive ones, and most on phones) change the field at every
  // step of a word: only the text they commit at the end goes to the app, once.
  function resetTyping() { typing.value = ' '; typing.setSelectionRange(1, 1); }
  var composing = false;
  function takeTyping() {
    var v = typing.value;
    if (v.length < 1) Module.ccall('rovnodukh_key', null, ['string'], ['backspace']);
    else if (v.length > 1) Module.ccall('rovnodukh_text', null, ['string'], [v.slice(1)]);
    resetTyping();
  }
  typing.addEventListener('compositionstart', function () { composing = true; });
  typing.addEventListener('compositionend', function () {
    composing = false;
    takeTyping();
  });
  typing.addEventListener('input', function (e) {
    if (composing || e.isComposing) return;
    takeTyping();
  });
  typing.addEventListener('keydown', function (e) {
    if (composing || e.isComposing || e.keyCode === 229) return;  // the keyboard's own, mid-word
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
  function whenRunning(f) { if (running) f(); else whenRunning.queue.push(f); }
  whenRunning.queue = [];

  // The phone's wishes for less motion and more contrast may change while the page is open:
  // the app follows them as it takes them at start (below, its arguments).
  if (window.matchMedia) {
    var motionWish = window.matchMedia('(prefers-reduced-motion: reduce)');
    var contrastWish = window.matchMedia('(prefers-contrast: more)');
    var wishesChanged = function () {
      whenRunning(function () {
        Module.ccall('rovnodukh_system_wishes', null, ['number', 'number'],
          [motionWish.matches ? 1 : 0, contrastWish.matches ? 1 : 0]);
      });
    };
    [motionWish, contrastWish].forEach(function (q) {
      if (q.addEventListener) q.addEventListener('change', wishesChanged);
      else if (q.addListener) q.addListener(wishesChanged);
    });
  }

  // ---- the seam the tests read ----------------------------------------------------------------
  var resolveReady;
  var ready = new Promise(function (r) { resolveReady = r; });
  window.rovnodukh = {
    ready: ready,
    scene: function () { return running ? Module.ccall('rovnodukh_scene', 'string', [], []) : ''; },
    dump: function () { return running ? JSON.parse(Module.ccall('rovnodukh_dump', 'string', [], [])) : []; },
    device: device,
    audioState: function () { var c = audioContext(); return c ? c.state : 'none'; },
    soundHint: function () { return hint.hidden ? '' : hint.textContent; },
    audio: function () { return running ? JSON.parse(Module.ccall('rovnodukh_audio', 'string', [], [])) : []; },
    soundMs: function (f) { return JSON.parse(Module.ccall('rovnodukh_sound_ms', 'string', ['string'], [f])); },
    memory: function () { return Module.HEAP8 ? Module.HEAP8.length : 0; },
    has: function (f) { return !!have[f]; },
    // when the page's own splash was on the screen (ms from navigation; 0: the app's came first)
    splash: splashShown,
    allFetched: function () { return allHere; }
  };

  // ---- the app --------------------------------------------------------------------------------
  var args = ['--device', shapeOf(device), '--assets', '/assets'];
  // The system's wish for less motion: screens cut instead of fading, and stand still.
  if (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) args.push('--reduced-motion');
  // The browser's text size: its font-size preference (what `medium` is, against the usual
  // 16 px) or, with a mouse, the page's zoom. The app starts at the step it reaches while the
  // user has chosen none in «Настройки».
  var textFactor = (function () {
    var probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;font-size:medium';
    document.documentElement.appendChild(probe);
    var f = parseFloat(getComputedStyle(probe).fontSize) / 16;
    document.documentElement.removeChild(probe);
    if (!(f > 0)) f = 1;
    var mouse = window.matchMedia && window.matchMedia('(pointer: fine)').matches;
    var zoom = window.outerWidth > 0 && window.innerWidth > 0 ? window.outerWidth / window.innerWidth : 1;
    if (mouse && zoom > f && zoom < 5) f = zoom;
    return f;
  })();
  if (textFactor > 1.05) args.push('--system-text-size', String(Math.round(textFactor * 100) / 100));
  // The system's wish for more contrast is the app's «Высокий контраст».
  if (window.matchMedia && window.matchMedia('(prefers-contrast: more)').matches) args.push('--high-contrast');
  // A screen to open once the menu is up (the home screen's shortcut to the audio tablet).
  var open = params.get('open');
  if (open && !/^(menu|page)[0-9-]{0,12}$/.test(open)) {
    console.warn('no screen ' + open + ' to open: the app starts at the menu');
    open = null;
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    preRun: [boot],
    print: function (t) { console.log(t); },
    printErr: function (t) { console.warn(t); },
    rovnodukhFilesReady: function () { return fsReady; },
    // How long the page's splash has stood: the app's stands that much less.
    rovnodukhSplashShown: function () { return splash.at && !splash.gone ? performance.now() - splash.at : 0; },
    rovnodukhStarted: function () {
      running = true;
      whenRunning.queue.splice(0).forEach(function (f) { f(); });
    },
    // main() runs right after, in the same turn: from here on a new shape goes to the app.
    onRuntimeInitialized: function () { performance.mark('rovnodukh-runtime'); runtimeUp = true; },
    onAbort: function (what) {
      console.warn('the app stopped: ' + what);
      problem('Приложение не запустилось', 'Обновите страницу. Если это не поможет, откройте её в другом браузере или обновите этот.');
    },
    // main() returns only when the start failed (the loop itself never returns)
    quit: function (code, toThrow) {
      if (code) problem('Приложение не запустилось', 'Обновите страницу. Если это не поможет, откройте её в другом браузере или обновите этот.');
      throw toThrow;
    },
    rovnodukhFirstFrame: function () {
      performance.mark('rovnodukh-first-frame');
      endSplash();
      resolveSplash(0);
      resolveReady({ ms: performance.now(), device: device, splash: splash.at });
      // The menu's files (its faces among them) come while the splash stands: the menu opens
      // when the splash ends, not when they are in.
      ((manifest && manifest.scenes.menu) || []).forEach(fetchAsset);
      registerWorker();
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
      if (passing === id) return true;
      var files = ((manifest && manifest.scenes[id]) || []).filter(function (f) { return !have[f]; });
      if (!files.length && docsReady) return true;
      Promise.all(files.map(fetchAsset).concat([documents])).then(function () {
        // Once its files were asked for, the screen opens whether or not all came (the network
        // gone): it shows what it has, the rest as it comes, and is not asked for again.
        passing = id;
        try {
          Module.ccall('rovnodukh_scene_ready', null, ['number'], [ticket]);
        } finally {
          passing = null;
        }
      });
      return false;
    },
    rovnodukhSync: documentChanged,
    rovnodukhAudioRunning: function () { var c = watchAudio(); return !!c && c.state === 'running'; },
    rovnodukhSoundHeld: function (on) { hint.hidden = !on; },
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

  // The code is fetched once the page's splash is drawn (or cannot be): the first frame needs
  // only the splash's pictures, which then have the network to themselves. A picture slow to
  // come holds the code up for 1.5 s at the most.
  var codeAsked = false;
  function loadCode() {
    if (codeAsked) return;
    codeAsked = true;
    var s = document.createElement('script');
    s.src = 'rovnodukh.js';
    s.async = true;
    s.onerror = window.rovnodukhUnloaded;
    document.body.appendChild(s);
  }
  splashShown.then(loadCode);
  setTimeout(loadCode, 1500);

  // The offline copy's worker, from the app's first frame: its install fetches the code again,
  // which must not share the network with the page's own download of it.
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !(location.protocol === 'https:' || location.hostname === 'localhost' ||
        location.hostname === '127.0.0.1')) return;
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('no offline copy: ' + e); });
  }
})();
