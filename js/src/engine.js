// The WebAssembly module: instantiation from bytes or a compiled module, and
// the buffers the JavaScript side shares with it. Used by the detector, the
// segment functions and the AudioWorklet alike.

// Samples handed to the module per call: blocks of any length go through
// one fixed buffer, so memory stays bounded whatever the caller passes.
export const CHUNK = 4096;

const LIMIT_NAMES = ['attenuation', 'threshold', 'hangover', 'blockSamples', 'segmentRule'];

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
    this.limits = {};
    LIMIT_NAMES.forEach((name, i) => {
      this.limits[name] = [x.velmora_wasm_limit(2 * i), x.velmora_wasm_limit(2 * i + 1)];
    });
  }

  // Views of the two buffers, made again only if the memory was replaced
  // (it does not grow in this build, but a view of a detached buffer would
  // fail silently).
  #views() {
    if (this.viewsOf !== this.memory.buffer) {
      this.viewsOf = this.memory.buffer;
      this.in16 = new Int16Array(this.viewsOf, this.pcm16, CHUNK);
      this.inf = new Float32Array(this.viewsOf, this.pcmf, CHUNK);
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
