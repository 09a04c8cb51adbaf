// make bench, the web page, in headless Chromium and then headless Firefox
// ESR (where it is installed; it plays through a PulseAudio server of our
// own, without which its sound would not run). For each browser, as the
// median and the minimum of RUNS loads, each in a fresh context (nothing
// cached):
// - a host that sends the isolation headers (the served URL): milliseconds
//   from navigation to the first picture on the canvas, and the page's own
//   marks on the way there (the script run, the program's code compiled, the
//   runtime with its threads ready, the window made), then the first sound;
//   in Chromium also the bytes sent before the first picture and in all
//   (from the server's log: responses sent whole before the first picture);
// - a plain host without them (serve-web.py --plain): from the first
//   navigation to the first picture, the one reload included;
// - a second visit of the plain host in the same context, from the service
//   worker's cache.
// Then the CPU time of the browser's processes while the page plays the
// music with the first picture standing still, as a share of one core.
//   ORNA_WEB_URL=URL ORNA_WEB_DIR=DIR node bench/web_page.js SERVER_LOG DRIVER_DIR [RUNS [CPU_SECONDS]]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const [log, driver, runsArg, cpuArg] = process.argv.slice(2);
process.env.ORNA_DRIVER = driver;
const {plainHost, soundServer, launchFirefox} = require('../tests/web_page_support.js');
const {chromium} = require(path.join(driver, 'node_modules', 'playwright-core'));
const url = process.env.ORNA_WEB_URL;
const runs = Number(runsArg || 5), cpuSeconds = Number(cpuArg || 10);
const VIEW = {width: 1024, height: 768};
const MARKS = ['run', 'compiled', 'runtime', 'window', 'firstPresent', 'firstSound'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

function responses() {
  return fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((line) => {
    const [at, bytes, file] = line.split(' ');
    return {at: Number(at), bytes: Number(bytes), file};
  });
}

// CPU ticks of a process and all its descendants.
function treeTicks(pid) {
  let ticks = 0;
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      for (const child of fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(' ')) {
        if (child) ticks += treeTicks(child);
      }
    }
  } catch (e) { /* the process has gone */ }
  return ticks;
}

// The page's marks once the first picture and the first sound are there (ms
// from this document's navigation), with the time origin, and the time
// origin of the visit's first document (kept across the reload).
async function marksOf(page) {
  for (let i = 0; i < 600; i++) {
    const m = await page.evaluate(() => typeof ornaPage === 'object' && ornaPage.marks.firstPresent !== undefined &&
      ornaPage.marks.firstSound !== undefined && ornaPage.marks.allResources !== undefined
      ? {...ornaPage.marks, origin: performance.timeOrigin, firstOrigin: Number(sessionStorage.getItem('bench-origin'))}
      : null).catch(() => null);
    if (m) return m;
    await sleep(50);
  }
  throw new Error('the page did not finish loading in 30 s');
}
function keepFirstOrigin() {
  if (!sessionStorage.getItem('bench-origin')) sessionStorage.setItem('bench-origin', String(performance.timeOrigin));
}

// What each browser's driver does differently: a fresh context, a page in it
// that records its first origin, the browser's process id.
const browsers = {
  async chromium() {
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
             '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1'],
    });
    return {
      context: async () => {
        const context = await browser.newContext({viewport: VIEW});
        await context.addInitScript(keepFirstOrigin);
        return {page: () => context.newPage(), close: () => context.close()};
      },
      // The browser's processes are this script's descendants (nothing else runs then).
      ticks: () => treeTicks(process.pid) - ownTicks(),
      close: () => browser.close(),
    };
  },
  async firefox(scratch) {
    const sound = await soundServer(scratch);
    const browser = await launchFirefox(sound, scratch);
    return {
      context: async () => {
        const context = await browser.createBrowserContext();
        return {
          page: async () => {
            const page = await context.newPage();
            await page.setViewport(VIEW);
            await page.evaluateOnNewDocument(keepFirstOrigin);
            return page;
          },
          close: () => context.close(),
        };
      },
      ticks: () => treeTicks(browser.process().pid),
      close: async () => { await browser.close(); sound.stop(); },
    };
  },
};

function ownTicks() {
  const stat = fs.readFileSync(`/proc/${process.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

async function measure(name, scratch) {
  const b = await browsers[name](scratch);
  const rows = {headers: {}, plain: [], cached: [], before: [], all: []};
  for (const m of MARKS) rows.headers[m] = [];
  let playing = null;
  for (let run = 0; run < runs; run++) {
    if (playing) await playing.close();
    playing = await b.context();
    const page = await playing.page();
    fs.writeFileSync(log, '');
    await page.goto(url);
    const marks = await marksOf(page);
    for (const m of MARKS) rows.headers[m].push(marks[m]);
    const sent = responses();
    const firstPicture = marks.origin + marks.firstPresent;
    rows.before.push(sent.filter((r) => r.at <= firstPicture).reduce((n, r) => n + r.bytes, 0));
    rows.all.push(sent.reduce((n, r) => n + r.bytes, 0));
  }
  // The first picture's automatic scroll (3.8 s) ends before the measure.
  await sleep(5000);
  const t0 = b.ticks(), w0 = Date.now();
  await sleep(cpuSeconds * 1000);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));
  const cpu = (b.ticks() - t0) / hz / ((Date.now() - w0) / 1000) * 100;
  await playing.close();

  const host = plainHost();
  const plain = await host.url;
  for (let run = 0; run < runs; run++) {
    const context = await b.context();
    const first = await context.page();
    await first.goto(plain);
    const marks = await marksOf(first);
    rows.plain.push(marks.origin + marks.firstPresent - marks.firstOrigin);
    await first.close();
    const second = await context.page();
    await second.goto(plain);
    rows.cached.push((await marksOf(second)).firstPresent);
    await context.close();
  }
  await host.stop();
  await b.close();

  const ms = (v) => v.toFixed(0).padStart(8);
  const mb = (v) => (v / 1e6).toFixed(2).padStart(8);
  const line = (what, v, f = ms) => console.log(`  ${what.padEnd(58)}${f(median(v))} ${f(Math.min(...v))}`);
  console.log(`web page in ${name}, ${runs} loads each (median, minimum):`);
  console.log('  a host sending the isolation headers, ms from navigation to');
  const said = {run: 'the page script running', compiled: 'the program\'s code compiled',
                runtime: 'the runtime and its threads ready', window: 'the window made',
                firstPresent: 'the first picture', firstSound: 'the first sound'};
  for (const m of MARKS) line('  ' + said[m], rows.headers[m]);
  if (name === 'chromium') {
    line('MB sent before the first picture', rows.before, mb);
    line('MB sent in all', rows.all, mb);
  }
  line('a plain host, ms to the first picture (with the reload)', rows.plain);
  line('its second visit, from the cache: ms to the first picture', rows.cached);
  console.log(`  CPU of the browser while playing, ${cpuSeconds} s: ${cpu.toFixed(1)} % of one core`);
}

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orna-web-bench-'));
  process.env.ORNA_WORK = scratch;
  try {
    await measure('chromium', scratch);
    const firefox = ['/usr/bin/firefox-esr', '/usr/bin/pulseaudio'].every((f) => fs.existsSync(f));
    if (firefox) await measure('firefox', scratch);
    else console.log('web page in firefox: firefox-esr or pulseaudio is not installed; skipped');
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
})();
