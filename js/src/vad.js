// The detector: one instance-library detector in the module, fed blocks of
// Int16Array or Float32Array samples.
import { CHUNK, checkPcm } from './engine.js';

export function range(name, value, [lo, hi], integer, unit = '') {
  const ok = typeof value === 'number' && Number.isFinite(value) && value >= lo && value <= hi &&
    (!integer || Number.isInteger(value));
  if (!ok) {
    throw new RangeError(`velmora-vad: ${name} ${value} is out of range ` +
      `(${integer ? 'an integer ' : ''}${lo} to ${hi}${unit})`);
  }
}

export function checkRate(engine, sampleRate) {
  if (!engine.rates.includes(sampleRate)) {
    throw new RangeError(`velmora-vad: sampleRate ${sampleRate} is not one of ` +
      `${engine.rates.join(', ')} Hz`);
  }
}

// Validates the detector settings of options (those given) against the
// library's limits.
export function checkSettings(engine, o) {
  if (o.attenuation !== undefined) range('attenuation', o.attenuation, engine.limits.attenuation, true);
  if (o.threshold !== undefined) range('threshold', o.threshold, engine.limits.threshold, false);
  if (o.hangover !== undefined) range('hangover', o.hangover, engine.limits.hangover, true);
}

// Applies the settings given in o to the detector at ptr.
export function applySettings(engine, ptr, o) {
  const x = engine.x;
  if (o.attenuation !== undefined) x.velmora_vad_set_attenuation(ptr, o.attenuation);
  if (o.threshold !== undefined) x.velmora_vad_set_threshold(ptr, o.threshold);
  if (o.hangover !== undefined) x.velmora_vad_set_hangover(ptr, o.hangover);
}

export class Vad {
  constructor(engine, sampleRate, settings) {
    checkRate(engine, sampleRate);
    checkSettings(engine, settings);
    const ptr = engine.x.velmora_vad_new(sampleRate);
    if (!ptr) throw new Error('velmora-vad: the module has no memory left for a detector');
    applySettings(engine, ptr, settings);
    this.engine = engine;
    this.ptr = ptr;
    this.sampleRate = sampleRate;
  }

  #live() {
    if (!this.ptr) throw new Error('velmora-vad: the detector is closed');
    return this.ptr;
  }

  /** Samples per detector frame at this rate. */
  get frameSamples() { return this.engine.x.velmora_vad_frame_samples(this.#live()); }

  /** The settings in force. */
  get settings() {
    const x = this.engine.x, p = this.#live();
    return { attenuation: x.velmora_vad_attenuation(p), threshold: x.velmora_vad_threshold(p),
      hangover: x.velmora_vad_hangover(p) };
  }

  // One block of any length; the latest decision, 1 or 0.
  process(pcm) {
    const p = this.#live();
    checkPcm(pcm);
    const e = this.engine;
    // An empty block: the latest decision, as the library returns it.
    let d = pcm.length ? 0 : e.x.velmora_vad_process(p, 0, 0);
    for (let i = 0; i < pcm.length; i += CHUNK) {
      const n = Math.min(CHUNK, pcm.length - i);
      e.load(pcm, i, n);
      d = e.x.velmora_vad_process(p, e.pcm16, n);
    }
    return d;
  }

  reset() { this.engine.x.velmora_vad_reset(this.#live()); }

  close() {
    if (this.ptr) this.engine.x.velmora_vad_free(this.ptr);
    this.ptr = 0;
  }
}
