// The package's functions over a way to fetch the module's bytes, which the
// browser and Node entry points supply.
import { compileModule, engineFromModule } from './engine.js';
import { Vad } from './vad.js';

export const DEFAULT_WASM = new URL('./velmora-vad.wasm', import.meta.url);

export function makeApi(fetchBytes) {
  const engines = new Map();  // one module instance per source, shared by its detectors
  async function engineFor(source = DEFAULT_WASM) {
    const key = source instanceof URL ? source.href : source;
    let e = engines.get(key);
    if (!e) {
      e = compileModule(source, fetchBytes).then(engineFromModule);
      engines.set(key, e);
      e.catch(() => engines.delete(key));
    }
    return e;
  }
  async function compiled(source = DEFAULT_WASM) {
    return compileModule(source, fetchBytes);
  }
  async function createVad(options = {}) {
    const { sampleRate = 16000, wasm, ...settings } = options;
    return new Vad(await engineFor(wasm), sampleRate, settings);
  }
  return { engineFor, compiled, createVad };
}
