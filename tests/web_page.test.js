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
// starting the music. Then the page anywhere: served by a plain static host
// (no headers: one reload, the same screen and sound, then again with the
// server gone), the page's words where the browser lacks what it needs, a
// failing file tried again then named, a phone (scaled to fit, swipes, the
// touch buttons) and device pixel ratio 2 (every pixel an exact 2 x 2
// square). Run by tests/web_page.sh, which sets ORNA_WEB_URL (the page),
// ORNA_WEB_DIR (its folder), ORNA_TOOLS (screen-check, pcm-match, xm-render),
// ORNA_ASSETS, ORNA_TUNE, ORNA_WORK (a scratch folder) and ORNA_DRIVER (the
// folder holding node_modules/playwright-core).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {execFileSync} = require('node:child_process');
const {chromium} = require(path.join(process.env.ORNA_DRIVER, 'node_modules', 'playwright-core'));

const {url, tools, work, RATE, VIEW, WX, WY, sleep, until, takeDesktop, expectScreen, capturedFrames,
       framesGrowTo, captureBytes, pressAndListen, expectMusic, windowBox, pageMessage, plainHost, expectPixelsDoubled, firstVisitWithoutHeaders,
       staticHost, everyFileKept, expectKeptFrame, expectEachFileOnce, PAGE_FILES,
} = require('./web_page_support.js');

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

test('the viewer on the page', async (t) => {
  const browser = await launch('no-user-gesture-required');
  t.after(() => browser.close());

  await takeDesktop(await openPage(browser));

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
    untouched = await expectMusic(t, page, 6);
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

  await t.test('a page smaller than the window: scaled down to fit, centred, shape kept, again when resized; Q, reload', async () => {
    const small = await openPage(browser);
    await small.setViewportSize({width: 640, height: 480});
    await small.goto(url);
    const box = await until('the window', () => windowBox(small), 10000);
    assert.deepStrictEqual([box.x, box.y, box.width.toFixed(2), box.height], [73, 0, (720 * 480 / 700).toFixed(2), 480]);
    await small.setViewportSize(VIEW);
    await until('the window centred again at 1:1', async () =>
      JSON.stringify(await windowBox(small)) === JSON.stringify({x: WX, y: WY, width: 720, height: 700}), 2000);
    // Q quits as Escape does; reloading the page starts the viewer again.
    await small.keyboard.press('KeyQ');
    await until('the program to end after Q', () => small.evaluate(() => ornaPage.exitCode === 0), 5000);
    assert.strictEqual(await windowBox(small), null);
    await small.reload();
    assert.deepStrictEqual(await until('the window after a reload', () => windowBox(small), 10000),
                           {x: WX, y: WY, width: 720, height: 700});
    assert.deepStrictEqual(small.errors, []);
    await small.close();
  });
});

test('where sound waits for the person, the first key starts it', async (t) => {
  const browser = await launch('document-user-activation-required');
  t.after(() => browser.close());
  const page = await openPage(browser);
  // The driver's own script calls count as the person's activation, after
  // which a sound context made later may start: until the page has made
  // its context, the page is asked without one.
  const cdp = await page.context().newCDPSession(page);
  const ask = async (expression) =>
    (await cdp.send('Runtime.evaluate', {expression, returnByValue: true, userGesture: false})).result.value;
  await page.goto(url + '?test');
  await until('the first picture', () => ask('ornaPage.marks.firstPresent !== undefined'), 10000);
  await until('the hint', () => ask("!document.getElementById('orna-hint').hidden"), 5000);
  await sleep(500);
  assert.strictEqual(await ask('ornaPage.capturedFrames'), 0, 'sound played before any key');
  await page.keyboard.press('ArrowDown');
  await framesGrowTo(page, RATE / 2);
  assert.ok(await page.evaluate(() => document.getElementById('orna-hint').hidden), 'the hint stays');
  assert.deepStrictEqual(page.errors, []);
});

// A host that sends no special headers: the page's service worker adds them
// after one reload, and keeps every file, so that a second visit starts and
// plays with the server gone.
test('a plain static host: one reload, the same screen and sound; then offline', async (t) => {
  const host = plainHost();
  const plain = await host.url;
  const browser = await launch('no-user-gesture-required');
  t.after(async () => { await browser.close(); await host.stop(); });
  await takeDesktop(await openPage(browser));
  const context = await browser.newContext({viewport: VIEW});
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  await firstVisitWithoutHeaders(page, plain);
  t.diagnostic(await expectScreen(page, 0, -190, 15000));
  await expectMusic(t, page, 4);
  await page.keyboard.press('ArrowRight');
  t.diagnostic(await expectScreen(page, 1, 0));
  await everyFileKept(page);
  assert.deepStrictEqual(page.errors, []);
  await page.close();

  await host.stop();
  const offline = await context.newPage();
  offline.errors = [];
  offline.on('console', (m) => { if (m.type() === 'error') offline.errors.push(m.text()); });
  await offline.goto(plain + '?test');
  await until('the window, offline', () => windowBox(offline), 15000);
  t.diagnostic(await expectKeptFrame(offline));
  t.diagnostic(await expectScreen(offline, 0, -190, 15000));
  await expectMusic(t, offline, 4);
  for (let picture = 1; picture < 14; picture++) {
    await offline.keyboard.press('ArrowRight');
    t.diagnostic(await expectScreen(offline, picture, 0));
  }
  assert.deepStrictEqual(offline.errors, []);
});

// The bodies the browser took from the network (not from its HTTP cache, nor
// a revalidation's 304), from its own network log (--log-net-log, which also
// sees the fetches of workers, worklets and the service worker): [path,
// bytes] each, for the addresses under `origin`.
function bodiesFromTheNetwork(netLog, origin) {
  const text = fs.readFileSync(netLog, 'utf8');
  let log;
  try {
    log = JSON.parse(text);
  } catch (e) {
    log = JSON.parse(text.replace(/,\s*$/, '') + ']}');  // a log its browser did not close
  }
  const [request, headers, bytes] = ['URL_REQUEST', 'HTTP_TRANSACTION_READ_RESPONSE_HEADERS',
    'URL_REQUEST_JOB_FILTERED_BYTES_READ'].map((n, i) => (i ? log.constants.logEventTypes : log.constants.logSourceType)[n]);
  const requests = new Map();
  for (const e of log.events) {
    if (e.source.type !== request) continue;
    const r = requests.get(e.source.id) || {url: null, status: null, bytes: 0};
    requests.set(e.source.id, r);
    if (e.params && e.params.url && !r.url) r.url = e.params.url;
    if (e.type === headers) r.status = e.params.headers[0].split(' ')[1];
    if (e.type === bytes) r.bytes += e.params.byte_count;
  }
  return [...requests.values()].filter((r) => r.status === '200' && r.url.startsWith(origin))
    .map((r) => [new URL(r.url).pathname, r.bytes]);
}

// A first visit moves each file of the page once (on a plain host its
// reload fetches nothing again), and a later visit none, from the
// service worker's cache.
test('each file crosses the network once on a first visit, and none on a later visit', async (t) => {
  for (const plain of [false, true]) {
    await t.test(plain ? 'a plain host, with its reload' : 'a host sending the headers', async () => {
      const host = staticHost(plain ? ['--plain'] : []);
      const origin = await host.url;
      const profile = fs.mkdtempSync(path.join(work, 'profile-'));
      const visits = [];
      try {
        for (const first of [true, false]) {
          const netLog = path.join(work, `net-${plain ? 'plain' : 'headers'}-${first ? 'first' : 'later'}.json`);
          const context = await chromium.launchPersistentContext(profile, {
            executablePath: '/usr/bin/chromium', viewport: VIEW,
            args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--log-net-log=' + netLog,
                   '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1']});
          try {
            const page = await context.newPage();
            if (first && plain) await firstVisitWithoutHeaders(page, origin, '');
            else await page.goto(origin);
            await until('every resource', () => page.evaluate(() => ornaPage.marks.allResources !== undefined)
              .catch(() => false), 30000);
            await everyFileKept(page);
          } finally {
            await context.close();
          }
          visits.push({what: first ? 'first visit' : 'later visit', first,
                       responses: bodiesFromTheNetwork(netLog, origin)});
        }
      } finally {
        await host.stop();
      }
      t.diagnostic((plain ? 'a plain host: ' : 'a host sending the headers: ') + expectEachFileOnce(visits));
    });
  }
});

// A host that sends a file of another build under one of this build's
// names (as a browser's HTTP cache may hold an earlier build's file): the
// page works, and its service worker keeps every file but that one.
test('the service worker keeps only the files whose bytes are this build\'s', async (t) => {
  const folder = path.join(work, 'another-build');
  fs.cpSync(process.env.ORNA_WEB_DIR, folder, {recursive: true});
  const other = 'data/picture_1213.bmp.gz';  // the same picture, packed otherwise
  fs.writeFileSync(path.join(folder, other), zlib.gzipSync(zlib.gunzipSync(fs.readFileSync(path.join(folder, other))), {level: 1}));
  const mixed = staticHost(['--plain'], folder);
  const browser = await launch('no-user-gesture-required');
  t.after(async () => { await browser.close(); await mixed.stop(); });
  const page = await openPage(browser);
  await firstVisitWithoutHeaders(page, await mixed.url);
  await until('every resource', () => page.evaluate(() => ornaPage.marks.allResources !== undefined), 30000);
  const kept = () => page.evaluate(async (files) => {
    const all = files.concat(ORNA_RESOURCES.map((r) => r[2]));
    return Object.fromEntries(await Promise.all(all.map(async (f) => [f, Boolean(await caches.match(f))])));
  }, PAGE_FILES);
  await until('every file of this build kept', async () =>
    Object.entries(await kept()).every(([file, is]) => is || file === other), 30000);
  await sleep(2000);  // the worker's last tries at the other build's file
  assert.strictEqual((await kept())[other], false, `${other} of another build kept`);
  assert.deepStrictEqual(page.errors, []);
});

// Where the browser lacks what the page needs, the page says what and what to
// do, in words on the screen, and starts nothing.
test('where the browser lacks what the page needs, the page says so', async (t) => {
  const browser = await launch('no-user-gesture-required');
  t.after(() => browser.close());
  const host = plainHost();
  t.after(() => host.stop());
  const plain = await host.url;
  const cases = [
    {what: 'no shared memory (no headers, no service workers)', url: plain, says: /no shared memory/,
     init: () => { delete Navigator.prototype.serviceWorker; }},
    {what: 'no AudioWorklet', url, init: () => { delete window.AudioWorkletNode; }, says: /no AudioWorklet/},
    {what: 'no WebAssembly threads', url, says: /WebAssembly threads/, init: () => {
      const Memory = WebAssembly.Memory;
      WebAssembly.Memory = function(d) { if (d.shared) throw new TypeError('no shared memory'); return new Memory(d); };
    }},
    {what: 'opened from a file', url: 'file://' + path.join(process.env.ORNA_WEB_DIR, 'index.html'),
     says: /served? the folder with a web server/i},
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const context = await browser.newContext({viewport: VIEW, ...c.options});
      if (c.init) await context.addInitScript(c.init);
      const page = await context.newPage();
      await page.goto(c.url);
      const said = await until('the message', () => pageMessage(page), 10000);
      assert.match(said, c.says);
      await page.screenshot({path: path.join(work, 'message-' + c.what.split(' ')[1] + '.png')});
      await sleep(500);
      assert.strictEqual(await page.evaluate(() => document.querySelector('canvas')), null);
      await context.close();
    });
  }
});

test('a resource that fails to arrive is tried again, then reported; one sent unpacked arrives', async (t) => {
  const browser = await launch('no-user-gesture-required');
  t.after(() => browser.close());
  await takeDesktop(await openPage(browser));
  await t.test('two failures, then the picture', async () => {
    const page = await openPage(browser);
    let failures = 0;
    await page.route('**/data/picture_1200.bmp.gz', (route) =>
      failures++ < 2 ? route.fulfill({status: 503, body: ''}) : route.continue());
    await page.goto(url);
    t.diagnostic(await expectScreen(page, 0, -190, 15000));
    assert.strictEqual(failures, 3);
    assert.strictEqual(await pageMessage(page), null);
    await page.close();
  });
  await t.test('a host that sends the packed files with Content-Encoding: gzip (the browser unpacks them)', async () => {
    const host = plainHost('--unpacking');
    try {
      const page = await openPage(browser);
      await firstVisitWithoutHeaders(page, await host.url);
      t.diagnostic(await expectScreen(page, 0, -190, 15000));
      assert.strictEqual(await pageMessage(page), null);
      await page.close();
    } finally {
      await host.stop();
    }
  });
  await t.test('always failing: named in the page', async () => {
    const page = await openPage(browser);
    await page.route('**/data/skin.bmp.gz', (route) => route.fulfill({status: 404, body: ''}));
    await page.goto(url);
    assert.match(await until('the message', () => pageMessage(page), 15000), /could not load data\/skin\.bmp\.gz \(HTTP 404; tried 3 times\)/);
    await page.close();
  });
});

// The page on a phone: the window scaled to the page's width, centred above
// the touch buttons, whole. A sideways swipe pages (the screen then equals
// what Right and Left show), the buttons pause and change the volume.
test('a phone: the window scaled to fit, a swipe pages, the buttons act', async (t) => {
  const browser = await launch('no-user-gesture-required');
  t.after(() => browser.close());
  const context = await browser.newContext({viewport: {width: 390, height: 844}, deviceScaleFactor: 3,
                                            isMobile: true, hasTouch: true});
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  await page.goto(url + '?test');
  const box = await until('the window', () => windowBox(page), 10000);
  const buttons = await page.evaluate(() => document.getElementById('orna-controls').getBoundingClientRect().top);
  assert.strictEqual(box.x, 0);
  assert.ok(Math.abs(box.width - 390) < 0.01 && Math.abs(box.height - 700 * 390 / 720) < 0.01, JSON.stringify(box));
  assert.ok(box.y >= 0 && box.y + box.height <= buttons, `window ${JSON.stringify(box)}, buttons at ${buttons}`);
  await sleep(4500);  // the first picture's automatic scroll
  await page.screenshot({path: path.join(work, 'phone.png')});
  await pressAndListen(page, {tap: ['#orna-pause']}, true);
  assert.strictEqual(await page.textContent('#orna-pause'), 'Play');
  await pressAndListen(page, {tap: ['#orna-pause']}, false);
  await pressAndListen(page, {tap: Array(18).fill('[aria-label=Quieter]')}, true);
  await pressAndListen(page, {tap: ['[aria-label=Louder]']}, false);

  const canvas = page.locator('canvas.orna-window');
  const steady = async () => {
    for (let last = null; ;) {
      const now = await canvas.screenshot();
      if (last && now.equals(last)) return now;
      last = now;
      await sleep(150);
    }
  };
  const becomes = (what, expected) => until(what, async () => (await canvas.screenshot()).equals(expected), 5000);
  await page.keyboard.press('ArrowRight');
  await sleep(300);
  const right = await steady();
  await page.keyboard.press('ArrowLeft');
  await sleep(300);
  const left = await steady();
  assert.ok(!right.equals(left), 'Right and Left show the same');

  const cdp = await context.newCDPSession(page);
  const finger = async (x, y, dx, dy) => {
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
    for (let i = 1; i <= 8; i++) {
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{x: x + dx * i / 8, y: y + dy * i / 8}]});
    }
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  };
  const middle = box.y + box.height / 2;
  await finger(300, middle, -200, 10);
  await becomes('a swipe to the left to show the next picture', right);
  await finger(90, middle, 200, -10);
  await becomes('a swipe to the right to show the previous picture', left);

  assert.deepStrictEqual(page.errors, []);
});

// At device pixel ratio 2 every pixel of the window is a 2 x 2 square: the
// window's screenshot equals the ratio-1 one enlarged by nearest neighbour.
test('device pixel ratio 2: the window is the ratio-1 window, each pixel doubled', async (t) => {
  const browser = await launch('no-user-gesture-required');
  t.after(() => browser.close());
  await expectPixelsDoubled(async (ratio) => (await browser.newContext({viewport: VIEW, deviceScaleFactor: ratio})).newPage(),
                            'ratio');
});
