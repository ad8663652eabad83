// WebAssembly side of the speed comparison (scripts/measure/bench-wasm.sh): the
// package's detector over a raw 16-bit mono file in blocks, as the native
// program runs it; prints the median CPU time per second of audio. MODE:
// plain (the detector with fixed settings, auto: false; the default) or
// auto (createVad's default: the decisions layer with automatic settings).
// MODULE: simd (velmora-vad-simd.wasm) or scalar (velmora-vad.wasm); by
// default the one the package picks.
//
//   node bench/speed.js FILE.raw RATE BLOCK_SAMPLES ROUNDS [MODE [MODULE [PACKAGE]]]
import { readFile } from 'node:fs/promises';
import { cpuUsage } from 'node:process';

const [file, rateArg, blockArg, roundsArg, mode = 'plain', module = '', pkg = '../dist/node.js'] =
  process.argv.slice(2);
const MODULES = { simd: 'velmora-vad-simd.wasm', scalar: 'velmora-vad.wasm', '': null };
if (MODULES[module] === undefined) throw new Error(`module ${module} is not simd or scalar`);
const MODES = { plain: { auto: false }, auto: {} };
if (!MODES[mode]) throw new Error(`mode ${mode} is not one of ${Object.keys(MODES).join(', ')}`);
const rate = Number(rateArg), block = Number(blockArg), rounds = Number(roundsArg);
const { createVad } = await import(pkg.startsWith('.') ? new URL(pkg, import.meta.url) : pkg);
const bytes = await readFile(file);
const pcm = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 1);
const blocks = [];
for (let i = 0; i + block <= pcm.length; i += block) blocks.push(pcm.subarray(i, i + block));
const pkgUrl = pkg.startsWith('.') ? new URL(pkg, import.meta.url) : new URL(pkg);
const wasm = MODULES[module] ? await readFile(new URL(MODULES[module], pkgUrl)) : undefined;
const vad = await createVad({ sampleRate: rate, ...MODES[mode], ...(wasm ? { wasm } : {}) });
const cpu = () => { const u = cpuUsage(); return (u.user + u.system) * 1e-6; };

// Warm-up, untimed: the engine compiles the module's optimised code in the
// background (on CPU time this process is charged) during its first calls.
for (const t0 = cpu(); cpu() - t0 < 0.5;) for (const b of blocks) vad.process(b);

const perAudioSecond = [];
let voiced = 0;
for (let r = 0; r < rounds; r++) {
  let passes = 0;
  const t0 = cpu();
  let t = t0;
  while (t - t0 < 1.0) {
    vad.reset();
    for (const b of blocks) voiced += vad.process(b);
    passes++;
    t = cpu();
  }
  perAudioSecond.push((t - t0) / (passes * blocks.length * block / rate));
}
perAudioSecond.sort((a, b) => a - b);
console.log(`${(perAudioSecond[rounds >> 1] * 1e6).toFixed(3)} us per second of audio ` +
  `(${voiced} voiced blocks)`);
vad.close();
