// The accessibility layer over the canvas: what the app draws, mirrored from its scene tree
// into the page so that a screen reader finds it. Each text becomes an element with its words,
// each button or link an element of that role with its name, in reading order and placed over
// the drawn object (so that exploring by touch finds it where it is seen). Activating one taps
// the object in the app. A new screen moves the focus to its heading, an alert is an
// alertdialog with its buttons, and texts that change on the same screen are read out through
// a polite live region. The layer is transparent: the canvas stays what is seen and touched.
(function () {
  'use strict';

  var POLL_MS = 250;        // how often the tree is read again
  var SETTLE_MS = 1000;     // a new screen's own texts are not announced as changes
  var REPEAT_MS = 1500;     // a text changing faster than this (a count) is not read each time

  var canvas = document.getElementById('canvas');
  canvas.setAttribute('aria-hidden', 'true');
  var typing = document.getElementById('typing');
  if (typing) typing.tabIndex = -1;

  var style = document.createElement('style');
  style.textContent =
    '#access { position: absolute; margin: 0; pointer-events: none; opacity: 0; overflow: hidden; }\n' +
    '#access > * , #access .node { position: absolute; margin: 0; padding: 0; border: 0; background: none;' +
    ' font: 16px sans-serif; color: #000; overflow: hidden; white-space: normal; }\n' +
    '#access [role=alertdialog] { left: 0; top: 0; width: 100%; height: 100%; }\n' +
    '#access-live { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0);' +
    ' white-space: nowrap; }';
  document.head.appendChild(style);

  var layer = document.createElement('main');
  layer.id = 'access';
  var live = document.createElement('div');
  live.id = 'access-live';
  live.setAttribute('aria-live', 'polite');
  live.setAttribute('aria-atomic', 'true');
  // Under the canvas: over it (even unseen and untouchable) the browser no longer lets the app
  // take a touch whole, at some screen sizes.
  document.body.insertBefore(layer, canvas);
  layer.parentNode.insertBefore(live, layer.nextSibling);

  var scene = null, alertOpen = false, sceneSince = 0, root = layer;
  var mirroredTree = null;  // what the layer shows now
  var elements = Object.create(null);  // node id -> element
  var said = Object.create(null);      // node id -> {name, at}

  function call(name, type, argTypes, args) { return Module.ccall(name, type, argTypes || [], args || []); }

  function tagFor(kind) {
    return kind === 'heading' ? 'h1' : kind === 'text' ? 'p' : kind === 'button' ? 'button' : 'div';
  }

  function make(n) {
    var el = document.createElement(tagFor(n.kind));
    el.className = 'node';
    el.dataset.id = n.id;
    el.dataset.kind = n.kind;
    if (n.kind === 'button') el.type = 'button';
    if (n.kind === 'link') { el.setAttribute('role', 'link'); el.tabIndex = 0; }
    if (n.kind === 'picture') el.setAttribute('role', 'img');
    if (n.kind === 'heading') el.tabIndex = -1;
    if (n.kind === 'button' || n.kind === 'link') {
      el.addEventListener('click', function (e) { e.preventDefault(); activate(n.id, 0); });
      if (n.kind === 'link') el.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); activate(n.id, 0); }
      });
    }
    return el;
  }

  function name(el, n) {
    if (n.kind === 'picture') {
      if (el.getAttribute('aria-label') !== n.name) el.setAttribute('aria-label', n.name);
    } else if (el.textContent !== n.name) {
      el.textContent = n.name;
    }
  }

  // A tap while the screen is still fading in does nothing in the app: ask again shortly.
  function activate(id, tries) {
    if (call('rovnodukh_activate', 'number', ['string'], [id])) { setTimeout(update, 50); return; }
    if (tries < 10) setTimeout(function () { activate(id, tries + 1); }, 100);
  }

  function announce(text) {
    live.textContent = '';
    setTimeout(function () { live.textContent = text; }, 30);
  }

  function place(el, n, k) {
    var s = el.style;
    s.left = (n.x * k) + 'px';
    s.top = (n.y * k) + 'px';
    s.width = Math.max(1, n.w * k) + 'px';
    s.height = Math.max(1, n.h * k) + 'px';
  }

  function rebuildRoot(tree) {
    layer.textContent = '';
    elements = Object.create(null);
    said = Object.create(null);
    root = layer;
    if (tree.alert) {
      root = document.createElement('div');
      root.setAttribute('role', 'alertdialog');
      root.setAttribute('aria-modal', 'true');
      layer.appendChild(root);
    }
  }

  function update() {
    if (!window.rovnodukh || !window.rovnodukh.scene()) return;
    var tree;
    try { tree = JSON.parse(call('rovnodukh_access', 'string')); } catch (e) { return; }
    if (!tree.nodes) return;
    mirroredTree = tree;
    var now = performance.now();
    var changed = tree.scene !== scene || tree.alert !== alertOpen;
    if (changed) {
      scene = tree.scene;
      alertOpen = tree.alert;
      sceneSince = now;
      rebuildRoot(tree);
    }
    var r = canvas.getBoundingClientRect();
    layer.style.left = r.left + 'px';
    layer.style.top = r.top + 'px';
    layer.style.width = r.width + 'px';
    layer.style.height = r.height + 'px';
    var k = r.width / tree.W;
    var keep = Object.create(null), news = [], order = [];
    tree.nodes.forEach(function (n, i) {
      var el = elements[n.id];
      if (el && el.dataset.kind !== n.kind) { el.remove(); el = null; }
      var before = said[n.id];
      if (!el) { el = elements[n.id] = make(n); }
      keep[n.id] = true;
      if (n.kind === 'heading' && tree.alert) { el.id = 'access-alert-title'; root.setAttribute('aria-labelledby', el.id); }
      if (n.kind === 'text' && tree.alert && i === 1) { el.id = 'access-alert-message'; root.setAttribute('aria-describedby', el.id); }
      name(el, n);
      place(el, n, k);
      order.push(el);
      // A text that appears or changes on a screen already settled matters now: read it out,
      // unless it changes every moment.
      if (!changed && n.kind !== 'button' && n.kind !== 'link' && now - sceneSince > SETTLE_MS &&
          (!before || before.name !== n.name) && (!before || now - before.at > REPEAT_MS)) news.push(n.name);
      if (!before || before.name !== n.name) said[n.id] = { name: n.name, at: now };
    });
    Object.keys(elements).forEach(function (id) {
      if (!keep[id]) { elements[id].remove(); delete elements[id]; delete said[id]; }
    });
    // Reading order is document order; move only what is out of place, so focus stays put.
    var at = root.firstChild;
    order.forEach(function (el) {
      if (el === at) { at = at.nextSibling; return; }
      var focused = document.activeElement === el;
      root.insertBefore(el, at);
      if (focused) el.focus({ preventScroll: true });
    });
    if (news.length && !tree.alert) announce(news.join('. '));
    if (changed) {
      var heading = root.querySelector('h1');
      var typingNow = typing && document.activeElement === typing;
      if (heading && !typingNow) heading.focus({ preventScroll: true });
      else if (tree.alert) { var b = root.querySelector('button'); if (b) b.focus({ preventScroll: true }); }
    }
  }

  // The keyboard: the page's focus moving onto a button or link (Tab, Shift+Tab) puts the app's
  // ring there; the arrows move the app's focus to the nearest one that way, and the page's
  // focus follows.
  var ARROWS = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' };
  layer.addEventListener('focusin', function (e) {
    var d = e.target && e.target.dataset;
    var id = d && (d.kind === 'button' || d.kind === 'link') ? d.id : '0';
    call('rovnodukh_focus', null, ['string'], [id]);
  });
  layer.addEventListener('keydown', function (e) {
    if (!ARROWS[e.key]) return;
    e.preventDefault();
    call('rovnodukh_key', null, ['string'], [ARROWS[e.key]]);
    update();
    var el = elements[call('rovnodukh_focused', 'string')];
    if (el) el.focus({ preventScroll: true });
  });

  // Esc with the focus on the layer is still the phone's back key.
  layer.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') { e.preventDefault(); call('rovnodukh_key', null, ['string'], ['back']); setTimeout(update, 50); }
  });

  window.rovnodukh.ready.then(function () {
    update();
    setInterval(update, POLL_MS);
    window.addEventListener('resize', update);
  });
  window.rovnodukh.access = { update: update, tree: function () { return mirroredTree; } };
})();
