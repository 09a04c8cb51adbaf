// What the web page's tests share, whichever browser they drive
// (web_page.test.js: Chromium through playwright-core; web_page_firefox.test.js:
// Firefox through puppeteer-core): the page's address and folder, the
// screen checks, the worklet's capture, the music's match with xm-render,
// a plain static host, and Firefox with a sound server of its own (also used
// by bench/web_page.js). The environment is tests/web_page.sh's.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {execFileSync, spawn} = require('node:child_process');

const url = process.env.ORNA_WEB_URL;
const tools = process.env.ORNA_TOOLS;
const work = process.env.ORNA_WORK;
const RATE = 48000;
const QUEUED = 16384 + 8192;  // frames still played after a change: the ring, and a capture message behind
const VIEW = {width: 1024, height: 768};
const WX = (VIEW.width - 720) / 2, WY = (VIEW.height - 700) / 2;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The helpers started here (plain hosts, sound servers and their readers) end
// with this process however it ends. A SIGTERM (the time limit of
// tests/web_page.sh or bench/web_page.sh) ends it at once: the drivers end
// their browsers as it exits.
const helpers = new Set();
function helper(child) {
  helpers.add(child);
  child.once('exit', () => helpers.delete(child));
  return child;
}
process.on('exit', () => {
  for (const child of helpers) child.kill('SIGKILL');
});
process.on('SIGTERM', () => process.exit(143));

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

// The page as it is without the program: its background is the "desktop"
// that screen-check expects outside the window's region. Shown on a fresh
// page (`bare`, closed here) as the page's own markup without its scripts.
async function takeDesktop(bare) {
  const html = fs.readFileSync(path.join(process.env.ORNA_WEB_DIR, 'index.html'), 'utf8')
    .replace(/<script[^]*?<\/script>/g, '').replace(/<link rel="preload"[^>]*>/g, '');
  await bare.setContent(html);
  await sleep(200);
  await bare.screenshot({path: path.join(work, 'desktop.png')});
  execFileSync('convert', [path.join(work, 'desktop.png'), '-depth', '8', 'ppm:' + path.join(work, 'desktop.ppm')]);
  await bare.close();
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

// Presses `keys` (or taps the buttons `taps`: {tap: [selector...]}) and
// checks that, once what was queued has played, half a second of the music
// is silent (`silent`) or sounding.
async function pressAndListen(page, keys, silent) {
  const named = keys.tap ? keys.tap : keys;
  for (const key of named) await (keys.tap ? page.tap(key) : page.keyboard.press(key));
  const from = await capturedFrames(page);
  await framesGrowTo(page, from + QUEUED + RATE / 2);
  const n = await sounding(page, from + QUEUED, from + QUEUED + RATE / 2);
  if (silent) assert.strictEqual(n, 0, `after ${named.join(' ')} the music goes on (${n} sounding samples)`);
  else assert.ok(n > 0, `after ${named.join(' ')} the music stays silent`);
}

// `bytes` (16-bit stereo) hold at least `seconds` of xm-render's music at
// level 18 sample for sample, from their first sound (pcm-match's line).
function matchMusic(bytes, seconds, name = 'capture') {
  const frames = bytes.length / 4;
  let first = 0;
  while (first < frames && bytes.readUInt32LE(first * 4) === 0) first++;
  const heard = (frames - first) / RATE;
  assert.ok(heard >= seconds, `only ${heard} s of music`);
  fs.writeFileSync(path.join(work, name + '.raw'), bytes);
  execFileSync(path.join(tools, 'xm-render'), [process.env.ORNA_TUNE, '-o', path.join(work, 'expected.raw'),
    '--volume', '18', '--seconds', String(Math.ceil(heard) + 5)]);
  try {
    return execFileSync(path.join(tools, 'pcm-match'), [path.join(work, name + '.raw'),
      path.join(work, 'expected.raw'), heard.toFixed(3)], {encoding: 'utf8'}).trim();
  } catch (e) {
    assert.fail(e.stdout + ` (kept in ${work})`);
  }
}

// The worklet's capture so far, at least `seconds` of music: xm-render's at
// level 18. The frames captured.
async function expectMusic(t, page, seconds) {
  await framesGrowTo(page, (seconds + 1) * RATE);
  const frames = await capturedFrames(page);
  t.diagnostic(matchMusic(await captureBytes(page, frames), seconds));
  return frames;
}

// The shown window's place and size on the page, or null.
function windowBox(page) {
  return page.evaluate(() => {
    const c = document.querySelector('canvas.orna-window');
    if (!c || c.style.visibility !== 'visible') return null;
    const r = c.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
}

// A call a browser did not answer in time.
class Late extends Error {}
// `promise`, or a Late failure saying `message` once `ms` have passed
// without its answer.
function withinTime(promise, ms, message) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Late(message)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
const answered = (promise, ms, what) => withinTime(promise, ms, `no answer to ${what} in ${ms} ms`);

// Firefox can stop answering for good at a page's start: the main thread of
// the page's (isolated) content process waits on a lock inside the browser
// and never wakes, using no processor time, and from then on the browser
// answers none of the driver's calls, on that page or on a new one (seen
// with firefox-esr 153 in about one page start in 30 while the page asked
// for its output's latency; page.js no longer asks there).
// A page made `steady` gives each page.evaluate CALL_MS and then fails it
// with a message that says so, well before the driver's own limit
// (tests/web_page.sh runs a failed Firefox file again).
const CALL_MS = 15000;
function steady(page) {
  const evaluate = page.evaluate.bind(page);
  page.evaluate = (...args) => answered(evaluate(...args), CALL_MS, "a script call (Firefox's driver)");
  return page;
}

// The page's own words when it cannot run (null while it says nothing).
const pageMessage = (page) => page.evaluate(() => {
  const m = document.getElementById('orna-message');
  return m && !m.hidden && m.getBoundingClientRect().height > 0 ? m.textContent : null;
});

// A static host of `folder` (serve-web.py with `options`: --plain for one
// without the headers, --log FILE to log each body it sends) on a port of
// its own; stop() cuts it.
function staticHost(options = [], folder = process.env.ORNA_WEB_DIR) {
  const server = helper(spawn('python3', [path.join(__dirname, '..', 'scripts', 'serve-web.py'), ...options,
                                          '--port', '0', folder], {stdio: ['ignore', 'pipe', 'inherit']}));
  const url = new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve(d.toString().trim()));
    server.once('exit', () => reject(new Error('the server did not start')));
  });
  const ended = new Promise((resolve) => server.once('exit', resolve));
  return {url, stop: () => { server.kill(); return ended; }};
}
const plainHost = (...options) => staticHost(['--plain', ...options]);

// The bodies a host sent whole (serve-web.py --log FILE): [path, bytes] each.
const bodiesSent = (log) => fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => {
  const [, bytes, file] = line.split(' ');
  return [file.split('?')[0], Number(bytes)];
});

// Every file of the build, as the page and its service worker name them.
const PAGE_FILES = ['./', 'page.js', 'audio.js', 'orna-viewer.js', 'orna-viewer.wasm', 'orna-viewer.worker.js',
                    'manifest.webmanifest', 'icon-48.png', 'icon-256.png'];
// Waits until the page's service worker keeps every file for later visits,
// and the program's first frame, which a later visit shows until the
// program draws it again.
function everyFileKept(page) {
  return until('every file and the first frame kept for later', () => page.evaluate(async (files) => {
    const all = files.concat(ORNA_RESOURCES.map((r) => r[2]), 'kept-first-frame');
    return (await Promise.all(all.map((f) => caches.match(f)))).every(Boolean);
  }, PAGE_FILES).catch(() => false), 30000);
}

// On a later visit (with ?test): the frame an earlier visit kept is the
// program's first frame exactly, pixels and shape (what was on the screen
// where it was shown before the program's own). A line for the log.
async function expectKeptFrame(page) {
  const kept = await until('the kept frame compared with the first present',
    () => page.evaluate(() => ornaPage.keptFrame).catch(() => null), 15000);
  assert.deepStrictEqual({kept: kept.kept, samePixels: kept.samePixels, sameShape: kept.sameShape},
    {kept: true, samePixels: true, sameShape: true}, 'the kept first frame is not the program\'s first frame');
  const marks = await page.evaluate(() => ornaPage.marks);
  return kept.shown ? `the kept first frame shown at ${marks.keptPicture.toFixed(0)} ms, the program's at ` +
                      `${marks.firstPresent.toFixed(0)} ms, the same pixels`
                    : 'the kept first frame came after the program\'s own, which is the same';
}

// What each of `visits` moved ([{what, first, responses}], `responses` the
// [path, bytes] of each body the visit took from the network; `first` for a
// first visit): each file once on a first visit (its reload included),
// nothing on a later one. The
// browser asks for its service worker's script on every visit, to see
// whether the host has a new build: that one is taken once a visit. A line
// of the bytes each visit moved.
function expectEachFileOnce(visits) {
  const said = [];
  for (const {what, first, responses} of visits) {
    const count = new Map();
    let bytes = 0;
    for (const [file, size] of responses) {
      count.set(file, (count.get(file) || 0) + 1);
      bytes += size;
    }
    for (const [file, n] of count) {
      const allowed = first || file === '/sw.js' ? 1 : 0;
      assert.ok(n <= allowed, `${what}: ${file} crossed the network ${n} times`);
    }
    said.push(`${what}: ${(bytes / 1e6).toFixed(2)} MB in ${responses.length} files`);
  }
  return said.join('; ');
}

// The first visit of a host without the headers: the page reloads once,
// then runs cross-origin isolated and shows its window. `query` is the
// address's (the test mode by default).
async function firstVisitWithoutHeaders(page, plain, query = '?test') {
  let loads = 0;
  page.on('load', () => loads++);
  await page.goto(plain + query);
  await until('the window', () => windowBox(page).catch(() => null), 45000);
  assert.ok(await page.evaluate(() => crossOriginIsolated), 'not cross-origin isolated after the reload');
  assert.strictEqual(loads, 2, 'the page loads twice on its first visit');
}

// Device pixel ratio 2: `open(ratio)` gives a fresh page at that ratio (closed
// here). Picture 1's window at ratio 2 must be its window at ratio 1 with
// every pixel doubled (nearest neighbour), on a black page (the shape's
// corners show the page).
async function expectPixelsDoubled(open, name) {
  const shots = [];
  for (const ratio of [1, 2]) {
    const page = await open(ratio);
    await page.goto(url);
    await until('the window', () => windowBox(page), 10000);
    await sleep(4500);  // the first picture's automatic scroll
    await page.keyboard.press('ArrowRight');
    await page.evaluate(() => document.body.style.setProperty('background', '#000', 'important'));
    await sleep(1000);
    const file = path.join(work, `${name}${ratio}.png`);
    await page.screenshot({path: file, clip: {x: WX, y: WY, width: 720, height: 700}});
    shots.push(file);
    await page.close();
  }
  const doubled = path.join(work, `${name}1x2.png`);
  execFileSync('convert', [shots[0], '-filter', 'point', '-resize', '200%', doubled]);
  try {
    execFileSync('compare', ['-metric', 'AE', doubled, shots[1], 'null:'], {stdio: 'pipe'});
  } catch (e) {
    assert.fail(`the ratio-2 window differs from the doubled ratio-1 window in ${e.stderr} pixels (kept in ${work})`);
  }
}

// PulseAudio of our own, reached through a socket in a folder of `scratch`, with
// a pipe sink paced by the system clock at the page's 48000 Hz (a sample-exact
// capture); a reader copies the sink's pipe into a file from the start.
async function soundServer(scratch) {
  const dir = fs.mkdtempSync(path.join(scratch, 'pulse-'));
  fs.mkdirSync(path.join(dir, 'run'));
  fs.mkdirSync(path.join(dir, 'home'));
  const env = {...process.env, PULSE_RUNTIME_PATH: path.join(dir, 'run'), PULSE_SERVER: 'unix:' + path.join(dir, 'socket'),
               HOME: path.join(dir, 'home')};
  const fifo = path.join(dir, 'sink'), capture = path.join(dir, 'capture.raw');
  const server = helper(spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--log-target=file:' + path.join(dir, 'log'),
    '-L', 'module-native-protocol-unix auth-anonymous=1 socket=' + path.join(dir, 'socket'),
    '-L', `module-pipe-sink sink_name=capture file=${fifo} format=s16le rate=${RATE} channels=2 ` +
          'use_system_clock_for_timing=yes'], {env, stdio: 'ignore'}));
  await until('PulseAudio to start', () => fs.existsSync(fifo), 10000);
  const reader = helper(spawn('cat', [fifo], {stdio: ['ignore', fs.openSync(capture, 'w'), 'ignore']}));
  return {
    env: {PULSE_RUNTIME_PATH: env.PULSE_RUNTIME_PATH, PULSE_SERVER: env.PULSE_SERVER},
    captured: () => fs.readFileSync(capture),
    stop: () => { reader.kill(); server.kill(); },
  };
}

// Firefox (puppeteer-core from ORNA_DRIVER) playing through `sound`, with a
// profile and a home of its own in `scratch`; every address but the
// machine's own goes to a closed port, so nothing leaves the machine.
function launchFirefox(sound, scratch) {
  const puppeteer = require(path.join(process.env.ORNA_DRIVER, 'node_modules', 'puppeteer-core'));
  const home = fs.mkdtempSync(path.join(scratch, 'firefox-'));
  return puppeteer.launch({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
    protocolTimeout: 60000,  // a call left unanswered fails in a minute, not three
    userDataDir: path.join(home, 'profile'),
    env: {...process.env, ...sound.env, HOME: home, XDG_RUNTIME_DIR: home, XDG_CACHE_HOME: path.join(home, 'cache')},
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
      'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
      'network.proxy.no_proxies_on': 'localhost, 127.0.0.1', 'network.proxy.allow_hijacking_localhost': false,
    },
  });
}

module.exports = {
  soundServer, launchFirefox, Late, withinTime,
  expectPixelsDoubled, firstVisitWithoutHeaders, steady,
  url, tools, work, RATE, QUEUED, VIEW, WX, WY, sleep, until, shot, takeDesktop, expectScreen, capturedFrames,
  framesGrowTo, sounding, captureBytes, pressAndListen, matchMusic, expectMusic, windowBox, pageMessage, plainHost,
  staticHost, bodiesSent, everyFileKept, expectKeptFrame, expectEachFileOnce, PAGE_FILES,
};
