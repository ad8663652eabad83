// The package's functions over a way to fetch the module's bytes, which the
// browser and Node entry points supply.
import { compileModule, engineFromModule } from './engine.js';
import { checkMode, Decider, speechTimestampsWith, wantsAuto } from './decider.js';
import { refuseRemoved, Vad } from './vad.js';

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
  const modules = new Map();
  async function compiled(source = DEFAULT_WASM) {
    const key = source instanceof URL ? source.href : source;
    if (!modules.has(key)) modules.set(key, compileModule(source, fetchBytes));
    return modules.get(key);
  }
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
