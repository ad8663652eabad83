// A decider of the library's decisions layer (automatic settings, block
// decisions, segments) in the module, with its events read back from the
// glue's buffer after each call.
import { CHUNK, checkPcm, disown, own } from './engine.js';
import { checkBlockSamples, checkOption, checkRate, checkSettings, refuseRemoved } from './vad.js';

const MAX_EVENTS = 64;
// Doubles per frame record (js/wasm/decider_events.cpp).
const FRAME_FIELDS = 6;
// The segment rules, each the C table's default where not given.
export const SEGMENT_RULES = ['minSpeechMs', 'minSilenceMs', 'padMs'];

/** Whether options ask for the automatic settings: the C table's default when not given. */
export function wantsAuto(engine, o) {
  return o.auto ?? engine.option('auto').defaultValue === 1;
}

// A mode (aggressiveness) is a margin over the automatic choice.
export function checkMode(engine, o, auto) {
  if (o.mode === undefined) return;
  checkOption(engine, 'mode', o.mode);
  if (!auto) throw new RangeError('velmora-vad: mode needs the automatic settings (not auto: false)');
}

// What frees a decider that was never closed, with its buffers (made out of
// the decider's scope, so that it does not keep the decider alive).
function release(x, ptr, events, levels) {
  return () => {
    x.velmora_vad_decider_free(ptr);
    x.free(events);
    x.free(levels);
  };
}

export class Decider {
  // o: sampleRate, auto, mode, attenuation, threshold, hangover, minSpeechMs,
  // minSilenceMs, padMs, maxSpeechMs, noWarmup, blockSamples; frames: record
  // frames.
  constructor(engine, o, frames = false) {
    refuseRemoved(o);
    checkRate(engine, o.sampleRate);
    checkSettings(engine, o);
    const auto = wantsAuto(engine, o);
    for (const k of [...SEGMENT_RULES, 'maxSpeechMs']) if (o[k] !== undefined) checkOption(engine, k, o[k]);
    checkMode(engine, o, auto);
    if (o.blockSamples !== undefined) checkBlockSamples(engine, o.blockSamples);
    const x = engine.x;
    const p = x.velmora_vad_decider_new(o.sampleRate);
    if (!p) throw new Error('velmora-vad: the module has no memory left for a decider');
    this.engine = engine;
    this.ptr = p;
    this.events = x.velmora_wasm_decider_events(p, frames ? 1 : 0);
    // The measured levels (5 doubles) and the settled call's in-progress start.
    this.levels = x.malloc(6 * 8);
    if (!this.events || !this.levels) {
      this.close();
      throw new Error('velmora-vad: the module has no memory left for a decider');
    }
    own(this, release(x, p, this.events, this.levels));
    this.sampleRate = o.sampleRate;
    this.segments = [];  // [start, end or -1] in samples, since the last take()
    this.frames = [];
    const check = (rc, what) => this.#check(rc, what);
    try {
      if (o.blockSamples !== undefined) check(x.velmora_vad_decider_set_block_samples(p, o.blockSamples), 'blockSamples');
      const rules = SEGMENT_RULES.map((k) => o[k] ?? engine.option(k).defaultValue);
      check(x.velmora_vad_decider_set_segment_rules(p, ...rules), 'segment rules');
      if (o.maxSpeechMs !== undefined) check(x.velmora_vad_decider_set_max_speech(p, o.maxSpeechMs), 'maxSpeechMs');
      if (o.noWarmup !== undefined) check(x.velmora_vad_decider_set_warmup_removal(p, o.noWarmup ? 1 : 0), 'noWarmup');
      if (o.attenuation !== undefined) check(x.velmora_vad_decider_set_attenuation(p, o.attenuation), 'attenuation');
      if (o.threshold !== undefined) check(x.velmora_vad_decider_set_threshold(p, o.threshold), 'threshold');
      if (o.hangover !== undefined) check(x.velmora_vad_decider_set_hangover(p, o.hangover), 'hangover');
      if (auto) check(x.velmora_vad_decider_set_auto(p, 1), 'auto');
      if (o.mode !== undefined) check(x.velmora_vad_decider_set_mode(p, o.mode), 'mode');
    } catch (e) {
      this.close();
      throw e;
    }
    // Samples per call: few enough blocks that their events fit the glue's
    // buffer (a segment gives two events and takes at least one block).
    this.chunk = Math.min(CHUNK, x.velmora_vad_decider_block_samples(p) * (MAX_EVENTS / 2 - 1));
  }

  #check(rc, what) {
    if (rc < 0) throw new Error(`velmora-vad: ${what}: ${this.engine.strerror(rc)}`);
    return rc;
  }

  #live() {
    if (!this.ptr) throw new Error('velmora-vad: the detector is closed');
    return this.ptr;
  }

  // Moves the events the last call recorded into segments and frames.
  #collect() {
    const e = this.engine, b = new Float64Array(e.memory.buffer, this.events, 3);
    const nseg = b[0], nframe = b[1];
    if (nseg) {
      const s = new Float64Array(e.memory.buffer, this.events + 3 * 8, 2 * nseg);
      for (let i = 0; i < nseg; i++) this.segments.push([s[2 * i], s[2 * i + 1]]);
    }
    if (nframe) {
      const f = new Float64Array(e.memory.buffer, this.events + (3 + 2 * MAX_EVENTS) * 8,
        FRAME_FIELDS * nframe);
      for (let i = 0; i < nframe; i++) {
        const r = f.subarray(FRAME_FIELDS * i, FRAME_FIELDS * i + FRAME_FIELDS);
        this.frames.push({ endSample: r[0], levelDb: r[1], scoreDb: r[2], thresholdDb: r[3],
          decision: r[4], probability: r[5] < 0 ? null : r[5] });
      }
    }
    b[0] = 0;
    b[1] = 0;
    if (b[2]) throw new Error('velmora-vad: segment events lost (the event buffer overflowed)');
  }

  #feed(pcm, fn) {
    const p = this.#live();
    checkPcm(pcm);
    const e = this.engine;
    let d = pcm.length ? 0 : this.#check(fn(p, 0, 0), 'process');
    for (let i = 0; i < pcm.length; i += this.chunk) {
      const n = Math.min(this.chunk, pcm.length - i);
      e.load(pcm, i, n);
      d = this.#check(fn(p, e.pcm16, n), 'process');
      this.#collect();
    }
    return d;
  }

  measure(pcm) { return this.#feed(pcm, this.engine.x.velmora_vad_decider_measure); }
  process(pcm) { return this.#feed(pcm, this.engine.x.velmora_vad_decider_process); }

  // Ends the stream; its length in samples.
  finish() {
    const n = this.#check(Number(this.engine.x.velmora_vad_decider_finish(this.#live())), 'finish');
    this.#collect();
    return n;
  }

  reset() {
    this.#check(this.engine.x.velmora_vad_decider_reset(this.#live()), 'reset');
    this.segments = [];
    this.frames = [];
  }

  get settings() { return this.auto; }

  /** Samples per detector frame at this rate. */
  get frameSamples() {
    const x = this.engine.x;
    return x.velmora_vad_frame_samples(x.velmora_vad_decider_detector(this.#live()));
  }

  /**
   * Up to where the output is final, in samples: [settled, start], start being
   * that of the segment whose start was reported and whose end was not, or -1.
   * No later segment starts before settled.
   */
  settled() {
    const x = this.engine.x, slot = this.levels + 5 * 8;
    const settled = Number(x.velmora_vad_decider_settled(this.#live(), slot));
    return [settled, Number(new BigInt64Array(this.engine.memory.buffer, slot, 1)[0])];
  }

  /** The settings in force (chosen or explicit) and what the automatic settings measured. */
  get auto() {
    const x = this.engine.x, p = this.#live();
    const vad = x.velmora_vad_decider_detector(p);
    this.#check(x.velmora_wasm_auto_levels(p, this.levels), 'auto levels');
    const l = new Float64Array(this.engine.memory.buffer, this.levels, 5);
    return { attenuation: x.velmora_vad_attenuation(vad), threshold: x.velmora_vad_threshold(vad),
      hangover: x.velmora_vad_hangover(vad), frames: l[0], noiseDb: l[1], speechDb: l[2],
      separated: l[3] === 1, choices: l[4] };
  }

  close() {
    disown(this);
    const x = this.engine.x;
    if (this.ptr) x.velmora_vad_decider_free(this.ptr);
    if (this.events) x.free(this.events);
    if (this.levels) x.free(this.levels);
    this.ptr = this.events = this.levels = 0;
  }
}

// The segments of a whole signal as [{ start, end }] in seconds: with the
// automatic settings, measured over all of it first, as the tool does for a
// file.
export function speechTimestampsWith(engine, pcm, options) {
  checkPcm(pcm);
  const d = new Decider(engine, { sampleRate: 16000, ...options });
  try {
    if (wantsAuto(engine, options)) d.measure(pcm);
    d.process(pcm);
    d.finish();
    const rate = d.sampleRate;
    return d.segments.filter(([, end]) => end >= 0).map(([start, end]) =>
      ({ start: start / rate, end: end / rate }));
  } finally {
    d.close();
  }
}
