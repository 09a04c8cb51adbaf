// The page around the program: makes sure the browser can run it (or says in
// words what is missing), fetches the resources (each one gzipped, the first
// picture with the others behind it, each tried again when it fails), starts
// the program, shows its window as a canvas shaped by a clip path and scaled
// down to fit a small page (and, until the program's first frame, that frame
// as an earlier visit kept it), turns the page's keys into virtual-key codes, the
// wheel and touch drags over the window into wheel turns, a swipe and the
// touch buttons into keys, and plays the wave-out device through an
// AudioWorklet.
// `ornaPage` holds what layer.js calls on the browser thread; `ornaPage.marks`
// keeps the times (ms from navigation) a test or benchmark reads.
'use strict';

const ornaPage = (() => {
  const test = new URLSearchParams(location.search).has('test');
  const marks = {};
  const windows = new Map();  // window id -> canvas
  const page = {marks, test, exitCode: null, capture: [], capturedFrames: 0};

  // --- Resources -------------------------------------------------------------
  // ORNA_RESOURCES (written by the build into index.html): [type, id, file,
  // later], in the order the program first needs them. Those marked later (the
  // pictures after the first) follow once the window has been shown (or after two seconds, whatever
  // happens), one at a time, so that they never slow the ones before them.
  let runtimeReady = null, firstShown = null, running = false;
  const runtime = new Promise((resolve) => { runtimeReady = resolve; });
  const shown = new Promise((resolve) => { firstShown = resolve; });

  // A file that fails to arrive is asked for again, TRIES times in all, a
  // little later each time; then the page says which file it could not get.
  const TRIES = 3, RETRY_MS = 400;
  async function again(what, attempt) {
    for (let i = 1; ; i++) {
      try {
        return await attempt();
      } catch (e) {
        if (i === TRIES) {
          page.report('The viewer could not load ' + what + ' (' + e.message + '; tried ' + TRIES + ' times).\n' +
                      'Check the connection and reload the page. If you put the viewer on a host yourself, ' +
                      'check that every file of the build-web folder was uploaded.');
          throw e;
        }
        await new Promise((resolve) => setTimeout(resolve, RETRY_MS * i));
      }
    }
  }
  async function fetchOk(file) {
    const response = await fetch(file);
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response;
  }

  async function fetchBytes(file) {
    return again(file, async () => readGzip(await fetchOk(file)));
  }
  // Each file is gzipped, unless the host sent it with Content-Encoding:
  // gzip and the browser has unpacked it already: the first bytes tell.
  async function readGzip(response) {
    const reader = response.body.getReader();
    const head = await reader.read();
    const packed = !head.done && head.value[0] === 0x1f && head.value[1] === 0x8b;
    const body = new ReadableStream({
      start(controller) { if (!head.done) controller.enqueue(head.value); },
      async pull(controller) {
        const {done, value} = await reader.read();
        if (done) controller.close();
        else controller.enqueue(value);
      },
    });
    const stream = packed ? body.pipeThrough(new DecompressionStream('gzip')) : body;
    const chunks = [];
    let size = 0;
    for (const reader = stream.getReader(); ;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.length;
    }
    return {chunks, size};
  }

  async function deliver(type, id, file) {
    try {
      const {chunks, size} = await fetchBytes(file);
      marks['unpacked' + id] = performance.now();
      await runtime;
      const at = Module._malloc(size);
      let p = at;
      for (const chunk of chunks) {
        HEAPU8.set(chunk, p);
        p += chunk.length;
      }
      Module._web_resource_arrived(type, id, at, size);
      marks['arrived' + id] = performance.now();
    } catch (e) {
      // reported in the page by again()
    }
  }

  async function fetchResources() {
    const first = [], later = [];
    for (const [type, id, file, after] of ORNA_RESOURCES) (after ? later : first).push([type, id, file]);
    await Promise.all(first.map((r) => deliver(...r)));
    marks.resources = performance.now();
    await Promise.race([shown, new Promise((resolve) => setTimeout(resolve, 2000))]);
    marks.laterResources = performance.now();
    for (const r of later) await deliver(...r);
    await runtime;
    Module._web_resources_complete();
    marks.allResources = performance.now();
  }

  // --- Windows -----------------------------------------------------------------
  // Centred in the page the way the program centres it on a screen. A page
  // smaller than the window (a phone, a small browser window) gets the window
  // scaled down to fit, shape kept; it is never enlarged. Its place falls on
  // whole device pixels, and where a window pixel covers one device pixel or
  // more it is enlarged without smoothing, so that a whole device pixel ratio
  // shows each pixel as an exact square of device pixels.
  function place(canvas) {
    const root = document.documentElement;
    const controls = document.getElementById('orna-controls');
    const below = controls && !controls.hidden ? controls.offsetHeight : 0;
    const width = root.clientWidth, height = root.clientHeight - below;
    const scale = Math.min(1, width / canvas.width, height / canvas.height);
    const ratio = window.devicePixelRatio || 1;
    const snap = (v) => Math.floor(v * ratio) / ratio;
    canvas.scale = scale;
    canvas.style.transform = scale < 1 ? 'scale(' + scale + ')' : '';
    canvas.style.imageRendering = scale * ratio >= 1 ? 'pixelated' : 'auto';
    canvas.style.left = snap(scale < 1 ? (width - canvas.width * scale) / 2 : Math.floor((width - canvas.width) / 2)) + 'px';
    canvas.style.top = snap(scale < 1 ? (height - canvas.height * scale) / 2 : Math.floor((height - canvas.height) / 2)) + 'px';
  }
  const placeAll = () => {
    windows.forEach(place);
    if (keptCanvas) place(keptCanvas);
  };
  window.addEventListener('resize', placeAll);
  // A point of an event in the window's own pixels.
  function windowPoint(canvas, e) {
    const r = canvas.getBoundingClientRect();
    return {x: (e.clientX - r.left) / canvas.scale, y: (e.clientY - r.top) / canvas.scale};
  }

  page.createWindow = (id, x, y, width, height, title) => {
    const canvas = document.createElement('canvas');
    canvas.className = 'orna-window';
    canvas.width = width;
    canvas.height = height;
    place(canvas);
    canvas.style.visibility = 'hidden';
    canvas.setAttribute('aria-label', title);
    canvas.context = canvas.getContext('2d', {alpha: false});
    canvas.image = canvas.context.createImageData(width, height);
    listenForTurns(canvas);
    document.body.appendChild(canvas);
    windows.set(id, canvas);
    document.title = title;
    if (marks.window === undefined) marks.window = performance.now();
  };
  page.showWindow = (id, show) => {
    const canvas = windows.get(id);
    if (canvas) canvas.style.visibility = show ? 'visible' : 'hidden';
  };
  page.destroyWindow = (id) => {
    const canvas = windows.get(id);
    if (canvas) canvas.remove();
    windows.delete(id);
  };
  page.shapeWindow = (id, path) => {
    const canvas = windows.get(id);
    if (!canvas) return;
    canvas.shapePath = path;
    canvas.style.clipPath = path ? "path('" + path + "')" : '';
  };
  page.presentWindow = (id, rgba, width, height) => {
    const canvas = windows.get(id);
    if (!canvas) return;
    // ImageData cannot look at shared memory: the pixels are copied.
    canvas.image.data.set(rgba);
    canvas.context.putImageData(canvas.image, 0, 0);
    if (marks.firstPresent === undefined) {
      marks.firstPresent = performance.now();
      marks.main = Module._web_main_started();
      firstShown();
      replaceKeptFrame(canvas);
    }
  };
  page.setIcon = (rgba, width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const image = canvas.getContext('2d').createImageData(width, height);
    image.data.set(rgba);
    canvas.getContext('2d').putImageData(image, 0, 0);
    document.querySelector('link[rel=icon]').href = canvas.toDataURL('image/png');
  };
  // Said in the page, in words, over whatever else it shows: what went wrong
  // and what to do. The first report stays; later ones are added below it.
  page.report = (text) => {
    if (!running) {
      startFailed = true;  // the program will draw nothing: neither is its kept frame shown
      removeKeptFrame();
    }
    const say = () => {
      const box = document.getElementById('orna-message');
      box.textContent = box.hidden ? text : box.textContent + '\n\n' + text;
      box.hidden = false;
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', say);
    else say();
  };
  page.messageBox = (text, caption) => {
    console.error(caption + ': ' + text);
    page.report(caption + ': ' + text);
  };
  page.programEnded = (code) => {
    page.exitCode = code;
    marks.ended = performance.now();
  };

  // --- The first picture, kept from the last visit -------------------------------
  // The program's first frame is the same on every visit of one build (the
  // skin with the first picture at its top). The first visit hands it to the
  // service worker with the files (its pixels as they are, with the window's
  // clip path), and the worker keeps it in this build's cache beside them; a
  // later visit shows it as soon as it is read, in the place the window will
  // have, until the program presents its own first frame over it. Only the
  // worker of the build that drew it keeps it, and only while that worker
  // controls the page (serving it that build's files) is it shown; a build's
  // cache goes when the next one's worker takes over. So no other build's
  // picture is ever shown. index.html starts reading it (ORNA_KEPT_FRAME),
  // from the cache directly: the worker is busy handing over the page's
  // files then. With ?test the first present is compared with it, pixel for
  // pixel (page.keptFrame).
  let keptCanvas = null, firstFrame = null, startFailed = false;
  // The kept frame as read: {pixels, width, height, shape}, or null.
  async function readKeptFrame() {
    const response = typeof ORNA_KEPT_FRAME === 'object' && (await ORNA_KEPT_FRAME);
    if (!response) return null;
    const shape = response.headers.get('Orna-Shape') || '';
    const [width, height] = (response.headers.get('Orna-Size') || '').split('x').map(Number);
    const pixels = new Uint8ClampedArray(await response.arrayBuffer());
    if (!(width > 0 && height > 0) || pixels.length !== width * height * 4) return null;
    return {pixels, width, height, shape};
  }
  const keptRead = readKeptFrame().catch(() => null);
  async function showKeptFrame() {
    const kept = await keptRead;
    if (!kept || marks.firstPresent !== undefined || startFailed) return;
    const canvas = document.createElement('canvas');
    canvas.className = 'orna-window';
    canvas.width = kept.width;
    canvas.height = kept.height;
    canvas.style.zIndex = '1';  // over the program's window until its first present
    canvas.shapePath = kept.shape;
    canvas.style.clipPath = kept.shape ? "path('" + kept.shape + "')" : '';
    canvas.getContext('2d', {alpha: false}).putImageData(new ImageData(kept.pixels, kept.width, kept.height), 0, 0);
    place(canvas);
    document.body.appendChild(canvas);
    keptCanvas = canvas;
    marks.keptPicture = performance.now();
  }
  function removeKeptFrame() {
    if (keptCanvas) keptCanvas.remove();
    keptCanvas = null;
  }
  function replaceKeptFrame(canvas) {
    const keep = !keptCanvas && worker;
    const drawn = test || keep ? {pixels: new Uint8ClampedArray(canvas.image.data), shape: canvas.shapePath || ''} : null;
    if (test) {
      // What the person saw where it was shown, else what was read.
      const shown = keptCanvas && keptCanvas.getContext('2d').getImageData(0, 0, keptCanvas.width, keptCanvas.height).data;
      keptRead.then((kept) => {
        const pixels = shown || (kept && kept.pixels);
        page.keptFrame = !kept ? {kept: false} : {
          kept: true, shown: Boolean(shown), sameShape: kept.shape === drawn.shape,
          samePixels: pixels.length === drawn.pixels.length && pixels.every((v, i) => v === drawn.pixels[i]),
        };
      });
    }
    if (keep) {
      firstFrame = {pixels: drawn.pixels, size: canvas.width + 'x' + canvas.height, shape: drawn.shape};
    }
    removeKeptFrame();
  }

  // --- Keys --------------------------------------------------------------------
  const namedKeys = {
    Escape: 0x1B, Enter: 0x0D, NumpadEnter: 0x0D, Backspace: 0x08, Tab: 0x09, Space: 0x20,
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, PageUp: 0x21, PageDown: 0x22,
    Home: 0x24, End: 0x23, Insert: 0x2D, Delete: 0x2E, Pause: 0x13,
    ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
    Equal: 0xBB, Minus: 0xBD, Comma: 0xBC, Period: 0xBE, Semicolon: 0xBA, Slash: 0xBF,
    NumpadAdd: 0x6B, NumpadSubtract: 0x6D, NumpadMultiply: 0x6A, NumpadDivide: 0x6F, NumpadDecimal: 0x6E,
  };
  function virtualKey(e) {
    let m;
    if ((m = /^Key([A-Z])$/.exec(e.code))) return m[1].charCodeAt(0);
    if ((m = /^Digit([0-9])$/.exec(e.code))) return m[1].charCodeAt(0);
    if ((m = /^Numpad([0-9])$/.exec(e.code))) return 0x60 + Number(m[1]);
    if ((m = /^F([0-9]+)$/.exec(e.code)) && m[1] >= 1 && m[1] <= 12) return 0x70 + Number(m[1]) - 1;
    if (namedKeys[e.code]) return namedKeys[e.code];
    if (e.key === '+') return 0xBB;  // layouts with a key of its own
    if (e.key === '-') return 0xBD;
    return 0;
  }
  function onKey(e) {
    wakeAudio();
    if (e.ctrlKey || e.metaKey || e.altKey) return;  // the browser's own shortcuts
    const vk = virtualKey(e);
    if (!vk || !running) return;
    e.preventDefault();
    Module._web_key(vk, e.type === 'keydown' ? 1 : 0, e.repeat ? 1 : 0);
    if (vk === 0x4D && e.type === 'keydown' && !e.repeat) {
      paused = !paused;
      showPaused();
    }
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('pointerdown', wakeAudio);

  // --- The wheel, touch drags and swipes ----------------------------------------
  // Over a window the wheel, and a finger dragged up or down, become wheel
  // turns for the program (WHEEL_DELTA units a notch, positive away from the
  // person), at the point in the window where the gesture is (a touch drag:
  // where it began); the program decides what is under it. A finger swept
  // sideways over the window pages as Left and Right do. The page itself
  // never scrolls under the window, and a press on it drags nothing: the page
  // places the window.
  const WHEEL_DELTA = 120;
  const NOTCH_PIXELS = 100;  // a wheel notch as browsers report it in pixels (3 lines)
  const NOTCH_LINES = 3;
  const TOUCH_NOTCH_PIXELS = 18;  // the picture keeps up with the finger: a notch moves it 18 window pixels
  const TOUCH_SLOP = 10;   // page pixels a finger moves before the page decides between a drag and a swipe
  const SWIPE_PIXELS = 40;  // page pixels sideways that make a swipe
  const VK_LEFT = 0x25, VK_RIGHT = 0x27, VK_M = 0x4D;
  let turnRest = 0;  // the part of a unit not yet handed over

  function turn(x, y, units) {
    turnRest += units;
    const whole = Math.trunc(turnRest);
    turnRest -= whole;
    if (whole && running) Module._web_wheel(Math.floor(x), Math.floor(y), whole);
  }
  function press(vk) {
    if (!running) return;
    Module._web_key(vk, 1, 0);
    Module._web_key(vk, 0, 0);
  }
  function listenForTurns(canvas) {
    canvas.style.touchAction = 'none';
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const perNotch = e.deltaMode === WheelEvent.DOM_DELTA_LINE ? NOTCH_LINES
                     : e.deltaMode === WheelEvent.DOM_DELTA_PAGE ? 1 : NOTCH_PIXELS;
      const at = windowPoint(canvas, e);
      turn(at.x, at.y, -e.deltaY * WHEEL_DELTA / perNotch);
    }, {passive: false});
    // The finger on the window: its id, where it began (in the window and on
    // the page), its last height on the page, and what it does once it has
    // moved past the slop ('drag' or 'swipe').
    let touch = null;
    canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType !== 'touch' || touch) return;
      const at = windowPoint(canvas, e);
      touch = {id: e.pointerId, x: at.x, y: at.y, startX: e.clientX, startY: e.clientY, last: e.clientY, kind: null};
      canvas.setPointerCapture(e.pointerId);  // followed past the window's edge
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!touch || e.pointerId !== touch.id) return;
      const dx = e.clientX - touch.startX, dy = e.clientY - touch.startY;
      if (!touch.kind && Math.hypot(dx, dy) >= TOUCH_SLOP) touch.kind = Math.abs(dx) > Math.abs(dy) ? 'swipe' : 'drag';
      if (touch.kind !== 'drag') return;
      turn(touch.x, touch.y, (e.clientY - touch.last) / canvas.scale * WHEEL_DELTA / TOUCH_NOTCH_PIXELS);
      touch.last = e.clientY;
    });
    canvas.addEventListener('pointerup', (e) => {
      if (!touch || e.pointerId !== touch.id) return;
      const dx = e.clientX - touch.startX;
      if (touch.kind === 'swipe' && Math.abs(dx) >= SWIPE_PIXELS) press(dx < 0 ? VK_RIGHT : VK_LEFT);
      touch = null;
    });
    canvas.addEventListener('pointercancel', (e) => { if (touch && e.pointerId === touch.id) touch = null; });
  }

  // --- Touch buttons -------------------------------------------------------------
  // Where there is a touch screen, a row of buttons under the window pages,
  // changes the volume and pauses: each presses its key (data-key). The
  // pause button's word follows M, from the page or from the keyboard.
  let paused = false;
  function showPaused() {
    const button = document.getElementById('orna-pause');
    if (!button) return;
    button.textContent = paused ? 'Play' : 'Pause';
    button.setAttribute('aria-label', paused ? 'Play the music' : 'Pause the music');
  }
  document.addEventListener('DOMContentLoaded', () => {
    const controls = document.getElementById('orna-controls');
    controls.hidden = !(navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches);
    // A button acts as soon as it is touched (quick taps in a row are not
    // taken for a double tap), or when clicked from the keyboard.
    const act = (e) => {
      const button = e.target.closest('button[data-key]');
      if (!button || !running) return;
      wakeAudio();
      const vk = Number(button.dataset.key);
      press(vk);
      if (vk === VK_M) {
        paused = !paused;
        showPaused();
      }
    };
    controls.addEventListener('pointerdown', act);
    controls.addEventListener('click', (e) => { if (e.detail === 0) act(e); });
    placeAll();
  });

  // --- Sound -------------------------------------------------------------------
  // The context is made once the first picture is on the screen: making it
  // keeps this thread waiting on the browser a while (tens of milliseconds,
  // more on a busy machine), which before would fall between the program's
  // code compiled and its first picture. The program opens the device before
  // that: its ring is played from the start once the context and its worklet
  // are there, as when the browser holds sound until the person interacts,
  // where the first key or click starts it and a small hint says so.
  const RATE = 48000;
  let audio = null, worklet = null, noAudio = false, contextMade = null;
  const context = new Promise((resolve) => { contextMade = resolve; });
  // Firefox (153 ESR) asked for its output's latency while it opens or starts
  // its output now and then stops for good, the page and the whole browser
  // with it (the page's thread waits inside the browser's audio code on a
  // lock its audio thread waits on too; seen in about one page start in 30,
  // asking once the worklet sounded did not avoid it). There the position
  // counts the base latency only, and runs ahead of what is heard by the
  // output's own latency.
  const askLatency = !/\bFirefox\//.test(navigator.userAgent);
  function startAudio() {
    if (audio || noAudio) return;
    try {
      audio = new AudioContext({sampleRate: RATE, latencyHint: 'interactive'});
      worklet = again('audio.js', () => audio.audioWorklet.addModule('audio.js'));
      audio.onstatechange = showHint;
    } catch (e) {
      page.report('The viewer plays no music here: this browser cannot play it (' + e.message + ').');
      audio = null;
      noAudio = true;
    }
    contextMade();
    showHint();
  }
  // Once the first picture has been painted (or two seconds on, whatever
  // happens; a hidden page paints nothing).
  function startAudioAfterFirstPicture() {
    Promise.race([shown, new Promise((resolve) => setTimeout(resolve, 2000))]).then(() => {
      requestAnimationFrame(() => setTimeout(startAudio));
      setTimeout(startAudio, 250);
    });
  }
  const nodes = new Map();  // control block address -> node (or its promise)
  const latencies = new Map();  // control block address -> the timer that keeps its `unheard` word

  function showHint() {
    const hint = document.getElementById('orna-hint');
    if (hint) hint.hidden = !audio || audio.state === 'running' || nodes.size === 0;
  }
  function wakeAudio() {
    if (!audio) {
      if (running) startAudio();  // a key before the first picture
    } else if (audio.state !== 'running') {
      audio.resume();
    }
  }

  page.openAudio = (memory, control, channels, rate) => {
    if (noAudio || rate !== RATE) return false;
    if (marks.audio === undefined) marks.audio = performance.now();
    // What the browser holds after the worklet, in bytes, in the control
    // block's ninth word (waveout.cpp): the position is what has been heard.
    // Kept up to date, since the output's latency may change while it plays.
    const words = new Int32Array(memory, control, 9);
    const keepUnheard = () => Atomics.store(words, 8, !audio ? 0
      : Math.round(((askLatency ? audio.outputLatency || 0 : 0) + (audio.baseLatency || 0)) * rate) * 2 * channels);
    const made = context.then(() => {
      if (!audio) throw new Error('no sound');
      return worklet;
    }).then(() => {
      const node = new AudioWorkletNode(audio, 'orna-wave-out', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        processorOptions: {capture: test},
      });
      node.port.onmessage = (e) => {
        if (e.data.sounding && marks.firstSound === undefined) marks.firstSound = performance.now();
        if (e.data.capture) {
          page.capture.push(e.data.capture);
          page.capturedFrames += e.data.capture.length / 2;
        }
      };
      keepUnheard();
      node.port.postMessage({memory, control});
      node.connect(audio.destination);
      return node;
    });
    made.catch(() => {});  // no sound: said in the page already
    nodes.set(control, made);
    keepUnheard();
    latencies.set(control, setInterval(keepUnheard, 1000));
    showHint();
    return true;
  };
  page.closeAudio = (control) => {
    const made = nodes.get(control);
    nodes.delete(control);
    clearInterval(latencies.get(control));
    latencies.delete(control);
    if (made) made.then((node) => {
      node.port.postMessage({close: true});
      node.disconnect();
    }, () => {});
    showHint();
  };

  // --- Start -------------------------------------------------------------------
  // What the program needs of the browser: shared memory (which browsers give
  // only a cross-origin isolated page), WebAssembly threads and AudioWorklet.
  // A page served without the isolation headers registers our service worker
  // (sw.js), which adds them, and reloads once; where that cannot help, the
  // page says what is missing and what to do. The service worker also keeps
  // the files for the next visit and for offline use.
  const USE_ANOTHER = 'Open it in a current version of Firefox, Chrome, Edge or Safari.';
  function missing() {
    if (location.protocol === 'file:') {
      return 'The viewer cannot run from a file opened on this computer: browsers give a page opened that way ' +
             'neither the shared memory nor the worker it needs.\nServe the folder with a web server instead, ' +
             'for example "python3 -m http.server" run in the folder, then open http://localhost:8000/.';
    }
    if (typeof WebAssembly !== 'object') return 'This browser cannot run WebAssembly, which the viewer is made of. ' + USE_ANOTHER;
    if (!window.isSecureContext) {
      return 'The viewer needs a secure address: open it through https:// (or from localhost); ' +
             'over plain http:// the browser withholds the shared memory and the sound it needs.';
    }
    if (!window.AudioWorkletNode) return 'This browser has no AudioWorklet, which plays the viewer\'s music. ' + USE_ANOTHER;
    return null;
  }
  function missingAfterIsolation() {
    if (!crossOriginIsolated || typeof SharedArrayBuffer !== 'function') {
      return 'This browser gives the page no shared memory (SharedArrayBuffer), which the viewer\'s threads need. ' +
             'The host sends no cross-origin isolation headers and the page\'s service worker could not add them ' +
             '(service workers may be turned off, or the page is in a private window).\n' + USE_ANOTHER +
             ' If you run the host, send "Cross-Origin-Opener-Policy: same-origin" and ' +
             '"Cross-Origin-Embedder-Policy: require-corp" with every file (see _headers).';
    }
    try {
      new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
    } catch (e) {
      return 'This browser cannot run WebAssembly threads (shared WebAssembly memory), which the viewer needs. ' +
             USE_ANOTHER;
    }
    return null;
  }

  const RELOADED = 'orna-isolation-reload';
  const WORKER_WAIT_MS = 15000;  // a worker not ready by then is taken as not coming
  const worker = 'serviceWorker' in navigator && window.isSecureContext ? navigator.serviceWorker : null;
  async function isolate() {
    if (!worker || sessionStorage.getItem(RELOADED)) return false;
    try {
      await worker.register('sw.js');
      await Promise.race([worker.ready, new Promise((resolve, reject) =>
        setTimeout(() => reject(new Error('no worker')), WORKER_WAIT_MS))]);
    } catch (e) {
      return false;
    }
    sessionStorage.setItem(RELOADED, '1');
    marks.reloading = performance.now();
    location.reload();
    return true;
  }

  // Once everything has arrived: the worker keeps it all for the next visit.
  // The first frame goes with them, for the next visit to show at once.
  async function keepForLater() {
    if (!worker) return;
    try {
      const registration = await worker.register('sw.js');
      const active = registration.active || (await worker.ready).active;
      active.postMessage({keep: true, frame: firstFrame});
      firstFrame = null;
    } catch (e) {
      // no offline copy: the page works as before
    }
  }

  // The program's script and its threads' script are fetched at once. The
  // page runs the one as its own script, as soon as it is here; a thread
  // runs the other from a blob and loads the first from a blob too, from
  // memory, asking the host nothing.
  // The threads the program starts with (its main and the mixer) are made
  // first of all by index.html (ORNA_THREADS), before anything else: a thread
  // takes a while to start, and so they start while the page's script, the
  // program's script and its code are still arriving and being compiled.
  // Each waits for the threads' script, which it is sent from here. Those
  // index.html could not make are made here, from that script. The runtime
  // takes them as its pool (Module.threadPool, called when the program's
  // script runs) and makes any the page could not.
  const THREADS = 2;
  const scriptText = (file) => again(file, async () => (await fetchOk(file)).text());
  const scriptBlob = (text) => new Blob([text], {type: 'text/javascript'});
  function threadFailed(message) {
    if (!running) page.report('The viewer could not start: a thread of the program did not load (' + message + ').');
  }
  async function loadProgram() {
    const threads = typeof ORNA_THREADS === 'object' ? ORNA_THREADS.splice(0) : [];
    for (const thread of threads) {
      if (thread.failed) threadFailed(thread.failed);
      thread.addEventListener('error', (e) => threadFailed(e.message || 'orna-viewer.worker.js'));
    }
    Module.threadPool = (pool) => {
      pool.push(...threads.splice(0));
      return THREADS - pool.length;
    };
    const programArrived = scriptText('orna-viewer.js');
    const threadScript = scriptBlob(await scriptText('orna-viewer.worker.js'));
    for (const thread of threads) thread.postMessage({threadScript});
    const threadUrl = URL.createObjectURL(threadScript);
    try {
      while (threads.length < THREADS) {
        const thread = new Worker(threadUrl);
        thread.addEventListener('error', (e) => threadFailed(e.message || 'orna-viewer.worker.js'));
        threads.push(thread);
      }
    } catch (e) {
      // the runtime makes the rest
    }
    const program = await programArrived;
    marks.script = performance.now();
    Module.mainScriptUrlOrBlob = scriptBlob(program);
    Module.locateFile = (file, directory) => (file === 'orna-viewer.worker.js' ? threadUrl : directory + file);
    // Run in the page's global scope, as a script element would run it, but
    // at once: the page has the text already.
    try {
      (0, eval)(program);
      marks.evaluated = performance.now();
    } catch (e) {
      page.report('The viewer could not start: ' + e.message);
      throw e;
    }
  }

  function run() {
    marks.run = performance.now();
    sessionStorage.removeItem(RELOADED);
    showKeptFrame().catch(() => {});  // none shown: the program's own comes a little later
    // The program's code is fetched from here, at once, and compiled as it
    // arrives, while the program's script is still on its way.
    const code = again('orna-viewer.wasm', () => fetchOk('orna-viewer.wasm')).then((response) =>
      // A host that sends .wasm with another type gets the slower way.
      /^application\/wasm\b/.test(response.headers.get('Content-Type') || '')
        ? WebAssembly.compileStreaming(response)
        : response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
    window.Module = {
      instantiateWasm: (imports, receive) => {
        marks.instantiating = performance.now();
        code.then(async (module) => {
          const instance = await WebAssembly.instantiate(module, imports);
          marks.compiled = performance.now();
          receive(instance, module);
        }).catch((e) => page.report('The viewer could not start: ' + e.message));
        return {};
      },
      onRuntimeInitialized: () => {
        marks.runtime = performance.now();
        running = true;
        runtimeReady();
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    };
    // The resources are on their way already (index.html asks for them),
    // and are unpacked from now on, as they arrive: mostly while this thread
    // would only wait for the program's script, so that they are all here
    // when the program's threads have loaded and its main starts, and this
    // thread is then free to answer the calls the program makes of it on
    // the way to its first picture. (Unpacking the first picture, the skin
    // and the icon takes this thread about 15 ms.)
    loadProgram().catch(() => {});
    fetchResources().then(keepForLater);
    startAudioAfterFirstPicture();
  }

  (async () => {
    let problem = missing();
    if (!problem && !crossOriginIsolated && (await isolate())) return;
    problem = problem || missingAfterIsolation();
    if (problem) {
      if (typeof ORNA_THREADS === 'object') ORNA_THREADS.splice(0).forEach((thread) => thread.terminate());
      sessionStorage.removeItem(RELOADED);
      page.report(problem);
      return;
    }
    run();
  })();
  return page;
})();
