// The accessibility layer in headless chromium: on every screen axe-core finds no violation,
// Chromium's accessibility tree holds each text, heading, button, link and picture of the app's
// tree with its role and name, the new screen's heading has the focus, an alert is an
// alertdialog, a changing text is read out, and acting through the layer does what a tap does.
//   node access.js SITE
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const SITE = path.resolve(process.argv[2]);
const PHONE = { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
const AXE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
// Chromium's roles for the layer's kinds of node.
const ROLES = { heading: ['heading'], button: ['button'], link: ['link'], picture: ['image', 'img'],
  text: ['StaticText', 'paragraph'] };

let failures = 0, total = 0;
function check(name, ok, detail) {
  total++;
  if (!ok) failures++;
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (detail ? '  (' + detail + ')' : ''));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(page, fn, arg, ms = 15000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50))
    if (await page.evaluate(fn, arg)) return true;
  return false;
}

// The layer as the app describes it now, and once it has been mirrored into the page.
const tree = (page) => page.evaluate(() => JSON.parse(Module.ccall('rovnodukh_access', 'string', [], [])));
async function settled(page, id) {
  const ok = await until(page, (s) => window.rovnodukh.scene() === s && !JSON.parse(
    Module.ccall('rovnodukh_access', 'string', [], [])).fading, id);
  await sleep(700);  // squashed tiles open, the layer is read again
  await page.evaluate(() => window.rovnodukh.access.update());
  return ok;
}

function flatten(n, out = []) {
  if (!n) return out;
  out.push(n);
  (n.children || []).forEach((c) => flatten(c, out));
  return out;
}

async function axe(page) {
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(AXE);
  return page.evaluate(async () => {
    const r = await window.axe.run(document);
    return r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', '));
  });
}

// Every node of the app's tree in Chromium's accessibility tree with its role and name.
async function mirrored(page) {
  // The tree the layer holds now (the app's goes on changing: a balloon pops up and goes).
  const t = await page.evaluate(() => window.rovnodukh.access.tree());
  const ax = flatten(await page.accessibility.snapshot({ interestingOnly: true }));
  const missing = t.nodes.filter((n) => !ax.some((a) => ROLES[n.kind].includes(a.role) && a.name === n.name));
  return { t, missing: missing.map((n) => n.kind + ' ' + JSON.stringify(n.name.slice(0, 40))) };
}

async function activate(page, role, name) {
  const ok = await page.evaluate((role, name) => {
    const el = Array.from(document.querySelectorAll('#access ' + role)).find((e) => e.textContent === name);
    if (el) el.click();
    return !!el;
  }, role, name);
  if (!ok) throw new Error('no ' + role + ' ' + JSON.stringify(name) + ' in the layer');
}

async function tapText(page, text) {
  const at = await page.evaluate((t) => {
    const o = window.rovnodukh.dump().filter((d) => d.kind === 'text' && d.text === t && d.alpha > 0).pop();
    const r = document.getElementById('canvas').getBoundingClientRect(), k = r.width / window.rovnodukh.device.W;
    return o && { x: r.left + (o.x + o.w / 2) * k, y: r.top + (o.y + o.h / 2) * k };
  }, text);
  await page.touchscreen.tap(at.x, at.y);
}

async function run(url) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rovnodukh-access-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--enable-unsafe-swiftshader', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', userDataDir: dir, args,
    protocolTimeout: 120000 });
  try {
    const page = await browser.newPage();
    await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel) Mobile' });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const open = async (id) => {
      await page.goto(url + '?open=' + id, { waitUntil: 'load' });
      await page.evaluate(() => window.rovnodukh.ready);
      return settled(page, id);
    };

    const ids = Object.keys(JSON.parse(fs.readFileSync(path.join(SITE, 'assets.json'), 'utf8')).scenes)
      .filter((id) => /^(menu|page)/.test(id)).sort();
    for (const id of ids) {
      if (!(await open(id))) { check(id + ': opens', false); continue; }
      const bad = await axe(page);
      check(id + ': axe-core finds no violation', bad.length === 0, bad.join(' | '));
      const m = await mirrored(page);
      check(id + ': each of its ' + m.t.nodes.length + ' texts and buttons is in the accessibility tree',
        m.t.nodes.length > 1 && m.missing.length === 0, m.missing.join(', '));
      const focus = await page.evaluate(() => document.activeElement && document.activeElement.tagName);
      check(id + ': the focus is on its heading', focus === 'H1', focus);
    }

    // Acting through the layer opens what a tap opens, and Back through it returns.
    await open('menu');
    await activate(page, 'button', '01. Паническая атака');
    const byLayer = (await settled(page, 'menu1-1')) && 'menu1-1';
    await activate(page, 'button', 'Назад');
    const back = await settled(page, 'menu');
    await tapText(page, '01. \nПаническая \nатака');
    const byTap = (await settled(page, 'menu1-1')) && 'menu1-1';
    check('a tile acted on through the layer opens the screen a tap opens, its back button returns',
      byLayer === byTap && byTap === 'menu1-1' && back);

    // The keyboard: Tab from the heading reaches the next button and the app's ring is on it;
    // the arrows move both (down from a top button: the tile under it); Enter opens that tile's
    // screen; Esc goes back.
    await open('menu');
    const same = () => page.evaluate(() => {
      const a = document.activeElement;
      // Tab goes from the heading to the next button or link in reading order.
      const all = Array.from(document.querySelectorAll('#access h1, #access button, #access [role=link]'));
      const first = all[all.findIndex((e) => e.tagName === 'H1') + 1];
      return { name: a && a.textContent, page: a && a.dataset.id, first: first && first.textContent,
        app: Module.ccall('rovnodukh_focused', 'string', [], []) };
    });
    await page.keyboard.press('Tab');
    const first = await same();
    await page.keyboard.press('ArrowDown');
    const down = await same();
    const tile = /^0([12])\. /.exec(down.name || '');
    await page.keyboard.press('Enter');
    const opened = !!tile && await settled(page, 'menu' + tile[1] + '-1');
    await page.keyboard.press('Escape');
    const returned = await settled(page, 'menu');
    check('Tab puts the page\'s focus and the app\'s ring on the button after the heading, the arrows move both, ' +
      'Enter opens, Esc returns', first.name === first.first && first.page === first.app &&
      down.page === down.app && down.page !== first.page && opened && returned,
      JSON.stringify([first, down, opened, returned]));

    // The system's wish for less motion: the game button that pulses otherwise stands still.
    // The widths the game button takes on the screen on show, sampled over 1.4 s.
    const sample = async () => {
      await sleep(2500);  // the pulse starts 2 s after the menu is built
      const sizes = new Set();
      for (let i = 0; i < 12; i++) {
        const b = await page.evaluate(() => window.rovnodukh.dump().find((o) => o.name === 'gameButton'));
        if (b) sizes.add(Math.round(b.w));
        await sleep(120);
      }
      return [...sizes];
    };
    const gameSizes = async () => {
      await open('menu3-1');
      return sample();
    };
    const usual = await gameSizes();
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    const still = await gameSizes();
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
    check('with prefers-reduced-motion the game button stands still (it pulses otherwise)',
      usual.length > 1 && still.length === 1, JSON.stringify([usual, still]));

    // The wish changed while the page is open: the screen on show follows it, both ways.
    await open('menu3-1');
    const before = await sample();
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    const stilled = await sample();
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
    const again = await sample();
    check('a change of prefers-reduced-motion while the page is open stills the pulse, and undoing it brings it back',
      before.length > 1 && stilled.length === 1 && again.length > 1, JSON.stringify([before, stilled, again]));

    // An alert: an alertdialog named by its title, with its button; answered through the layer.
    await open('menu2-1');
    await activate(page, 'button', 'Замкнутый круг ПА');
    await until(page, () => !!document.querySelector('#access [role=alertdialog]'));
    await sleep(400);
    const ax = flatten(await page.accessibility.snapshot({ interestingOnly: true }));
    const dialog = ax.find((n) => n.role === 'alertdialog');
    const bad = await axe(page);
    check('an alert is an alertdialog named by its title, with its button, and no axe violation',
      dialog && dialog.name === 'Инструкция' && flatten(dialog).some((n) => n.role === 'button' &&
        n.name === 'Продолжить') && bad.length === 0, (dialog ? dialog.name : 'none') + ' ' + bad.join(' | '));
    await activate(page, 'button', 'Продолжить');
    check('its button acted on through the layer opens the page', await settled(page, 'page2-1'));

    // The game: the next question and the score are read out through the polite live region.
    await open('page3-5');
    await sleep(1200);
    const q0 = (await tree(page)).nodes.map((n) => n.name);
    await activate(page, 'button', 'Да');
    const heard = await until(page, (q) => {
      const t = document.getElementById('access-live').textContent;
      return t && !q.includes(t) && document.getElementById('access-live').getAttribute('aria-live') === 'polite';
    }, q0, 5000);
    const live = await page.evaluate(() => document.getElementById('access-live').textContent);
    check('the game\'s next question and score are announced politely', heard, live);
    check('no error in the page', errors.length === 0, errors.slice(0, 3).join(' | '));
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  const srv = await serve(SITE);
  try {
    await run(srv.url);
  } catch (e) {
    check('the run went through', false, e.stack);
  } finally {
    await srv.close();
  }
  console.log((total - failures) + ' of ' + total + ' accessibility checks passed');
  process.exit(failures ? 1 : 0);
})();
