// The wave-out device's AudioWorklet: plays a header of 16-bit samples
// straight out of the program's memory, as the control block written by
// waveout.cpp says, and publishes the bytes it has played. In the page's test
// mode it also sends every frame it plays from the header to the page (the
// first two minutes of them).

// Word offsets in the control block (struct WaveControl in waveout.cpp).
const STATE = 0, GENERATION = 1, DATA = 2, LENGTH = 3, LOOPING = 4, CHANNELS = 5, PLAYED = 6, BUSY = 7;
const CAPTURE_FRAMES = 4096;           // frames per capture message
const CAPTURE_LIMIT = 120 * 48000;     // frames captured at most (two minutes)

class OrnaWaveOut extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.control = null;  // Int32Array over the control block
    this.samples = null;  // Int16Array over the whole memory
    this.generation = -1;
    this.offset = 0;      // next byte of the header to play
    this.closed = false;
    this.capture = options.processorOptions && options.processorOptions.capture ? new Int16Array(CAPTURE_FRAMES * 2) : null;
    this.captured = 0;    // frames in this.capture
    this.sent = 0;        // frames sent to the page
    this.sounding = false;
    this.port.onmessage = (e) => {
      if (e.data.memory) {
        this.control = new Int32Array(e.data.memory, e.data.control, 8);
        this.samples = new Int16Array(e.data.memory);
      } else if (e.data.close) {
        this.flushCapture();
        this.closed = true;
      }
    };
  }

  flushCapture() {
    if (!this.capture || this.captured === 0) return;
    this.port.postMessage({capture: this.capture.slice(0, this.captured * 2)});
    this.sent += this.captured;
    this.captured = 0;
    if (this.sent >= CAPTURE_LIMIT) this.capture = null;
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    const frames = left.length;
    const c = this.control;
    if (this.closed || !c) return !this.closed;
    Atomics.add(c, BUSY, 1);  // odd: reading the header
    let done = 0;
    if (Atomics.load(c, STATE) === 1) {
      const generation = Atomics.load(c, GENERATION);
      if (generation !== this.generation) {
        this.generation = generation;
        this.offset = 0;
      }
      const data = Atomics.load(c, DATA), length = Atomics.load(c, LENGTH);
      const channels = Atomics.load(c, CHANNELS), frameBytes = 2 * channels;
      const s = this.samples;
      while (done < frames) {
        const n = Math.min(frames - done, (length - this.offset) / frameBytes);
        let at = (data + this.offset) >> 1;
        for (let i = 0; i < n; i++, at += channels) {
          left[done + i] = s[at] / 32768;
          right[done + i] = s[at + channels - 1] / 32768;
          if (this.capture) this.keep(s[at], s[at + channels - 1]);
        }
        done += n;
        this.offset += n * frameBytes;
        if (this.offset === length) {
          this.offset = 0;
          if (Atomics.load(c, LOOPING) !== 1) {
            Atomics.store(c, STATE, 0);
            break;
          }
        }
      }
      Atomics.add(c, PLAYED, done * frameBytes);
    }
    Atomics.add(c, BUSY, 1);
    for (let i = done; i < frames; i++) left[i] = right[i] = 0;
    if (!this.sounding && done > 0) {
      for (let i = 0; i < done; i++) {
        if (left[i] !== 0 || right[i] !== 0) {
          this.sounding = true;
          this.port.postMessage({sounding: true});
          break;
        }
      }
    }
    return true;
  }

  keep(l, r) {
    this.capture[this.captured * 2] = l;
    this.capture[this.captured * 2 + 1] = r;
    if (++this.captured === CAPTURE_FRAMES) this.flushCapture();
  }
}

registerProcessor('orna-wave-out', OrnaWaveOut);
