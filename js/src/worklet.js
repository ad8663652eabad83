// The AudioWorklet processor of MicVAD: a decider of the library's
// decisions layer fed the microphone at the context's rate, 128 samples at
// a time, posting frame records, segment starts, each segment's audio
// (padding included) and the voice too short to keep to the main thread.
//
// When the context's rate is one of the detector's, the detector runs at
// it and no sample is changed. Otherwise the input is resampled (linear
// interpolation) to the nearest supported rate for the detector only; the
// audio delivered stays at the context's rate.
//
// The audio kept is what a segment may still take: from where the
// decider's output is not final yet (velmora_vad_decider_settled), so its
// length follows the segment rules in force (about min speech, min silence
// and the padding), plus the open segment's audio until its end.
import { Decider } from './decider.js';
import { engineFromModule } from './engine.js';
import { Message } from './messages.js';

function nearest(rates, rate) {
  return rates.reduce((a, r) => (Math.abs(r - rate) < Math.abs(a - rate) ? r : a), rates[0]);
}

// Input samples from position `start` on, in one buffer that grows by
// doubling and drops its front lazily (amortised constant time a sample).
class History {
  constructor() {
    this.buf = new Float32Array(1 << 14);
    this.at = 0;      // where position start is in buf
    this.start = 0;
    this.length = 0;
  }

  push(x) {
    if (this.at + this.length + x.length > this.buf.length) {
      const need = this.length + x.length;
      if (need * 2 <= this.buf.length) {
        this.buf.copyWithin(0, this.at, this.at + this.length);
      } else {
        const buf = new Float32Array(2 * need);
        buf.set(this.buf.subarray(this.at, this.at + this.length));
        this.buf = buf;
      }
      this.at = 0;
    }
    this.buf.set(x, this.at + this.length);
    this.length += x.length;
  }

  dropBefore(pos) {
    const n = Math.max(0, Math.min(this.length, pos - this.start));
    this.at += n;
    this.start += n;
    this.length -= n;
  }

  // Samples [from, to), as a new array.
  slice(from, to) {
    const a = Math.max(from, this.start), b = Math.min(to, this.start + this.length);
    const out = new Float32Array(Math.max(0, to - from));
    if (b > a) out.set(this.buf.subarray(this.at + a - this.start, this.at + b - this.start), a - from);
    return out;
  }
}

class VelmoraVadProcessor extends AudioWorkletProcessor {
  constructor({ processorOptions: o }) {
    super();
    const engine = engineFromModule(o.module);
    const rate = sampleRate;
    this.detectorRate = engine.rates.includes(rate) ? rate : nearest(engine.rates, rate);
    this.step = rate / this.detectorRate;  // input samples per detector sample
    this.decider = new Decider(engine, { ...o.options, sampleRate: this.detectorRate }, true);
    this.history = new History();
    this.written = 0;      // input samples seen in this stream
    this.resampled = new Float32Array(0);
    this.phase = 0;        // resampler: position of the next output sample
    this.last = 0;         // and the input sample before this quantum
    this.open = -1;        // start of the segment whose end is awaited, or -1
    this.voice = null;     // [first, last] input positions of voice in no segment yet
    this.running = false;  // until MicVAD.start()
    this.port.onmessage = ({ data }) => this.command(data);
    this.port.postMessage({ type: Message.READY, detectorRate: this.detectorRate,
      frameSamples: this.decider.frameSamples, settings: this.decider.settings });
  }

  command(c) {
    if (c === Message.PAUSE) this.running = false;
    if (c === Message.START && !this.running) {
      this.decider.reset();
      this.history = new History();
      this.written = 0;
      this.open = -1;
      this.voice = null;
      this.running = true;
    }
    if (c === Message.DESTROY) {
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

  process(inputs) {
    const x = inputs[0] && inputs[0][0];
    if (!this.running || !x || !this.decider) return this.decider !== null;
    this.history.push(x);
    this.written += x.length;
    const d = this.decider;
    const voice = d.process(this.toDetector(x));
    if (d.frames.length) {
      this.port.postMessage({ type: Message.FRAMES, frames: d.frames, settings: d.settings });
      d.frames = [];
    }
    const at = (s) => Math.round(s * this.step);
    for (const [s, e] of d.segments) this.segment(at(s), e < 0 ? -1 : at(e));
    d.segments = [];
    if (voice === 1 && this.open < 0) {
      if (this.voice) this.voice[1] = this.written;
      else this.voice = [this.written - x.length, this.written];
    }
    const [settled, start] = d.settled();
    // Voice the output has settled past without a segment: dropped.
    if (this.voice && at(settled) >= this.voice[1]) {
      this.port.postMessage({ type: Message.MISFIRE, start: this.voice[0], end: this.voice[1] });
      this.voice = null;
    }
    this.history.dropBefore(Math.floor((start >= 0 ? Math.min(start, settled) : settled) * this.step) - 1);
    return true;
  }

  segment(start, end) {
    this.voice = null;
    if (end < 0) {
      this.open = start;
      this.port.postMessage({ type: Message.SPEECH_START, start });
      return;
    }
    this.open = -1;
    const audio = this.history.slice(start, end);
    this.port.postMessage({ type: Message.SPEECH_END, start, end, audio }, [audio.buffer]);
  }
}

registerProcessor('velmora-vad', VelmoraVadProcessor);
