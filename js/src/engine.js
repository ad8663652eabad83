// The WebAssembly module: instantiation from bytes or a compiled module, and
// the buffers the JavaScript side shares with it. Used by the detector, the
// segment functions and the AudioWorklet alike.

// Samples handed to the module per call: blocks of any length go through
// one fixed buffer, so memory stays bounded whatever the caller passes.
export const CHUNK = 4096;

// Detectors dropped without close(): once one is collected, its memory in
// the module is released by the function it registered (which must not
// hold the detector itself).
const dropped = new FinalizationRegistry((release) => release());

/** Registers release() to run when owner is collected without close(). */
export function own(owner, release) { dropped.register(owner, release, owner); }
/** For close(): owner's memory is released now, not when it is collected. */
export function disown(owner) { dropped.unregister(owner); }

// The package's option names and the C option table's rows they translate
// to: ranges, defaults and units come from the table, by name.
export const OPTION_ROWS = {
  auto: 'auto', mode: 'mode', attenuation: 'attenuation_db', threshold: 'threshold_db',
  hangover: 'hangover_frames', minSpeechMs: 'min_speech_ms', minSilenceMs: 'min_silence_ms',
  padMs: 'pad_ms', maxSpeechMs: 'max_speech_ms',
};

// A NUL-terminated string in the module's memory (ASCII: names, units,
// messages). TextDecoder is not in every worklet scope.
function cString(memory, at) {
  const b = new Uint8Array(memory.buffer, at);
  let s = '';
  for (let i = 0; b[i] !== 0; i++) s += String.fromCharCode(b[i]);
  return s;
}

export class Engine {
  /** @param {WebAssembly.Instance} instance */
  constructor(instance) {
    const x = instance.exports;
    if (typeof x._initialize === 'function') x._initialize();
    this.x = x;
    this.memory = x.memory;
    this.pcm16 = x.malloc(CHUNK * 2);
    this.pcmf = x.malloc(CHUNK * 4);
    if (!this.pcm16 || !this.pcmf) throw new Error('velmora-vad: the module has no memory left');
    this.rates = [];
    for (let i = 0, r; (r = x.velmora_vad_supported_rate(i)) !== 0; i++) this.rates.push(r);
    this.options = readOptions(x, this.memory);
    this.blockSamplesMax = x.velmora_wasm_block_max_samples();
  }

  /** The C table's row for one of the package's option names (OPTION_ROWS). */
  option(name) { return this.options.get(OPTION_ROWS[name]); }

  /** The library's text for an error code. */
  strerror(code) { return cString(this.memory, this.x.velmora_vad_strerror(code)); }

  // Views of the two buffers, made again when the memory has grown: its
  // buffer is then a new one, the old one detached, and views of it empty
  // (a cheaper test than reading memory.buffer on every call). Every other
  // view of the memory is made just before it is used.
  #views() {
    if (!this.in16 || this.in16.length === 0) {
      const buffer = this.memory.buffer;
      this.in16 = new Int16Array(buffer, this.pcm16, CHUNK);
      this.inf = new Float32Array(buffer, this.pcmf, CHUNK);
    }
  }

  // Copies samples [from, from + n) of pcm (Int16Array or Float32Array)
  // into the 16-bit buffer, floats by the tool's rule (in the module).
  load(pcm, from, n) {
    this.#views();
    const part = from === 0 && n === pcm.length ? pcm : pcm.subarray(from, from + n);
    if (pcm instanceof Int16Array) {
      this.in16.set(part);
    } else {
      this.inf.set(part);
      this.x.velmora_wasm_pcm16_from_float(this.pcmf, this.pcm16, n);
    }
  }
}

// The C option table: name -> { min, max, defaultValue, integer, unit, range },
// range being the library's own text of it ("0 to 3600000 ms").
function readOptions(x, memory) {
  const out = new Map();
  const numbers = x.malloc(4 * 8), text = x.malloc(64);
  try {
    for (let i = 0, name; (name = x.velmora_wasm_option(i, numbers, text, 64)) !== 0; i++) {
      const [min, max, defaultValue, integer] = new Float64Array(memory.buffer, numbers, 4);
      out.set(cString(memory, name), { min, max, defaultValue, integer: integer === 1,
        unit: cString(memory, x.velmora_wasm_option_unit(i)), range: cString(memory, text) });
    }
  } finally {
    x.free(numbers);
    x.free(text);
  }
  return out;
}

/** @param {WebAssembly.Module} module */
export function engineFromModule(module) {
  return new Engine(new WebAssembly.Instance(module, {}));
}

// A compiled module from what a caller may give: a compiled module, bytes
// (ArrayBuffer or a typed array) or, through fetchBytes, a URL.
export async function compileModule(source, fetchBytes) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return WebAssembly.compile(source);
  }
  return WebAssembly.compile(await fetchBytes(source));
}

export function checkPcm(pcm) {
  if (!(pcm instanceof Int16Array) && !(pcm instanceof Float32Array)) {
    throw new TypeError('velmora-vad: samples must be an Int16Array or a Float32Array');
  }
}
