// make bench, the web page: loads the served page RUNS times in headless
// Chromium (a fresh context each time, nothing cached) and prints, as the
// median and the minimum of the runs, the milliseconds from navigation to the
// first picture on the canvas and to the first sound the worklet plays, and
// the bytes sent before the first picture and in all (from the server's log:
// responses sent whole before the first picture's time). Then the CPU time of
// all the browser's processes while the page plays the music with the first
// picture standing still, as a share of one core.
//   ORNA_WEB_URL=URL node bench/web_page.js SERVER_LOG DRIVER_DIR [RUNS [CPU_SECONDS]]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const url = process.env.ORNA_WEB_URL;
const [log, driver, runsArg, cpuArg] = process.argv.slice(2);
const {chromium} = require(path.join(driver, 'node_modules', 'playwright-core'));
const runs = Number(runsArg || 5), cpuSeconds = Number(cpuArg || 10);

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

function ownTicks() {
  const stat = fs.readFileSync(`/proc/${process.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

(async () => {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
           '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1'],
  });
  const rows = {picture: [], sound: [], before: [], all: []};
  let page = null;
  for (let run = 0; run < runs; run++) {
    if (page) await page.context().close();
    page = await (await browser.newContext({viewport: {width: 1024, height: 768}})).newPage();
    fs.writeFileSync(log, '');
    await page.goto(url);
    const marks = await (async () => {
      for (let i = 0; i < 600; i++) {
        const m = await page.evaluate(() => ({...ornaPage.marks, origin: performance.timeOrigin}));
        if (m.allResources !== undefined && m.firstSound !== undefined && m.firstPresent !== undefined) return m;
        await sleep(50);
      }
      throw new Error('the page did not finish loading in 30 s');
    })();
    const sent = responses();
    const firstPicture = marks.origin + marks.firstPresent;
    rows.picture.push(marks.firstPresent);
    rows.sound.push(marks.firstSound);
    rows.before.push(sent.filter((r) => r.at <= firstPicture).reduce((n, r) => n + r.bytes, 0));
    rows.all.push(sent.reduce((n, r) => n + r.bytes, 0));
  }
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));
  // The first picture's automatic scroll (3.8 s) ends before the measure.
  await sleep(5000);
  // The browser's processes are this script's descendants.
  const browserTicks = () => treeTicks(process.pid) - ownTicks();
  const t0 = browserTicks(), w0 = Date.now();
  await sleep(cpuSeconds * 1000);
  const cpu = (browserTicks() - t0) / hz / ((Date.now() - w0) / 1000) * 100;
  const playing = await page.evaluate(() => document.querySelector('canvas') !== null);
  await browser.close();

  const ms = (v) => v.toFixed(0).padStart(8);
  const mb = (v) => (v / 1e6).toFixed(2).padStart(8);
  console.log(`web page, ${runs} loads from ${url} (median, minimum):`);
  console.log(`  ms from navigation to the first picture  ${ms(median(rows.picture))} ${ms(Math.min(...rows.picture))}`);
  console.log(`  ms from navigation to the first sound    ${ms(median(rows.sound))} ${ms(Math.min(...rows.sound))}`);
  console.log(`  MB sent before the first picture         ${mb(median(rows.before))} ${mb(Math.min(...rows.before))}`);
  console.log(`  MB sent in all                           ${mb(median(rows.all))} ${mb(Math.min(...rows.all))}`);
  console.log(`  CPU of the browser while playing, ${cpuSeconds} s: ${cpu.toFixed(1)} % of one core` +
              (playing ? '' : ' (the window had gone)'));
})();
