// The viewer's web page in Firefox ESR (the machine's firefox-esr, headless,
// driven by puppeteer-core over WebDriver BiDi), playing through a PulseAudio
// server of the test's own whose pipe sink writes what it plays to a file.
// Served by a plain static host (no headers): one reload, then the window
// centred, the first picture after its automatic scroll, every picture by
// the keys; the music heard through the sound server equal to xm-render's
// sample for sample; M and the volume keys; a second visit with the server
// gone; a small page scaling the window down; device pixel ratio 2 showing
// every pixel as an exact 2 x 2 square. Run by tests/web_page.sh (the same
// environment as web_page.test.js).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {work, RATE, VIEW, WX, WY, sleep, until, takeDesktop, expectScreen, pressAndListen, matchMusic, expectMusic,
       windowBox, plainHost, expectPixelsDoubled, firstVisitWithoutHeaders, soundServer, launchFirefox, steady,
       staticHost, bodiesSent, everyFileKept, expectKeptFrame, expectEachFileOnce,
} = require('./web_page_support.js');

async function openPage(browser, viewport = VIEW) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  return steady(page);
}

test('Firefox: the page on a plain static host, heard through a sound server, then offline', async (t) => {
  const sound = await soundServer(work);
  const host = plainHost();
  const plain = await host.url;
  const browser = await launchFirefox(sound, work);
  t.after(async () => {
    await browser.close();
    await host.stop();
    sound.stop();
  });
  await takeDesktop(await openPage(browser));

  const page = await openPage(browser);
  await firstVisitWithoutHeaders(page, plain);
  assert.deepStrictEqual(await windowBox(page), {x: WX, y: WY, width: 720, height: 700});
  t.diagnostic(await expectScreen(page, 0, -190, 15000));
  fs.copyFileSync(path.join(work, 'screen.png'), path.join(work, 'firefox.png'));

  await t.test('the music through the sound server is xm-render --volume 18 sample for sample', async () => {
    const heard = () => {
      const bytes = sound.captured();
      let first = 0;
      while (first < bytes.length && bytes.readUInt32LE(first) === 0) first += 4;
      return (bytes.length - first) / 4 / RATE;
    };
    await until('7 s of music', () => heard() >= 7, 20000);
    t.diagnostic(matchMusic(sound.captured(), 6, 'firefox-capture'));
  });

  await t.test('every picture by the keys; M and the volume keys', async () => {
    for (let picture = 1; picture < 14; picture++) {
      await page.keyboard.press('ArrowRight');
      t.diagnostic(await expectScreen(page, picture, 0));
    }
    await page.keyboard.press('ArrowLeft');
    t.diagnostic(await expectScreen(page, 12, 0));
    await pressAndListen(page, ['KeyM'], true);
    await pressAndListen(page, ['KeyM'], false);
    await pressAndListen(page, Array(18).fill('Minus'), true);
    await pressAndListen(page, ['NumpadAdd'], false);
  });

  await t.test('a second visit with the server gone', async () => {
    await everyFileKept(page);
    assert.deepStrictEqual(page.errors, []);
    await page.close();
    await host.stop();
    const offline = await openPage(browser);
    await offline.goto(plain + '?test');
    await until('the window, offline', () => windowBox(offline), 15000);
    t.diagnostic(await expectKeptFrame(offline));
    t.diagnostic(await expectScreen(offline, 0, -190, 15000));
    await expectMusic(t, offline, 3);
    await offline.keyboard.press('ArrowRight');
    t.diagnostic(await expectScreen(offline, 1, 0));
    assert.deepStrictEqual(offline.errors, []);
    await offline.close();
  });
});

// A first visit moves each file of the page once (on a plain host its
// reload fetches nothing again), and a later visit none. Firefox keeps no
// network log a test can read: the host counts the bodies it sent.
test('Firefox: each file crosses the network once on a first visit, and none on a later visit', async (t) => {
  const sound = await soundServer(work);
  const browser = await launchFirefox(sound, work);
  t.after(async () => {
    await browser.close();
    sound.stop();
  });
  for (const plain of [false, true]) {
    await t.test(plain ? 'a plain host, with its reload' : 'a host sending the headers', async () => {
      const log = path.join(work, `sent-${plain ? 'plain' : 'headers'}.log`);
      fs.writeFileSync(log, '');
      const host = staticHost([...(plain ? ['--plain'] : []), '--log', log]);
      const origin = await host.url;
      const visits = [];
      try {
        for (const first of [true, false]) {
          fs.writeFileSync(log, '');
          const page = await openPage(browser);
          if (first && plain) await firstVisitWithoutHeaders(page, origin, '');
          else await page.goto(origin);
          await until('every resource', () => page.evaluate(() => ornaPage.marks.allResources !== undefined)
            .catch(() => false), 30000);
          await everyFileKept(page);
          await page.close();
          visits.push({what: first ? 'first visit' : 'later visit', first, responses: bodiesSent(log)});
        }
      } finally {
        await host.stop();
      }
      t.diagnostic((plain ? 'a plain host: ' : 'a host sending the headers: ') + expectEachFileOnce(visits));
    });
  }
});

test('Firefox: a phone-sized page scales the window; pixel ratio 2 doubles every pixel', async (t) => {
  const sound = await soundServer(work);
  const browser = await launchFirefox(sound, work);
  t.after(async () => {
    await browser.close();
    sound.stop();
  });
  const url = process.env.ORNA_WEB_URL;
  const phone = await openPage(browser, {width: 390, height: 844});
  await phone.goto(url);
  const box = await until('the window', () => windowBox(phone), 10000);
  assert.deepStrictEqual([box.x, box.width.toFixed(2)], [0, '390.00']);
  assert.ok(Math.abs(box.y + box.height / 2 - 844 / 2) < 1, `not centred: ${JSON.stringify(box)}`);
  await sleep(4500);
  await phone.screenshot({path: path.join(work, 'firefox-phone.png')});
  await phone.close();

  await expectPixelsDoubled((ratio) => openPage(browser, {...VIEW, deviceScaleFactor: ratio}), 'firefox-ratio');
});
