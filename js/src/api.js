// The package's functions over a way to fetch the module's bytes, which the
// browser and Node entry points supply.
import { compileModule, engineFromModule } from './engine.js';
import { checkMode, Decider, speechTimestampsWith, wantsAuto } from './decider.js';
import { refuseRemoved, Vad } from './vad.js';

// The module with WebAssembly SIMD where the engine validates a SIMD
// instruction (this probe: a function returning i8x16.popcnt of a splat), the scalar
// one elsewhere; both decide alike, bit for bit.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
  10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
export const DEFAULT_WASM = WebAssembly.validate(SIMD_PROBE)
  ? new URL('./velmora-vad-simd.wasm', import.meta.url)
  : new URL('./velmora-vad.wasm', import.meta.url);

// A memo of promises per source: by address for a URL or a string, by
// identity (and collected with it) for bytes or a compiled module; a
// rejected one is forgotten.
function memo(make) {
  const byAddress = new Map(), byObject = new WeakMap();
  return (source) => {
    const key = source instanceof URL ? source.href : source;
    const map = typeof key === 'object' ? byObject : byAddress;
    let p = map.get(key);
    if (!p) {
      p = make(source);
      map.set(key, p);
      p.catch(() => map.delete(key));
    }
    return p;
  };
}

export function makeApi(fetchBytes) {
  // One module instance per source, shared by its detectors.
  const engines = memo((source) => compileModule(source, fetchBytes).then(engineFromModule));
  const modules = memo((source) => compileModule(source, fetchBytes));
  const engineFor = (source = DEFAULT_WASM) => engines(source);
  const compiled = (source = DEFAULT_WASM) => modules(source);
  async function createVad(options = {}) {
    refuseRemoved(options);
    const { sampleRate = 16000, wasm, ...settings } = options;
    const engine = await engineFor(wasm);
    // With automatic settings (the default), the decisions layer's detector
    // (20 ms blocks from the first sample); with auto: false, the plain
    // detector with the fixed settings.
    if (wantsAuto(engine, settings)) return new Decider(engine, { sampleRate, ...settings });
    checkMode(engine, settings, false);
    return new Vad(engine, sampleRate, settings);
  }
  async function speechTimestamps(pcm, options = {}) {
    const { wasm, ...rest } = options;
    return speechTimestampsWith(await engineFor(wasm), pcm, rest);
  }
  return { engineFor, compiled, createVad, speechTimestamps };
}
