// The AudioWorklet processor of MicVAD: a decider of the library's
// decisions layer fed the microphone at the context's rate, 128 samples at
// a time, posting frame records, segment starts and each segment's audio
// (padding included) to the main thread.
//
// When the context's rate is one of the detector's, the detector runs at
// it and no sample is changed. Otherwise the input is resampled (linear
// interpolation) to the nearest supported rate for the detector only; the
// audio delivered stays at the context's rate.
import { Decider } from './decider.js';
import { engineFromModule } from './engine.js';

// Audio kept before a segment's start event, in seconds: more than the
// delay of a start (min speech, min silence and padding, within limits).
const HISTORY_S = 12;

function nearest(rates, rate) {
  return rates.reduce((a, r) => (Math.abs(r - rate) < Math.abs(a - rate) ? r : a), rates[0]);
}

class VelmoraVadProcessor extends AudioWorkletProcessor {
  constructor({ processorOptions: o }) {
    super();
    const engine = engineFromModule(o.module);
    const rate = sampleRate;
    this.detectorRate = engine.rates.includes(rate) ? rate : nearest(engine.rates, rate);
    this.step = rate / this.detectorRate;  // input samples per detector sample
    this.decider = new Decider(engine, { ...o.options, sampleRate: this.detectorRate }, true);
    this.history = new Float32Array(Math.ceil(HISTORY_S * rate));
    this.written = 0;      // input samples seen in this stream
    this.resampled = new Float32Array(0);
    this.phase = 0;        // resampler: position of the next output sample
    this.last = 0;         // and the input sample before this quantum
    this.utterance = null; // { start, chunks } while a segment is open
    this.running = false;  // until MicVAD.start()
    this.port.onmessage = ({ data }) => this.command(data);
    this.port.postMessage({ type: 'ready', detectorRate: this.detectorRate,
      settings: this.decider.settings });
  }

  command(c) {
    if (c === 'pause') this.running = false;
    if (c === 'start' && !this.running) {
      this.decider.reset();
      this.written = 0;
      this.utterance = null;
      this.running = true;
    }
    if (c === 'destroy') {
      this.running = false;
      this.decider.close();
      this.decider = null;
    }
  }

  // Detector samples of x at the detector's rate.
  toDetector(x) {
    if (this.step === 1) return x;
    const n = Math.max(0, Math.ceil((x.length - this.phase) / this.step));
    if (this.resampled.length < n) this.resampled = new Float32Array(n + 8);
    let p = this.phase;
    for (let i = 0; i < n; i++, p += this.step) {
      const k = Math.floor(p), f = p - k;
      const a = k === 0 ? this.last : x[k - 1], b = x[k];
      this.resampled[i] = a + (b - a) * f;
    }
    this.phase = p - x.length;
    this.last = x[x.length - 1];
    return this.resampled.subarray(0, n);
  }

  keep(x) {
    const h = this.history, at = this.written % h.length;
    const first = Math.min(x.length, h.length - at);
    h.set(x.subarray(0, first), at);
    h.set(x.subarray(first), 0);
    this.written += x.length;
  }

  // Input samples [from, to) still in the history, as a new array.
  recent(from, to) {
    const h = this.history, out = new Float32Array(Math.max(0, to - from));
    for (let i = Math.max(from, this.written - h.length), j = i - from; i < to; i++, j++) {
      out[j] = h[i % h.length];
    }
    return out;
  }

  process(inputs) {
    const x = inputs[0] && inputs[0][0];
    if (!this.running || !x || !this.decider) return this.decider !== null;
    this.keep(x);
    if (this.utterance) this.utterance.chunks.push(x.slice());
    const d = this.decider;
    d.process(this.toDetector(x));
    if (d.frames.length) {
      this.port.postMessage({ type: 'frames', frames: d.frames, settings: d.settings });
      d.frames = [];
    }
    for (const [s, e] of d.segments) this.segment(Math.round(s * this.step), e < 0 ? -1 : Math.round(e * this.step));
    d.segments = [];
    return true;
  }

  segment(start, end) {
    if (end < 0) {
      this.utterance = { start, chunks: [this.recent(start, this.written)] };
      this.port.postMessage({ type: 'start', start });
      return;
    }
    const u = this.utterance ?? { start, chunks: [this.recent(start, this.written)] };
    this.utterance = null;
    const audio = new Float32Array(end - start);
    let at = 0;
    for (const c of u.chunks) {
      const n = Math.min(c.length, audio.length - at);
      audio.set(c.subarray(0, n), at);
      at += n;
      if (at === audio.length) break;
    }
    this.port.postMessage({ type: 'end', start, end, audio }, [audio.buffer]);
  }
}

registerProcessor('velmora-vad', VelmoraVadProcessor);
