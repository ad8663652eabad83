// The detector with fixed settings: one instance-library detector in the
// module, fed blocks of Int16Array or Float32Array samples. And the checks
// of options that every detector shares, against the C option table.
import { CHUNK, checkPcm, disown, own } from './engine.js';

// Options the package had and no longer has, with what to do instead.
const REMOVED = {
  cues: 'the cues option was removed: the automatic settings decide alone ' +
    '(auto: false gives the fixed settings)',
};

export function refuseRemoved(options) {
  for (const k of Object.keys(REMOVED)) {
    if (options[k] !== undefined) throw new TypeError(`velmora-vad: ${REMOVED[k]}`);
  }
}

// value against [lo, hi]; text says the range in the message.
function range(name, value, lo, hi, integer, text) {
  const ok = typeof value === 'number' && Number.isFinite(value) && value >= lo && value <= hi &&
    (!integer || Number.isInteger(value));
  if (!ok) {
    throw new RangeError(`velmora-vad: ${name} ${value} is out of range ` +
      `(${integer ? 'an integer, ' : ''}${text})`);
  }
}

/** Checks value against the C option table's row for the package's option name. */
export function checkOption(engine, name, value) {
  const o = engine.option(name);
  range(name, value, o.min, o.max, o.integer, o.range);
}

export function checkBlockSamples(engine, value) {
  range('blockSamples', value, 1, engine.blockSamplesMax, true, `1 to ${engine.blockSamplesMax}`);
}

export function checkRate(engine, sampleRate) {
  if (!engine.rates.includes(sampleRate)) {
    throw new RangeError(`velmora-vad: sampleRate ${sampleRate} is not one of ` +
      `${engine.rates.join(', ')} Hz`);
  }
}

const SETTINGS = ['attenuation', 'threshold', 'hangover'];

// Validates the detector settings of options (those given).
export function checkSettings(engine, o) {
  for (const k of SETTINGS) if (o[k] !== undefined) checkOption(engine, k, o[k]);
}

// What frees a detector that was never closed (made here, out of the
// detector's scope, so that it does not keep the detector alive).
function release(x, ptr) { return () => x.velmora_vad_free(ptr); }

export class Vad {
  constructor(engine, sampleRate, settings) {
    checkRate(engine, sampleRate);
    checkSettings(engine, settings);
    const x = engine.x;
    const ptr = x.velmora_vad_new(sampleRate);
    if (!ptr) throw new Error('velmora-vad: the module has no memory left for a detector');
    if (settings.attenuation !== undefined) x.velmora_vad_set_attenuation(ptr, settings.attenuation);
    if (settings.threshold !== undefined) x.velmora_vad_set_threshold(ptr, settings.threshold);
    if (settings.hangover !== undefined) x.velmora_vad_set_hangover(ptr, settings.hangover);
    this.engine = engine;
    this.ptr = ptr;
    own(this, release(x, ptr));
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
    disown(this);
    if (this.ptr) this.engine.x.velmora_vad_free(this.ptr);
    this.ptr = 0;
  }
}
