// make bench, the web page, in headless Chromium and then headless Firefox
// ESR (where it is installed; it plays through a PulseAudio server of our
// own, without which its sound would not run). For each browser, as the
// median and the minimum of RUNS loads, each in a fresh context (nothing
// cached):
// - a host that sends the isolation headers (the served URL): milliseconds
//   from navigation to the first picture on the canvas, and the page's own
//   marks on the way there (the script run, the program's script here, its
//   code compiled, the runtime ready (its threads may still be loading), the
//   first picture's resources unpacked, the program's main running (its
//   threads loaded), the window made), then the first sound;
//   the bytes sent before the first picture and in all (from the server's
//   log: responses sent whole before the first picture);
// - a plain host without them (serve-web.py --plain): from the first
//   navigation to the first picture, the one reload included, and the bytes
//   the visit's two loads were sent in all;
// - a second visit of the plain host in the same context, from the service
//   worker's cache: the first picture (the first frame the first visit kept,
//   where it came before the program's own) and the program's own first
//   picture, and the bytes it was sent.
// Then the CPU time of the browser's processes while the page plays the
// music with the first picture standing still, as a share of one core.
// Every step asked of a browser has a time limit: a step that passes it is
// reported in one line, that browser is ended and started again for the
// next load (at most LATE_STEPS times), and the benchmark ends non-zero.
//   ORNA_WEB_URL=URL ORNA_WEB_DIR=DIR node bench/web_page.js SERVER_LOG DRIVER_DIR [RUNS [CPU_SECONDS]]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const [log, driver, runsArg, cpuArg] = process.argv.slice(2);
process.env.ORNA_DRIVER = driver;
const {plainHost, soundServer, launchFirefox, Late, withinTime, everyFileKept} = require('../tests/web_page_support.js');
const {chromium} = require(path.join(driver, 'node_modules', 'playwright-core'));
const url = process.env.ORNA_WEB_URL;
const runs = Number(runsArg || 5), cpuSeconds = Number(cpuArg || 10);
const VIEW = {width: 1024, height: 768};
const MARKS = ['run', 'script', 'compiled', 'runtime', 'resources', 'main', 'window', 'firstPresent', 'firstSound'];

const STEP_MS = 30000;  // any one step asked of a browser
const LATE_STEPS = 3;   // a browser is given up after this many late steps

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// `promise` (the step `what`), or a Late failure once `ms` have passed.
const bounded = (promise, what, ms = STEP_MS) =>
  withinTime(promise, ms, `${what}: no answer in ${Number((ms / 1000).toFixed(1))} s`);

function responses(file = log) {
  return fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map((line) => {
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
// A call that fails (the page is between its two documents) is asked again;
// one that is not answered at all ends the wait.
async function marksOf(page, what) {
  const end = Date.now() + STEP_MS;
  while (Date.now() < end) {
    const m = await bounded(page.evaluate(() => typeof ornaPage === 'object' && ornaPage.marks.firstPresent !== undefined &&
      ornaPage.marks.firstSound !== undefined && ornaPage.marks.allResources !== undefined
      ? {...ornaPage.marks, origin: performance.timeOrigin, firstOrigin: Number(sessionStorage.getItem('bench-origin'))}
      : null).catch(() => null), `${what}, a script call asking for the page's marks`, Math.max(end - Date.now(), 1000));
    if (m) return m;
    await sleep(50);
  }
  throw new Late(`${what}: no first picture and first sound in ${STEP_MS / 1000} s`);
}
function keepFirstOrigin() {
  if (!sessionStorage.getItem('bench-origin')) sessionStorage.setItem('bench-origin', String(performance.timeOrigin));
}

// The browsers running (their `end`s). A SIGTERM (web_page.sh's time limit
// on the whole run) ends this process at once, and the browsers and the
// helpers with it (tests/web_page_support.js).
const running = new Set();

// What each browser's driver does differently: a fresh context, a page in it
// that records its first origin, the browser's process id.
const browsers = {
  async chromium() {
    const launching = chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
             '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1'],
    });
    const browser = await bounded(launching, 'starting Chromium').catch((e) => {
      launching.then((started) => started.close(), () => {});
      throw e;
    });
    const ended = () => {
      running.delete(ended);
      browser.close().catch(() => {});
    };
    running.add(ended);
    return {
      context: async () => {
        const context = await browser.newContext({viewport: VIEW});
        await context.addInitScript(keepFirstOrigin);
        return {page: () => context.newPage(), close: () => context.close()};
      },
      // The browser's processes are this script's descendants (nothing else runs then).
      ticks: () => treeTicks(process.pid) - ownTicks(),
      close: async () => {
        await bounded(browser.close(), 'closing Chromium').catch(() => {});
        ended();
      },
      end: ended,
    };
  },
  async firefox(scratch) {
    const sound = await soundServer(scratch);
    const launching = launchFirefox(sound, scratch);
    const browser = await bounded(launching, 'starting Firefox').catch((e) => {
      launching.then((started) => started.process().kill('SIGKILL'), () => {});
      sound.stop();
      throw e;
    });
    // Ended by its process id: a Firefox that has stopped answering does not
    // close when asked.
    const ended = () => {
      running.delete(ended);
      try { browser.process().kill('SIGKILL'); } catch (e) { /* gone */ }
      sound.stop();
    };
    running.add(ended);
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
      close: async () => {
        await bounded(browser.close(), 'closing Firefox').catch(() => {});
        ended();
      },
      end: ended,
    };
  },
};

function ownTicks() {
  const stat = fs.readFileSync(`/proc/${process.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

async function measure(name, scratch) {
  let b = await browsers[name](scratch);
  let late = 0;
  // One load's steps, in `b`; a late step is reported, `b` ended and started
  // again (b is null once the browser is given up). True when all were done.
  async function load(what, steps) {
    try {
      await steps();
      return true;
    } catch (e) {
      if (!(e instanceof Late)) {
        b.end();
        throw e;
      }
      late++;
      console.log(`web page in ${name}: ${e.message}; ` +
                  (late < LATE_STEPS ? 'the browser is ended and started again' : 'the browser is given up'));
      b.end();
      b = null;
      if (late < LATE_STEPS) b = await browsers[name](scratch);
      return false;
    }
  }
  const step = (promise, what) => bounded(promise, what);

  const rows = {headers: {}, plain: [], cached: [], cachedProgram: [], before: [], all: [], plainAll: [], cachedAll: []};
  for (const m of MARKS) rows.headers[m] = [];
  let playing = null;
  for (let run = 0; run < runs && b; run++) {
    const what = `load ${run + 1} from the host with the headers`;
    const ok = await load(what, async () => {
      if (playing) await step(playing.close(), `${what}, closing the last load's context`);
      playing = null;
      const context = await step(b.context(), `${what}, a new context`);
      playing = context;
      const page = await step(context.page(), `${what}, a new page`);
      fs.writeFileSync(log, '');
      await step(page.goto(url), `${what}, the navigation`);
      const marks = await marksOf(page, what);
      // A mark the page does not give (an older build's page) shows as none.
      for (const m of MARKS) if (typeof marks[m] === 'number') rows.headers[m].push(marks[m]);
      const sent = responses();
      const firstPicture = marks.origin + marks.firstPresent;
      rows.before.push(sent.filter((r) => r.at <= firstPicture).reduce((n, r) => n + r.bytes, 0));
      rows.all.push(sent.reduce((n, r) => n + r.bytes, 0));
    });
    if (!ok) playing = null;
  }
  let cpu = null;
  if (b && playing) {
    // The first picture's automatic scroll (3.8 s) ends before the measure.
    await sleep(5000);
    const t0 = b.ticks(), w0 = Date.now();
    await sleep(cpuSeconds * 1000);
    const hz = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));
    cpu = (b.ticks() - t0) / hz / ((Date.now() - w0) / 1000) * 100;
    await load('closing the playing page\'s context', () => step(playing.close(), 'closing the playing page\'s context'));
  }

  const plainLog = path.join(scratch, `${name}-plain.log`);
  fs.writeFileSync(plainLog, '');
  const host = plainHost('--log', plainLog);
  const sentSince = () => {
    const bytes = responses(plainLog).reduce((n, r) => n + r.bytes, 0);
    fs.writeFileSync(plainLog, '');
    return bytes;
  };
  const plain = await host.url;
  for (let run = 0; run < runs && b; run++) {
    const what = `visit ${run + 1} of the plain host`;
    await load(what, async () => {
      const context = await step(b.context(), `${what}, a new context`);
      const first = await step(context.page(), `${what}, a new page`);
      sentSince();
      await step(first.goto(plain), `${what}, the navigation`);
      const marks = await marksOf(first, `${what} (with the reload)`);
      rows.plain.push(marks.origin + marks.firstPresent - marks.firstOrigin);
      // The first visit's bytes are all it fetches, the later pictures and
      // icon too: the second visit starts once the worker keeps them.
      await bounded(everyFileKept(first), `${what}, every file kept`, 35000);
      rows.plainAll.push(sentSince());
      await step(first.close(), `${what}, closing its page`);
      const second = await step(context.page(), `${what}, the second visit's page`);
      await step(second.goto(plain), `${what}, the second visit's navigation`);
      // The first picture the person sees: the kept first frame where it
      // came before the program's own.
      const again = await marksOf(second, `${what}, the second visit`);
      rows.cached.push(Math.min(again.keptPicture ?? Infinity, again.firstPresent));
      rows.cachedProgram.push(again.firstPresent);
      rows.cachedAll.push(sentSince());
      await step(context.close(), `${what}, closing its context`);
    });
  }
  await host.stop();
  if (b) await b.close();

  const ms = (v) => v.toFixed(0).padStart(8);
  const mb = (v) => (v / 1e6).toFixed(2).padStart(8);
  const line = (what, v, f = ms) => console.log(`  ${what.padEnd(58)}` +
    (v.length ? `${f(median(v))} ${f(Math.min(...v))}` + (v.length < runs ? `  (${v.length} loads)` : '') : '    none'));
  console.log(`web page in ${name}, ${runs} loads each (median, minimum):`);
  console.log('  a host sending the isolation headers, ms from navigation to');
  const said = {run: 'the page script running', script: 'the program\'s script here',
                compiled: 'the program\'s code compiled',
                runtime: 'the runtime ready (its threads still loading)',
                resources: 'the resources of the first picture unpacked',
                main: 'the program\'s main running (its threads loaded)', window: 'the window made',
                firstPresent: 'the first picture', firstSound: 'the first sound'};
  for (const m of MARKS) line('  ' + said[m], rows.headers[m]);
  line('MB sent before the first picture', rows.before, mb);
  line('MB sent in all', rows.all, mb);
  line('a plain host, ms to the first picture (with the reload)', rows.plain);
  line('  MB sent in all', rows.plainAll, mb);
  line('its second visit, from the cache: ms to the first picture', rows.cached);
  line('  the program\'s own (the kept frame shows before it)', rows.cachedProgram);
  line('  MB sent', rows.cachedAll, mb);
  if (cpu === null) console.log(`  CPU of the browser while playing: not measured (its last load did not end)`);
  else console.log(`  CPU of the browser while playing, ${cpuSeconds} s: ${cpu.toFixed(1)} % of one core`);
  return late;
}

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orna-web-bench-'));
  process.env.ORNA_WORK = scratch;
  // Also when a SIGTERM ends the run.
  process.on('exit', () => fs.rmSync(scratch, {recursive: true, force: true}));
  let late = 0, failed = false;
  try {
    late += await measure('chromium', scratch);
    const firefox = ['/usr/bin/firefox-esr', '/usr/bin/pulseaudio'].every((f) => fs.existsSync(f));
    if (firefox) late += await measure('firefox', scratch);
    else console.log('web page in firefox: firefox-esr or pulseaudio is not installed; skipped');
  } catch (e) {
    console.log(`web page: ${e.message}`);
    failed = true;
  } finally {
    for (const end of running) end();
  }
  if (late) console.log(`web page: ${late} step(s) of a browser had no answer in time (above); the figures leave those loads out`);
  // Nothing left behind keeps this process: a driver's connection to a
  // browser ended by its process id may stay open.
  process.exit(late || failed ? 1 : 0);
})();
