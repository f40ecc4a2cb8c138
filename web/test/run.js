// Browser tests of the web build: serves the site on 127.0.0.1 and drives Debian's chromium
// headless at two phone sizes, reading the app through its seam `window.rovnodukh` as the
// headless tests read the native app. Compares screens with the native headless renderer,
// and measures the first frame, the bytes before it and the memory after a tour.
//   node run.js SITE NATIVE_BINARY SHOT_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');
const phoneCases = require('./phone.js');

const [SITE, NATIVE, SHOTS] = process.argv.slice(2).map((p) => path.resolve(p));
const PHONES = [
  { name: '412x915', width: 412, height: 915, dpr: 2.625 },
  { name: '390x844', width: 390, height: 844, dpr: 3 },
];
// One screen of each section besides the main menu, opened by the app's own rule.
const COMPARED = ['menu', 'page1-1', 'page2-3', 'page3-4', 'page4-2'];
// Mean difference per channel (of 255) after an 8x downscale. The browser samples the glyph
// atlas bilinearly (as the desktop window's GPU does), the headless software renderer takes the
// nearest texel: text-heavy screens differ most, by about 5.
const MAX_MEAN_DIFF = 6;
const TILE1 = '01. \nПаническая \nатака';

const results = [];
function check(name, ok, detail) {
  results.push({ name, ok: !!ok });
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (detail ? '  (' + detail + ')' : ''));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    // a phone's rule for sound: none before the user touches the page
    '--enable-unsafe-swiftshader', '--mute-audio', '--autoplay-policy=document-user-activation-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', userDataDir: dir, args,
    protocolTimeout: 120000 });
  browser.cleanup = () => fs.rmSync(dir, { recursive: true, force: true });
  return browser;
}

const errors = [];
async function phonePage(context, phone, given) {
  const page = given || await context.newPage();
  await page.emulate({
    viewport: { width: phone.width, height: phone.height, deviceScaleFactor: phone.dpr, isMobile: true, hasTouch: true },
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130 Mobile Safari/537.36',
  });
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(phone.name + ': ' + m.text());
    else if (process.env.WEB_CONSOLE) console.log('  console: ' + m.text());
  });
  page.on('pageerror', (e) => errors.push(phone.name + ': ' + e.message));
  return page;
}

// Evaluates without the user activation that puppeteer's own evaluate grants, so that the
// browser's rule "no sound before a touch" holds as on a phone.
async function quietly(page, expression) {
  if (!page.quietSession) page.quietSession = await page.createCDPSession();
  const r = await page.quietSession.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true,
    userGesture: false });
  if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
  return r.result.value;
}

async function start(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  return quietly(page, 'window.rovnodukh.ready');
}

async function waitFor(page, fn, arg, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(fn, arg)) return true;
    if (Date.now() > end) return false;
    await sleep(50);
  }
}
const waitScene = (page, id, ms) => waitFor(page, (s) => window.rovnodukh.scene() === s, id, ms);

// Taps the centre of the topmost visible text with this whole string, as the harness does.
async function tapText(page, text) {
  const at = await page.evaluate((t) => {
    const objs = window.rovnodukh.dump().filter((o) => o.kind === 'text' && o.text === t && o.visible && o.alpha > 0);
    if (!objs.length) return null;
    const o = objs[objs.length - 1], r = document.getElementById('canvas').getBoundingClientRect();
    const k = r.width / window.rovnodukh.device.W;
    return { x: r.left + (o.x + o.w / 2) * k, y: r.top + (o.y + o.h / 2) * k };
  }, text);
  if (!at) throw new Error('no visible text ' + JSON.stringify(text));
  await page.touchscreen.tap(at.x, at.y);
}

// Scrolls the page until the object named `name` is in the upper part of the screen (clear of a
// phone's keyboard) and taps its centre; false when there is no such object.
async function tapField(page, name) {
  const at = () => page.evaluate((n) => {
    const o = window.rovnodukh.dump().find((x) => x.name === n);
    const r = document.getElementById('canvas').getBoundingClientRect(), k = r.width / window.rovnodukh.device.W;
    return o && { x: r.left + (o.x + o.w / 2) * k, y: r.top + (o.y + o.h / 2) * k, cx: r.left + r.width / 2,
                  cy: r.top + r.height / 2, limit: r.top + 0.65 * r.height };
  }, name);
  let field = await at();
  for (let i = 0; i < 12 && field && field.y > field.limit; ++i) {
    await page.mouse.move(field.cx, field.cy);
    await page.mouse.wheel({ deltaY: 240 });
    await sleep(250);
    field = await at();
  }
  if (!field) return false;
  await page.touchscreen.tap(field.x, field.y);
  return true;
}

// The canvas as the screen shows it, in device pixels, into `file`; a copy 360 pixels wide
// goes to the gallery in SHOTS under `name`.
async function shot(page, file, name) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.left, y: b.top, width: b.width, height: b.height };
  });
  const png = await page.screenshot({ path: file, clip: r, captureBeyondViewport: false });
  if (!name) return;
  const small = await page.evaluate(async (u) => {
    const i = new Image();
    await new Promise((res, rej) => { i.onload = res; i.onerror = rej; i.src = u; });
    const c = document.createElement('canvas');
    c.width = 360; c.height = Math.round(i.height * 360 / i.width);
    const g = c.getContext('2d');
    g.imageSmoothingQuality = 'high';
    g.drawImage(i, 0, 0, c.width, c.height);
    return c.toDataURL('image/png').split(',')[1];
  }, 'data:image/png;base64,' + Buffer.from(png).toString('base64'));
  fs.writeFileSync(path.join(SHOTS, name + '.png'), Buffer.from(small, 'base64'));
}

// Mean difference per channel of two PNGs, both drawn at an eighth of the native size (which
// evens out the antialiasing of text edges), computed in the page. Text may sit a pixel or two
// higher or lower in one renderer than in the other: the best of a few vertical shifts counts.
async function meanDiff(page, a, b) {
  const toUrl = (f) => 'data:image/png;base64,' + fs.readFileSync(f).toString('base64');
  return page.evaluate(async (ua, ub) => {
    const load = (u) => new Promise((res, rej) => { const i = new Image(); i.onload = () => res(i); i.onerror = rej; i.src = u; });
    const [ia, ib] = await Promise.all([load(ua), load(ub)]);
    const w = Math.round(ib.width / 8), h = Math.round(ib.height / 8);
    const px = (img, dy) => {
      const c = document.createElement('canvas');
      c.width = w; c.height = h;
      const g = c.getContext('2d');
      g.imageSmoothingQuality = 'high';
      g.drawImage(img, 0, dy, ib.width, ib.height, 0, 0, w, h);
      return g.getImageData(0, 0, w, h).data;
    };
    const pb = px(ib, 0);
    let best = Infinity;
    for (const dy of [-3, -2, -1, 0, 1, 2, 3]) {
      const pa = px(ia, dy);
      let sum = 0;
      for (let i = 0; i < pa.length; i += 4)
        sum += Math.abs(pa[i] - pb[i]) + Math.abs(pa[i + 1] - pb[i + 1]) + Math.abs(pa[i + 2] - pb[i + 2]);
      best = Math.min(best, sum / (w * h * 3));
    }
    return best;
  }, toUrl(a), toUrl(b));
}

// The browser's screen against the native one, shot again a second later (a few times) while it
// still differs: on a loaded machine a fade or a picture decoded late can outlast the wait. What
// the screen settles to must match all the same.
async function settledDiff(page, web, nat, name) {
  let d = await meanDiff(page, web, nat);
  for (let i = 0; i < 4 && !(d <= MAX_MEAN_DIFF); i++) {
    await sleep(1000);
    await shot(page, web, name);
    d = await meanDiff(page, web, nat);
  }
  return d;
}

function nativeShot(device, id, file, dataDir, extra = []) {
  const args = ['--script', '-', '--device', device, '--data-dir', dataDir, ...extra];
  if (id !== 'menu') args.push('--open', id);
  execFileSync(NATIVE, args, { input: 'wait 4600\nscreenshot ' + file + '\n', stdio: ['pipe', 'ignore', 'inherit'] });
}

async function phoneRun(phone, srv) {
  const browser = await launch();
  const ctx = browser.defaultBrowserContext();
  const page = await phonePage(ctx, phone);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-web-'));
  try {
    const ready = await start(page, srv.url);
    await sleep(1000);
    const before = await quietly(page, 'window.rovnodukh.audioState()');
    check(phone.name + ': no sound context runs before a touch', before === 'suspended', before);
    const dev = ready.device;
    const devName = dev.W + 'x' + dev.H + '+' + dev.T + ':' + dev.platform;
    const first = await page.evaluate(() => ({ scene: window.rovnodukh.scene(),
      logo: window.rovnodukh.dump().some((o) => o.kind === 'image' && o.file === 'logo04.png' && o.visible) }));
    check(phone.name + ': the first frame shows the splash', first.scene === '' && first.logo, 'device ' + devName);
    await shot(page, path.join(tmp, 'splash.png'), phone.name + '-splash');

    check(phone.name + ': the menu follows the splash', await waitScene(page, 'menu', 8000));
    await sleep(800);
    await shot(page, path.join(tmp, 'menu-first.png'), phone.name + '-menu');

    await tapText(page, TILE1);
    check(phone.name + ': a tap on tile "01." opens menu1-1', await waitScene(page, 'menu1-1', 8000));
    check(phone.name + ': the sound context runs after the first touch',
      await waitFor(page, () => window.rovnodukh.audioState() === 'running', null, 5000));
    await sleep(500);
    await page.evaluate(() => history.back());
    check(phone.name + ': the browser\'s Back returns to the menu', await waitScene(page, 'menu', 5000));

    // A saved card: "Да" on the first card, then Back (the browser leaves the card browser,
    // which writes the flags); a reload and a new tab list it on "Мои карточки".
    await start(page, srv.url + '?open=page3-3');
    await waitScene(page, 'page3-3', 10000);
    await sleep(700);
    await tapText(page, 'Да');
    await sleep(1200);
    await page.evaluate(() => history.back());
    await waitFor(page, () => window.rovnodukh.scene() !== 'page3-3', null, 5000);
    await page.evaluate(() => history.back());
    await sleep(800);
    const listed = (p) => p.evaluate(() => window.rovnodukh.dump().some((o) => o.kind === 'text' && o.text === 'Удалить' && o.visible));
    await start(page, srv.url + '?open=page4-2');
    await waitScene(page, 'page4-2', 10000);
    await sleep(600);
    check(phone.name + ': a saved card survives a reload', await listed(page));
    const tab = await phonePage(ctx, phone);
    await start(tab, srv.url + '?open=page4-2');
    await waitScene(tab, 'page4-2', 10000);
    await sleep(600);
    check(phone.name + ': a new tab sees the saved card', await listed(tab));
    await tab.close();

    // Ways out: the share button hands the app's own page to the phone's share sheet, and the
    // help page's «Позвонить 112» opens the dialer (both caught before they leave the page).
    const centre = (p, pick) => p.evaluate((pk) => {
      const o = window.rovnodukh.dump().filter((x) => x.visible && (x.file === pk || x.name === pk)).pop();
      const r = document.getElementById('canvas').getBoundingClientRect(), k = r.width / window.rovnodukh.device.W;
      return o && { x: r.left + (o.x + o.w / 2) * k, y: r.top + (o.y + o.h / 2) * k };
    }, pick);
    await start(page, srv.url);
    await waitScene(page, 'menu', 10000);
    await sleep(600);
    await page.evaluate(() => {
      window.outside = [];
      navigator.share = (d) => { window.outside.push('share ' + d.url); return Promise.resolve(); };
      HTMLAnchorElement.prototype.click = function () { window.outside.push('open ' + this.href); };
    });
    const shareAt = await centre(page, 'images/sendToButton.png');
    if (shareAt) await page.touchscreen.tap(shareAt.x, shareAt.y);
    await sleep(400);
    const shared = await page.evaluate(() => window.outside);
    const appPage = new URL('about.html', srv.url).href;
    check(phone.name + ': the share button opens the share sheet with the app\'s page',
      shared.includes('share ' + appPage), JSON.stringify(shared));
    await start(page, srv.url + '?open=page2-3');
    await waitScene(page, 'page2-3', 10000);
    await sleep(600);
    await page.evaluate(() => {
      window.outside = [];
      HTMLAnchorElement.prototype.click = function () { window.outside.push('open ' + this.href); };
    });
    const callAt = await centre(page, 'call:112');
    if (callAt) await page.touchscreen.tap(callAt.x, callAt.y);
    await sleep(400);
    const outside = await page.evaluate(() => window.outside);
    check(phone.name + ': the call button opens the dialer', outside.includes('open tel:112'), JSON.stringify(outside));

    // Typing in the diary editor: a tap on a field brings up the keyboard (the page's hidden
    // text field takes the focus), letters arrive and an erase takes the last one back.
    await start(page, srv.url + '?open=page3-4-2');
    await waitScene(page, 'page3-4-2', 10000);
    await sleep(800);
    // The field lies below the moment, the strength and the duration: the editor is scrolled to it.
    await tapField(page, 'field:1');
    await sleep(400);
    await page.keyboard.type('Метро');
    await page.keyboard.press('Backspace');
    await sleep(300);
    const typed = await page.evaluate(() => [document.activeElement.id,
      window.rovnodukh.dump().filter((o) => o.name === 'field:1').map((o) => o.text).join('')]);
    check(phone.name + ': typing reaches the diary field', typed[0] === 'typing' && typed[1].startsWith('Метр') &&
      !typed[1].startsWith('Метро'), JSON.stringify(typed));

    // The browser's screens against the native renderer's at the same device size.
    fs.writeFileSync(path.join(tmp, 'myfile5.txt'), '1' + '0'.repeat(28));
    for (const id of COMPARED) {
      if (id !== 'menu') {
        await start(page, srv.url + '?open=' + id);
        await waitScene(page, id, 10000);
      } else {
        await start(page, srv.url);
        await waitScene(page, 'menu', 10000);
      }
      await sleep(1200);
      const web = path.join(tmp, id + '-web.png'), nat = path.join(tmp, id + '.png');
      await shot(page, web, phone.name + '-' + id);
      nativeShot(devName, id, nat, tmp);
      const d = await settledDiff(page, web, nat, phone.name + '-' + id);
      check(phone.name + ': ' + id + ' looks as the native one', d <= MAX_MEAN_DIFF, 'mean difference ' + d.toFixed(2));
    }

    // The system's wish for more contrast: the menu as the native app draws it in high
    // contrast, unlike its default look.
    // (through the protocol: puppeteer's own list of media features lacks this one)
    const media = await page.createCDPSession();
    await media.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-contrast', value: 'more' }] });
    await start(page, srv.url);
    await waitScene(page, 'menu', 10000);
    await sleep(1200);
    const hcWeb = path.join(tmp, 'menu-contrast-web.png'), hcNat = path.join(tmp, 'menu-contrast.png');
    await shot(page, hcWeb);
    nativeShot(devName, 'menu', hcNat, tmp, ['--high-contrast']);
    const dHigh = await meanDiff(page, hcWeb, hcNat), dPlain = await meanDiff(page, hcWeb, path.join(tmp, 'menu.png'));
    check(phone.name + ': prefers-contrast: more draws the menu in high contrast',
      dHigh <= MAX_MEAN_DIFF && dPlain > 2 * MAX_MEAN_DIFF,
      'mean difference ' + dHigh.toFixed(2) + ' from the native high contrast, ' + dPlain.toFixed(2) + ' from the default');
    await media.send('Emulation.setEmulatedMedia', { features: [] });
    await media.detach();

    // Offline: once the first visit has everything, a reload with no network reaches every
    // section and plays a narration.
    const complete = await waitFor(page, () => window.rovnodukh.allFetched() && !!navigator.serviceWorker.controller, null, 90000);
    check(phone.name + ': the first visit fetches every file', complete);
    await sleep(1500);  // the worker fills in what it has not kept yet
    await page.setOfflineMode(true);
    srv.down = true;
    try {
      await start(page, srv.url);
      check(phone.name + ': offline, the app starts', await waitScene(page, 'menu', 10000));
      await sleep(800);
      const sections = [[TILE1, 'menu1-1'], ['02. \nМеханизмы \nПА', 'menu2-1'], ['03. \nТренинг \n ', 'menu3-1'],
        ['04. \nВо время \nприступа', 'menu4-1']];
      let reached = 0;
      for (const [tile, id] of sections) {
        await tapText(page, tile);
        if (await waitScene(page, id, 5000)) ++reached;
        await sleep(500);
        if (id !== 'menu4-1') {
          await page.evaluate(() => history.back());
          await waitScene(page, 'menu', 5000);
          await sleep(500);
        }
      }
      check(phone.name + ': offline, every section opens', reached === sections.length, reached + ' of ' + sections.length);
      await tapText(page, 'Аудио- \nтаблетка');
      await waitFor(page, () => window.rovnodukh.dump().some((o) => o.kind === 'text' && o.text === 'Продолжить' && o.visible), null, 5000);
      await sleep(300);
      await tapText(page, 'Продолжить');
      await waitScene(page, 'page4-1', 5000);
      const sounding = await waitFor(page, () => window.rovnodukh.audio().some((a) => a.file === 'audiotabletka.mp3' && a.sounding), null, 8000);
      check(phone.name + ': offline, the audio tablet plays its narration', sounding);
      await sleep(1000);  // the narration starts with the cross-fade: the shot waits for its end
      await shot(page, path.join(tmp, 'page4-1.png'), phone.name + '-page4-1-offline');
      const missing = await page.evaluate(async () => {
        const m = await (await fetch('assets.json')).json();
        const bad = [];
        for (const f of m.all) {
          const r = await fetch('assets/' + f.split('/').map(encodeURIComponent).join('/')).catch(() => null);
          if (!r || !r.ok) bad.push(f);
        }
        return bad;
      });
      check(phone.name + ': offline, every file of every screen is at hand', missing.length === 0, missing.slice(0, 5).join(', '));
      // The breathing count tracks loop: the browser's decoder must drop the encoder's delay
      // and padding, or every loop would carry a gap.
      const lengths = [];
      for (const f of ['444.mp3', '711.mp3', 'delay7.mp3']) {
        const m = await page.evaluate((x) => window.rovnodukh.soundMs(x), f);
        lengths.push(f + ' ' + m.decoded.toFixed(1) + ' ms decoded, ' + m.frames.toFixed(1) + ' ms by its frames');
        m.ok = Math.abs(m.decoded - m.frames) <= 2;
        if (!m.ok) lengths.bad = true;
      }
      check(phone.name + ': the count tracks loop at their own length', !lengths.bad, lengths.join('; '));
    } finally {
      srv.down = false;
      await page.setOfflineMode(false);
    }
  } finally {
    await browser.close();
    browser.cleanup();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// ---- figures --------------------------------------------------------------------------------
const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

// A fresh profile for the figures; `fresh` turns the browser's own cache off (a first visit
// every time), `slow` gives the network a phone's 10 Mbit/s and 40 ms.
async function figurePage(browser, phone, { slow, fresh }) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport: { width: phone.width, height: phone.height, deviceScaleFactor: phone.dpr, isMobile: true, hasTouch: true },
    userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  if (fresh) await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (slow) {
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
      downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
  }
  const net = { bytes: 0, counting: false };
  cdp.on('Network.loadingFinished', (e) => { if (net.counting) net.bytes += e.encodedDataLength; });
  return { ctx, page, net };
}

// One visit: ms from navigation to the first frame (the page's own splash where it draws one
// before the app's first frame) and the bytes before it, the app's own first frame; with `menu`,
// also the ms to the main menu (the app's, not the bare program's).
async function visit(p, url, menu) {
  p.net.bytes = 0;
  p.net.counting = true;
  await p.page.goto(url, { waitUntil: 'domcontentloaded' });
  const ms = await quietly(p.page, 'window.rovnodukh ? Promise.resolve(window.rovnodukh.splash).then((s) => s || ' +
    'window.rovnodukh.ready.then((r) => r.ms)) : window.firstFrame');
  p.net.counting = false;
  const own = await quietly(p.page, 'window.rovnodukh ? window.rovnodukh.ready.then((r) => r.ms) : window.firstFrame');
  const out = { ms, own, bytes: p.net.bytes };
  if (menu) {
    out.menu = await quietly(p.page, 'new Promise((res) => { const t = () => (window.rovnodukh.scene() === "menu" ? ' +
      'res(performance.now()) : requestAnimationFrame(t)); t(); })');
  }
  return out;
}

// A first visit, then (once the offline copy is complete, for the app) the same page again.
async function repeatVisit(browser, phone, url, app) {
  const p = await figurePage(browser, phone, {});
  try {
    await visit(p, url, false);
    if (app) {
      await waitFor(p.page, () => window.rovnodukh.allFetched() && !!navigator.serviceWorker.controller, null, 60000);
      await sleep(1500);  // the worker fills in what it did not see fetched
    }
    return (await visit(p, url, false)).ms;
  } finally {
    await p.ctx.close();
  }
}

async function once(browser, phone, url, opts, menu) {
  const p = await figurePage(browser, phone, opts);
  try { return await visit(p, url, menu); } finally { await p.ctx.close(); }
}

// Each figure beside its floor, the bare SDL program, measured in the same rounds. With
// WEB_BEFORE=SITE a second build (the one before a change) is measured in the same rounds too.
async function figures(srv) {
  const browser = await launch();
  const phone = PHONES[0];
  const before = process.env.WEB_BEFORE ? await serve(process.env.WEB_BEFORE) : null;
  const builds = [['app', srv]].concat(before ? [['before', before]] : []);
  const R = 5;
  const got = {};
  const put = (k, v) => (got[k] = got[k] || []).push(v);
  try {
    for (let i = 0; i < R; ++i) {
      put('bare', (await once(browser, phone, srv.url + 'bare/', { fresh: true })).ms);
      put('bare slow', (await once(browser, phone, srv.url + 'bare/', { fresh: true, slow: true })).ms);
      put('bare repeat', await repeatVisit(browser, phone, srv.url + 'bare/', false));
      for (const [name, s] of builds) {
        const a = await once(browser, phone, s.url, { fresh: true });
        put(name, a.ms);
        put(name + ' own', a.own);
        put(name + ' bytes', a.bytes);
        const b = await once(browser, phone, s.url, { fresh: true, slow: true }, true);
        put(name + ' slow', b.ms);
        put(name + ' menu slow', b.menu);
        put(name + ' repeat', await repeatVisit(browser, phone, s.url, true));
      }
    }
    // Memory after a tour: the seam's heap size once every section and its pages were seen.
    const page = await phonePage(browser.defaultBrowserContext(), phone);
    await start(page, srv.url);
    await waitScene(page, 'menu', 8000);
    await sleep(600);
    for (const id of ['page1-1', 'page2-1', 'page2-2', 'page3-1-1', 'page3-3', 'page3-5', 'page4-1', 'page4-2']) {
      await start(page, srv.url + '?open=' + id);
      await waitScene(page, id, 10000);
      await sleep(1500);
    }
    const mem = await page.evaluate(() => window.rovnodukh.memory());
    const m = (k) => median(got[k]);
    const ms = (k) => m(k).toFixed(0) + ' ms';
    const lines = [
      'web build, headless chromium, ' + phone.name + ' at ' + phone.dpr + 'x, served from 127.0.0.1 (gzip, ETag); ' +
        'medians of ' + R + ' rounds, each figure beside the bare SDL program of the same rounds; load ' +
        os.loadavg().map((l) => l.toFixed(1)).join(' ') + ' on ' + os.cpus().length + ' cores',
    ];
    for (const [name] of builds) {
      const tag = builds.length > 1 ? name + ': ' : '';
      lines.push(
        tag + 'first frame:  ' + ms(name) + ', bare ' + ms('bare') + ', ratio ' + (m(name) / m('bare')).toFixed(2) + ' (target <= 1.5)',
        tag + 'the app\'s own first frame (its code running): ' + ms(name + ' own') + ', ratio ' +
          (m(name + ' own') / m('bare')).toFixed(2),
        tag + 'first frame at 10 Mbit/s + 40 ms: ' + ms(name + ' slow') + ', bare ' + ms('bare slow') + ', ratio ' +
          (m(name + ' slow') / m('bare slow')).toFixed(2) + ' (target <= 1.5)',
        tag + 'bytes before the first frame: ' + (m(name + ' bytes') / 1024).toFixed(0) + ' KB transferred (target <= 400 KB)',
        tag + 'main menu at 10 Mbit/s + 40 ms: ' + ms(name + ' menu slow') + ' from navigation (target <= 3500 ms)',
        tag + 'repeat visit (offline copy): ' + ms(name + ' repeat') + ', bare\'s repeat visit ' + ms('bare repeat') +
          ', ratio ' + (m(name + ' repeat') / m('bare repeat')).toFixed(2) + ' (target <= 1.3)');
    }
    lines.push('wasm memory after a tour of ' + 8 + ' screens: ' + (mem / 1048576).toFixed(0) + ' MB (target <= 128 MB)');
    console.log(lines.join('\n'));
    fs.writeFileSync(path.join(path.dirname(SITE), 'figures.txt'), lines.join('\n') + '\n');
  } finally {
    if (before) await before.close();
    await browser.close();
    browser.cleanup();
  }
}

(async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  const srv = await serve(SITE);
  try {
    // WEB_ONLY=update,sound runs only those groups (while working on one).
    const only = (process.env.WEB_ONLY || '').split(',').filter(Boolean);
    const wanted = (g) => !only.length || only.includes(g);
    if (wanted('phones')) for (const phone of PHONES) await phoneRun(phone, srv);
    const helpers = { SITE, PHONES, check, sleep, launch, phonePage, quietly, start, waitFor, waitScene, tapText, tapField,
      errors, shot, meanDiff, settledDiff, nativeShot, MAX_MEAN_DIFF };
    for (const name of Object.keys(phoneCases)) if (wanted(name)) await phoneCases[name](helpers, srv);
    check('no error in the console', errors.length === 0, errors.slice(0, 5).join(' | '));
    if (process.env.WEB_FIGURES !== '0' && wanted('figures')) await figures(srv);
  } catch (e) {
    check('the run went through', false, e.stack);
  } finally {
    await srv.close();
  }
  const failed = results.filter((r) => !r.ok);
  console.log(results.length - failed.length + ' of ' + results.length + ' checks passed');
  process.exit(failed.length ? 1 : 0);
})();
