// The viewer's web page in headless Chromium, served by scripts/serve-web.py.
// The same screen checks as the native viewer's test, by the same checker
// against the native build's assets (so the page shows the native pixels):
// the window centred, the page outside the region, the first picture after
// its automatic scroll, Right and Left, Up and Down, the wheel and a finger
// over the pane (the page itself never scrolling, a drag moving nothing),
// every picture. The music
// equal to xm-render's sample for sample; M and the volume keys; Escape with
// its fade heard to the end (pcm-match --fade); Q and a reload; and, where the
// browser holds sound until the person interacts, the hint and the first key
// starting the music. Run by tests/web_page.sh, which sets ORNA_WEB_URL (the
// page), ORNA_TOOLS (screen-check, pcm-match, xm-render), ORNA_ASSETS,
// ORNA_TUNE, ORNA_WORK (a scratch folder) and ORNA_DRIVER (the folder holding
// node_modules/playwright-core).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const {chromium} = require(path.join(process.env.ORNA_DRIVER, 'node_modules', 'playwright-core'));

const url = process.env.ORNA_WEB_URL;
const tools = process.env.ORNA_TOOLS;
const work = process.env.ORNA_WORK;
const RATE = 48000;
const QUEUED = 16384 + 8192;  // frames still played after a change: the ring, and a capture message behind
const VIEW = {width: 1024, height: 768};
const WX = (VIEW.width - 720) / 2, WY = (VIEW.height - 700) / 2;

// Nothing leaves the machine: every name but the local ones fails at once.
function launch(autoplay) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--force-color-profile=srgb', '--autoplay-policy=' + autoplay,
           '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1'],
  });
}

async function openPage(browser) {
  const page = await browser.newPage({viewport: VIEW});
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, condition, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) assert.fail('timed out waiting for ' + what);
    await sleep(50);
  }
}

async function shot(page, name) {
  const png = path.join(work, name + '.png'), ppm = path.join(work, name + '.ppm');
  await page.screenshot({path: png});
  execFileSync('convert', [png, '-depth', '8', 'ppm:' + ppm]);
  return ppm;
}

// Polls until the screen shows `picture` at `offset` (screen-check's line on success).
async function expectScreen(page, picture, offset, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const ppm = await shot(page, 'screen');
    try {
      return execFileSync(path.join(tools, 'screen-check'),
        [ppm, path.join(work, 'desktop.ppm'), process.env.ORNA_ASSETS, WX, WY, picture, offset].map(String),
        {encoding: 'utf8'}).trim();
    } catch (e) {
      if (Date.now() > end) {
        fs.copyFileSync(path.join(work, 'screen.png'), path.join(work, `fail-${picture}-${offset}.png`));
        assert.fail(`the page does not show picture ${picture} at offset ${offset}: ${e.stdout}`);
      }
    }
    await sleep(100);
  }
}

// The worklet's capture (test mode): every frame it has played from the ring,
// 16-bit stereo, kept by the page in messages of 4096 frames.
const capturedFrames = (page) => page.evaluate(() => ornaPage.capturedFrames);
async function framesGrowTo(page, frames) {
  await until(`${frames} frames played`, async () => (await capturedFrames(page)) >= frames, 20000);
}
// Nonzero samples among the frames [from, to) of the capture.
function sounding(page, from, to) {
  return page.evaluate(([from, to]) => {
    let n = 0, at = 0;
    for (const part of ornaPage.capture) {
      for (let i = Math.max(from * 2, at); i < Math.min(to * 2, at + part.length); i++) n += part[i - at] !== 0;
      at += part.length;
    }
    return n;
  }, [from, to]);
}
// The first `frames` frames of the capture as bytes.
async function captureBytes(page, frames) {
  const base64 = await page.evaluate((frames) => {
    const bytes = new Uint8Array(frames * 4);
    let at = 0;
    for (const part of ornaPage.capture) {
      const b = new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
      bytes.set(b.subarray(0, Math.min(b.length, bytes.length - at)), at);
      at += b.length;
      if (at >= bytes.length) break;
    }
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return btoa(text);
  }, frames);
  return Buffer.from(base64, 'base64');
}

// Presses `keys` and checks that, once what was queued has played, half a
// second of the music is silent (`silent`) or sounding.
async function pressAndListen(page, keys, silent) {
  const from = await capturedFrames(page);
  for (const key of keys) await page.keyboard.press(key);
  await framesGrowTo(page, from + QUEUED + RATE / 2);
  const n = await sounding(page, from + QUEUED, from + QUEUED + RATE / 2);
  if (silent) assert.strictEqual(n, 0, `after ${keys.join(' ')} the music goes on (${n} sounding samples)`);
  else assert.ok(n > 0, `after ${keys.join(' ')} the music stays silent`);
}

test('the viewer on the page', async (t) => {
  const browser = await launch('no-user-gesture-required');
  t.after(() => browser.close());

  // The page as it is without the program: its background is the "desktop".
  const bare = await openPage(browser);
  await bare.route('**/orna-viewer.js', (route) => route.abort());
  await bare.goto(url);
  await bare.screenshot({path: path.join(work, 'desktop.png')});
  execFileSync('convert', [path.join(work, 'desktop.png'), '-depth', '8', 'ppm:' + path.join(work, 'desktop.ppm')]);
  await bare.close();

  const page = await openPage(browser);
  await page.goto(url + '?test');
  assert.ok(await page.evaluate(() => crossOriginIsolated), 'the page is not cross-origin isolated');
  await until('the first sound', () => page.evaluate(() => ornaPage.marks.firstSound !== undefined), 10000);
  assert.ok(await page.evaluate(() => document.getElementById('orna-hint').hidden), 'a hint for sound that plays');

  await t.test('window centred, shaped, picture 0 after its automatic scroll', async () => {
    const box = await until('the window', () => page.evaluate(() => {
      const c = document.querySelector('canvas.orna-window');
      if (!c || c.style.visibility !== 'visible') return null;
      const r = c.getBoundingClientRect();
      return {x: r.x, y: r.y, width: r.width, height: r.height};
    }), 10000);
    assert.deepStrictEqual(box, {x: WX, y: WY, width: 720, height: 700});
    t.diagnostic(await expectScreen(page, 0, -190, 15000));
    fs.copyFileSync(path.join(work, 'screen.png'), path.join(work, 'first.png'));
  });

  await t.test('Right and Left page, Up and Down scroll', async () => {
    await page.keyboard.press('ArrowRight');
    t.diagnostic(await expectScreen(page, 1, 0));
    await page.keyboard.press('ArrowLeft');
    t.diagnostic(await expectScreen(page, 0, 0));
    await sleep(500);
    t.diagnostic(await expectScreen(page, 0, 0, 0));  // no second automatic scroll
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp']) await page.keyboard.press(key);
    t.diagnostic(await expectScreen(page, 0, -18));
    await page.keyboard.press('ArrowDown');
    t.diagnostic(await expectScreen(page, 0, -12));
  });

  await t.test('the wheel and a finger over the pane scroll the picture; the page stays; a drag moves nothing', async () => {
    // The wheel never scrolls the page: every turn that reaches it has had its default prevented.
    await page.evaluate(() => {
      window.wheelsLeftToThePage = 0;
      window.addEventListener('wheel', (e) => { if (!e.defaultPrevented) window.wheelsLeftToThePage++; });
    });
    // A notch is 100 pixels of the wheel event, 18 of the picture; toward the
    // person (a positive deltaY) shows the lower part. From -12 four notches
    // back reach the top, a fifth does nothing there, four more leave -72.
    await page.mouse.move(WX + 340, WY + 290);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, 100);
    t.diagnostic(await expectScreen(page, 0, -66));
    for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -100);
    for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 100);
    t.diagnostic(await expectScreen(page, 0, -72));
    for (let i = 0; i < 2; i++) await page.mouse.wheel(0, 50);  // two halves make a notch
    t.diagnostic(await expectScreen(page, 0, -90));

    // A finger dragged 36 pixels up the pane takes the picture 36 pixels up.
    const cdp = await page.context().newCDPSession(page);
    const finger = async (x, y, dy) => {
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
      for (let i = 1; i <= 6; i++) {
        await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{x, y: y + dy * i / 6}]});
      }
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    };
    await finger(WX + 340, WY + 290, -36);
    t.diagnostic(await expectScreen(page, 0, -126));

    // Over the skin the wheel and a finger do nothing, and a drag of the skin
    // leaves the window where the page put it.
    await page.mouse.move(WX + 20, WY + 290);
    await page.mouse.wheel(0, 100);
    await finger(WX + 20, WY + 290, -36);
    await page.mouse.move(WX + 20, WY + 20);
    await page.mouse.down();
    await page.mouse.move(WX + 120, WY + 70, {steps: 10});
    await page.mouse.up();
    await sleep(300);
    t.diagnostic(await expectScreen(page, 0, -126, 0));
    assert.deepStrictEqual(await page.evaluate(() => {
      const r = document.querySelector('canvas.orna-window').getBoundingClientRect();
      return [r.x, r.y, scrollX, scrollY, document.scrollingElement.scrollTop, wheelsLeftToThePage];
    }), [WX, WY, 0, 0, 0, 0]);
  });

  // The pictures after the first arrive behind it; each shows whole.
  await t.test('every picture, paging right', async () => {
    for (let picture = 1; picture < 14; picture++) {
      await page.keyboard.press('ArrowRight');
      t.diagnostic(await expectScreen(page, picture, 0));
    }
    assert.ok((await page.evaluate(() => document.querySelector('link[rel=icon]').href)).startsWith('data:image/png'),
              'the window\'s icon is not the page\'s');
  });

  // The music so far has not been touched: it must be xm-render's at level 18.
  let untouched = 0;
  await t.test('the music is xm-render --volume 18 sample for sample', async () => {
    await framesGrowTo(page, 7 * RATE);
    untouched = await capturedFrames(page);
    const bytes = await captureBytes(page, untouched);
    let first = 0;
    while (first < untouched && bytes.readUInt32LE(first * 4) === 0) first++;
    const seconds = (untouched - first) / RATE;
    assert.ok(seconds >= 6, `only ${seconds} s of music before the keys`);
    fs.writeFileSync(path.join(work, 'capture.raw'), bytes);
    execFileSync(path.join(tools, 'xm-render'), [process.env.ORNA_TUNE, '-o', path.join(work, 'expected.raw'),
      '--volume', '18', '--seconds', String(Math.ceil(seconds) + 5)]);
    try {
      t.diagnostic(execFileSync(path.join(tools, 'pcm-match'), [path.join(work, 'capture.raw'),
        path.join(work, 'expected.raw'), seconds.toFixed(3)], {encoding: 'utf8'}).trim());
    } catch (e) {
      assert.fail(e.stdout + ` (kept in ${work})`);
    }
  });

  await t.test('M pauses and resumes; - and + change the volume', async () => {
    await pressAndListen(page, ['KeyM'], true);
    await pressAndListen(page, ['KeyM'], false);
    await pressAndListen(page, Array(18).fill('Minus'), true);  // level 0 is silence
    await pressAndListen(page, ['NumpadAdd'], false);
    await pressAndListen(page, ['NumpadSubtract'], true);
    await pressAndListen(page, Array(18).fill('Equal'), false);
  });

  // A fresh start, so that the music up to Escape is the untouched stream.
  await t.test('Escape: the fade is heard to its end, then the window closes and the sound stops', async () => {
    assert.deepStrictEqual(page.errors, []);
    await page.close();
    const fresh = await openPage(browser);
    await fresh.goto(url + '?test');
    await framesGrowTo(fresh, 3 * RATE);
    await fresh.keyboard.press('Escape');
    await until('the program to end', () => fresh.evaluate(() => ornaPage.exitCode !== null), 5000);
    assert.strictEqual(await fresh.evaluate(() => ornaPage.exitCode), 0);
    assert.strictEqual(await fresh.evaluate(() => document.querySelector('canvas')), null, 'the canvas is still there');
    await sleep(300);
    const played = await capturedFrames(fresh);
    await sleep(500);
    assert.strictEqual(await capturedFrames(fresh), played, 'the sound goes on after the window closed');
    // Level 18 from the start, then the same stream stepping down the levels
    // of the fade, then nothing: every level of the fade is heard.
    fs.writeFileSync(path.join(work, 'fade.raw'), await captureBytes(fresh, played));
    for (let level = 1; level <= 18; level++) {
      execFileSync(path.join(tools, 'xm-render'), [process.env.ORNA_TUNE, '-o', path.join(work, `level${level}.raw`),
        '--volume', String(level), '--seconds', String(Math.ceil(played / RATE) + 3)]);
    }
    try {
      t.diagnostic(execFileSync(path.join(tools, 'pcm-match'), [path.join(work, 'fade.raw'),
        path.join(work, 'level18.raw'), (played / RATE - 1).toFixed(3), '--fade', '18', path.join(work, 'level'), '2'],
        {encoding: 'utf8'}).trim());
    } catch (e) {
      assert.fail(`${e.stdout}${e.stderr} (kept in ${work})`);
    }
    assert.deepStrictEqual(fresh.errors, []);
    await fresh.close();
  });

  await t.test('a page smaller than the window: centred at negative coordinates, again when resized; Q, reload', async () => {
    const small = await openPage(browser);
    await small.setViewportSize({width: 640, height: 480});
    await small.goto(url);
    const box = () => small.evaluate(() => {
      const c = document.querySelector('canvas.orna-window');
      return c && c.style.visibility === 'visible' ? [c.getBoundingClientRect().x, c.getBoundingClientRect().y] : null;
    });
    assert.deepStrictEqual(await until('the window', box, 10000), [-40, -110]);
    await small.setViewportSize(VIEW);
    await until('the window centred again', async () => JSON.stringify(await box()) === JSON.stringify([WX, WY]), 2000);
    // Q quits as Escape does; reloading the page starts the viewer again.
    await small.keyboard.press('KeyQ');
    await until('the program to end after Q', () => small.evaluate(() => ornaPage.exitCode === 0), 5000);
    assert.strictEqual(await box(), null);
    await small.reload();
    assert.deepStrictEqual(await until('the window after a reload', box, 10000), [WX, WY]);
    assert.deepStrictEqual(small.errors, []);
    await small.close();
  });
});

test('where sound waits for the person, the first key starts it', async (t) => {
  const browser = await launch('document-user-activation-required');
  t.after(() => browser.close());
  const page = await openPage(browser);
  await page.goto(url + '?test');
  await until('the first picture', () => page.evaluate(() => ornaPage.marks.firstPresent !== undefined), 10000);
  await until('the hint', () => page.evaluate(() => !document.getElementById('orna-hint').hidden), 5000);
  await sleep(500);
  assert.strictEqual(await capturedFrames(page), 0, 'sound played before any key');
  await page.keyboard.press('ArrowDown');
  await framesGrowTo(page, RATE / 2);
  assert.ok(await page.evaluate(() => document.getElementById('orna-hint').hidden), 'the hint stays');
  assert.deepStrictEqual(page.errors, []);
});
