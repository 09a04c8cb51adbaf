// The page around the program: fetches the resources (each one gzipped, the
// first picture with the others behind it), starts the program, shows its
// window as a canvas shaped by a clip path, turns the page's keys into
// virtual-key codes and the wheel and touch drags over the window into wheel
// turns, and plays the wave-out device through an AudioWorklet.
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

  async function fetchBytes(file) {
    const response = await fetch(file);
    if (!response.ok) throw new Error(file + ': ' + response.status);
    const stream = response.body.pipeThrough(new DecompressionStream('gzip'));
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
      console.error('orna: ' + e.message);
    }
  }

  async function fetchResources() {
    const first = [], later = [];
    for (const [type, id, file, after] of ORNA_RESOURCES) (after ? later : first).push([type, id, file]);
    await Promise.all(first.map((r) => deliver(...r)));
    await Promise.race([shown, new Promise((resolve) => setTimeout(resolve, 2000))]);
    marks.laterResources = performance.now();
    for (const r of later) await deliver(...r);
    await runtime;
    Module._web_resources_complete();
    marks.allResources = performance.now();
  }

  // --- Windows -----------------------------------------------------------------
  // Centred in the page the way the program centres it on a screen.
  function place(canvas) {
    const root = document.documentElement;
    canvas.style.left = Math.floor((root.clientWidth - canvas.width) / 2) + 'px';
    canvas.style.top = Math.floor((root.clientHeight - canvas.height) / 2) + 'px';
  }
  window.addEventListener('resize', () => windows.forEach(place));

  page.createWindow = (id, x, y, width, height, title) => {
    const canvas = document.createElement('canvas');
    canvas.className = 'orna-window';
    canvas.width = width;
    canvas.height = height;
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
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
    if (canvas) canvas.style.clipPath = path ? "path('" + path + "')" : '';
  };
  page.presentWindow = (id, rgba, width, height) => {
    const canvas = windows.get(id);
    if (!canvas) return;
    // ImageData cannot look at shared memory: the pixels are copied.
    canvas.image.data.set(rgba);
    canvas.context.putImageData(canvas.image, 0, 0);
    if (marks.firstPresent === undefined) {
      marks.firstPresent = performance.now();
      firstShown();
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
  page.messageBox = (text, caption) => { console.error(caption + ': ' + text); };
  page.programEnded = (code) => {
    page.exitCode = code;
    marks.ended = performance.now();
  };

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
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('pointerdown', wakeAudio);

  // --- The wheel and touch drags ------------------------------------------------
  // Over a window the wheel, and a finger dragged up or down, become wheel
  // turns for the program (WHEEL_DELTA units a notch, positive away from the
  // person), at the point in the window where the gesture is (a touch drag:
  // where it began); the program decides what is under it. The page itself
  // never scrolls under the window, and a press on it drags nothing: the page
  // places the window.
  const WHEEL_DELTA = 120;
  const NOTCH_PIXELS = 100;  // a wheel notch as browsers report it in pixels (3 lines)
  const NOTCH_LINES = 3;
  const TOUCH_NOTCH_PIXELS = 18;  // the picture keeps up with the finger: a notch moves it 18 pixels
  let turnRest = 0;  // the part of a unit not yet handed over

  function turn(x, y, units) {
    turnRest += units;
    const whole = Math.trunc(turnRest);
    turnRest -= whole;
    if (whole && running) Module._web_wheel(Math.floor(x), Math.floor(y), whole);
  }
  function listenForTurns(canvas) {
    canvas.style.touchAction = 'none';
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const perNotch = e.deltaMode === WheelEvent.DOM_DELTA_LINE ? NOTCH_LINES
                     : e.deltaMode === WheelEvent.DOM_DELTA_PAGE ? 1 : NOTCH_PIXELS;
      turn(e.offsetX, e.offsetY, -e.deltaY * WHEEL_DELTA / perNotch);
    }, {passive: false});
    let touch = null;  // the finger dragging: its id, where it began in the window, its last height on the page
    canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType !== 'touch' || touch) return;
      touch = {id: e.pointerId, x: e.offsetX, y: e.offsetY, last: e.clientY};
      canvas.setPointerCapture(e.pointerId);  // followed past the window's edge
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!touch || e.pointerId !== touch.id) return;
      turn(touch.x, touch.y, (e.clientY - touch.last) * WHEEL_DELTA / TOUCH_NOTCH_PIXELS);
      touch.last = e.clientY;
    });
    const end = (e) => { if (touch && e.pointerId === touch.id) touch = null; };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
  }

  // --- Sound -------------------------------------------------------------------
  // The context starts at once; where the browser holds sound until the person
  // interacts, the first key or click starts it and a small hint says so.
  let audio = null, worklet = null;
  try {
    audio = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
    worklet = audio.audioWorklet.addModule('audio.js');
    audio.onstatechange = showHint;
  } catch (e) {
    console.error('orna: no sound: ' + e.message);
    audio = null;
  }
  const nodes = new Map();  // control block address -> node (or its promise)
  const latencies = new Map();  // control block address -> the timer that keeps its `unheard` word

  function showHint() {
    const hint = document.getElementById('orna-hint');
    if (hint) hint.hidden = !audio || audio.state === 'running' || nodes.size === 0;
  }
  function wakeAudio() {
    if (audio && audio.state !== 'running') audio.resume();
  }

  page.openAudio = (memory, control, channels, rate) => {
    if (!audio || rate !== audio.sampleRate) return false;
    if (marks.audio === undefined) marks.audio = performance.now();
    const made = worklet.then(() => {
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
      node.port.postMessage({memory, control});
      node.connect(audio.destination);
      return node;
    });
    nodes.set(control, made);
    // What the browser holds after the worklet, in bytes, in the control
    // block's ninth word (waveout.cpp): the position is what has been heard.
    // Kept up to date, since the output's latency may change while it plays.
    const words = new Int32Array(memory, control, 9);
    const keepUnheard = () => Atomics.store(words, 8,
      Math.round(((audio.outputLatency || 0) + (audio.baseLatency || 0)) * rate) * 2 * channels);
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
    });
    showHint();
  };

  // --- Start -------------------------------------------------------------------
  // The program's code is fetched from here, at once, and compiled as it arrives.
  const wasm = fetch('orna-viewer.wasm');
  window.Module = {
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiateStreaming(wasm, imports).then((r) => receive(r.instance, r.module),
        (e) => console.error('orna: ' + e.message));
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
  fetchResources();
  return page;
})();
