// The page orna-pack makes of the tests' own pack (tests/make_test_pack.sh:
// three pictures of 300, 1230 and 700 rows, a skin of its own shape, the
// title "Pack Check", a corpus module), in headless Chromium: every picture
// exactly, paged and scrolled to the pictures' own limits, shaped by the
// pack's skin, named by its title, and the module's music equal to
// xm-render's sample for sample. Run by tests/web_page.sh with the page
// support's environment, in which ORNA_WEB_DIR is the pack's page,
// ORNA_ASSETS the pack's Linux viewer (whose pixels screen-check reads) and
// ORNA_TUNE the pack's module.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {chromium} = require(path.join(process.env.ORNA_DRIVER, 'node_modules', 'playwright-core'));

const {url, VIEW, WX, WY, until, takeDesktop, expectScreen, expectMusic, windowBox} = require('./web_page_support.js');

test('a pack of its own on the page', async (t) => {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--force-color-profile=srgb', '--autoplay-policy=no-user-gesture-required',
           '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1'],
  });
  t.after(() => browser.close());
  const open = async () => {
    const page = await browser.newPage({viewport: VIEW});
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e.message));
    return page;
  };
  await takeDesktop(await open());
  const page = await open();
  await page.goto(url + '?test');
  await until('the first sound', () => page.evaluate(() => ornaPage.marks.firstSound !== undefined), 10000);

  await t.test('centred, shaped by its skin, named by its title; picture 0 after its own scroll', async () => {
    const box = await until('the window', () => windowBox(page), 10000);
    assert.deepStrictEqual([box.x, box.y, box.width, box.height], [WX, WY, 720, 700]);
    t.diagnostic(await expectScreen(page, 0, -190, 15000));
    assert.strictEqual(await page.title(), 'Pack Check');
  });

  await t.test('paged and scrolled to the pictures\' own limits', async () => {
    const press = async (key, times) => { for (let i = 0; i < times; i++) await page.keyboard.press(key); };
    await press('ArrowRight', 1);
    t.diagnostic(await expectScreen(page, 1, 0));
    // 1230 rows and the 8 below: the end stays 470 rows below the pane's top.
    await press('ArrowUp', 140);
    t.diagnostic(await expectScreen(page, 1, -768));
    await press('ArrowDown', 140);
    t.diagnostic(await expectScreen(page, 1, 0));
    await press('ArrowRight', 2);
    t.diagnostic(await expectScreen(page, 2, 0));
    await press('ArrowLeft', 3);
    t.diagnostic(await expectScreen(page, 0, 0));
  });

  await t.test('the module is xm-render --volume 18 sample for sample', async () => {
    await expectMusic(t, page, 6);
    assert.deepStrictEqual(page.errors, []);
  });
});
