// The package's detector and speechTimestamps against the command-line
// tool (the C library's own front end) on generated speech: the same block
// decisions from Int16 and Float32 samples at 8, 16 and 48 kHz, and the same
// segments with automatic settings and post-processing; and the refusals.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createVad, readWav, speechTimestamps } from 'velmora-vad';
import { scratch, speechFile, toolArgs, toolSegments, TOOL_AUTO, wasmPath } from './support.js';

const dir = scratch();
// The segment rules' defaults, from the C table through the module.
const engine = (await createVad()).engine;
const RULE_DEFAULTS = Object.fromEntries(['minSpeechMs', 'minSilenceMs', 'padMs']
  .map((k) => [k, engine.option(k).defaultValue]));

// Runs of voice blocks in samples, from a detector fed the file in 20 ms
// blocks as the tool feeds it (the last, shorter block included).
function runs(vad, samples, block) {
  const out = [];
  for (let i = 0; i < samples.length; i += block) {
    const end = Math.min(samples.length, i + block);
    if (vad.process(samples.subarray(i, end)) === 1) {
      if (out.length && out[out.length - 1][1] === i) out[out.length - 1][1] = end;
      else out.push([i, end]);
    }
  }
  return out;
}

// The fixed settings: the device's defaults, and explicit ones.
const SETTINGS = [
  { name: 'defaults', options: { auto: false }, args: [] },
  { name: 'sensitive', options: { auto: false, attenuation: 4, threshold: -2.5, hangover: 8 },
    args: ['--attenuation', '4', '--threshold', '-2.5', '--hangover', '8'] },
];

// The package's two modules, the scalar one and the one with WebAssembly
// SIMD (which the package loads where the engine has SIMD).
const MODULES = await Promise.all(['velmora-vad.wasm', 'velmora-vad-simd.wasm'].map(async (name) =>
  ({ name, bytes: new Uint8Array(await (await import('node:fs/promises')).readFile(
    wasmPath.replace(/velmora-vad\.wasm$/, name))) })));

describe('block decisions equal the C library', () => {
  for (const rate of [8000, 16000, 48000]) {
    for (const float of [false, true]) {
      // The float file is 6 dB hot, so that clipping beyond full scale is exercised.
      const gain = float ? 6 : 0;
      it(`${rate} Hz, ${float ? 'Float32' : 'Int16'}`, async () => {
        const { path } = speechFile(dir, rate, { float, gain });
        const wav = await readWav(path);
        assert.equal(wav.sampleRate, rate);
        assert.ok(float ? wav.samples instanceof Float32Array : wav.samples instanceof Int16Array);
        for (const s of SETTINGS) {
          const want = toolSegments(path, rate, s.args);
          assert.ok(want.length > 1 || s.name === 'defaults', `${s.name}: speech and pauses apart`);
          for (const m of MODULES) {
            const vad = await createVad({ sampleRate: rate, ...s.options, wasm: m.bytes });
            const got = runs(vad, wav.samples, Math.floor(rate / 50));
            vad.close();
            assert.deepEqual(got, want, `${s.name}, ${m.name}`);
          }
        }
      });
    }
  }
});

describe('speechTimestamps equals the tool', () => {
  // Options as given; the tool is run with the rules the package uses for
  // those not given (the C table's defaults). Explicit settings win over the
  // automatic choice, zero included.
  const cases = [
    { rate: 16000, float: false, options: {} },
    { rate: 16000, float: true, options: { minSpeechMs: 250, minSilenceMs: 300, padMs: 30 } },
    { rate: 48000, float: false, options: { minSilenceMs: 500, padMs: 100, noWarmup: true } },
    { rate: 8000, float: false, options: { auto: false, attenuation: 6, minSpeechMs: 100, minSilenceMs: 200 } },
    { rate: 16000, float: false, options: { blockSamples: 480, minSilenceMs: 300 } },
    { rate: 16000, float: false, options: { minSpeechMs: 0, minSilenceMs: 0, padMs: 0 } },
    { rate: 16000, float: false, options: { hangover: 0 } },
    { rate: 16000, float: false, options: { threshold: 0 } },
    { rate: 16000, float: false, options: { attenuation: 0 } },
    { rate: 16000, float: false, options: { auto: false } },
  ];
  for (const c of cases) {
    const args = toolArgs(c.options, RULE_DEFAULTS);
    it(`${c.rate} Hz ${args.join(' ')}`, async () => {
      const { path } = speechFile(dir, c.rate, { float: c.float });
      const wav = await readWav(path);
      const got = (await speechTimestamps(wav.samples, { sampleRate: c.rate, ...c.options }))
        .map((s) => [Math.round(s.start * c.rate), Math.round(s.end * c.rate)]);
      assert.deepEqual(got, toolSegments(path, c.rate, args));
    });
  }

  it('an explicit setting is the one in force, zero included', async () => {
    for (const [k, v] of [['attenuation', 0], ['threshold', 0], ['hangover', 0], ['attenuation', 12]]) {
      const vad = await createVad({ [k]: v });
      vad.process(new Int16Array(16000));
      assert.equal(vad.settings[k], v, k);
      vad.close();
    }
  });
});

describe('the SIMD module decides as the scalar one', () => {
  // Speech 6 dB hot (clipped), and a full-scale square wave (every pair of
  // squares at the 32-bit lanes' limit), at fixed and automatic settings:
  // the same block decisions, segments and measured levels (from the frame
  // energies, to the last bit).
  const square = (rate) => {
    const pcm = new Int16Array(rate * 2);
    for (let i = 0; i < pcm.length; i++) pcm[i] = (i >> 4) & 1 ? 32767 : -32768;
    return pcm;
  };
  const inputs = [
    { name: '16 kHz speech, clipped', rate: 16000, pcm: async () => (await readWav(speechFile(dir, 16000,
      { float: true, gain: 6 }).path)).samples },
    { name: '48 kHz speech', rate: 48000, pcm: async () => (await readWav(speechFile(dir, 48000).path)).samples },
    { name: '8 kHz square wave', rate: 8000, pcm: async () => square(8000) },
  ];
  for (const input of inputs) {
    it(input.name, async () => {
      const pcm = await input.pcm();
      const results = [];
      for (const m of MODULES) {
        const r = {};
        for (const options of [{ auto: false }, { auto: false, attenuation: 1, hangover: 0 }, {}]) {
          const vad = await createVad({ sampleRate: input.rate, ...options, wasm: m.bytes });
          r[JSON.stringify(options)] = { runs: runs(vad, pcm, input.rate / 50), settings: vad.settings };
          vad.close();
        }
        r.segments = await speechTimestamps(pcm, { sampleRate: input.rate, wasm: m.bytes });
        results.push(r);
      }
      assert.deepEqual(results[1], results[0]);
    });
  }
});

describe('automatic settings by default', () => {
  it('createVad decides a stream block by block as the tool decides standard input', async () => {
    const { path } = speechFile(dir, 16000);
    const wav = await readWav(path);
    const vad = await createVad();
    assert.equal(vad.frameSamples, 512);
    const blocks = runs(vad, wav.samples, 320);
    vad.close();
    assert.deepEqual(blocks, toolSegments(path, 16000, [...TOOL_AUTO, '--min-speech', '0', '--min-silence',
      '0', '--pad', '0'], { stdin: true }));
  });
});

describe('refusals', () => {
  it('bad options throw RangeError naming the range', async () => {
    const cases = [
      [{ sampleRate: 44000 }, /sampleRate 44000 .*8000, 11025.*48000/],
      [{ attenuation: 201 }, /attenuation 201 .*-96 to 200/],
      [{ attenuation: 3.5 }, /attenuation 3\.5 .*integer/],
      [{ threshold: Infinity }, /threshold Infinity .*-1000 to 1000/],
      [{ hangover: -1 }, /hangover -1 .*0 to 998/],
      [{ auto: false, hangover: 999 }, /hangover 999 .*0 to 998/],
      [{ mode: 4 }, /mode 4 .*-1 to 3/],
      [{ auto: false, mode: 1 }, /mode needs the automatic settings/],
    ];
    for (const [options, message] of cases) {
      await assert.rejects(createVad(options), (e) => e instanceof RangeError && message.test(e.message),
        JSON.stringify(options));
    }
    await assert.rejects(speechTimestamps(new Int16Array(10), { minSilenceMs: -1 }),
      (e) => e instanceof RangeError && /minSilenceMs -1 .*0 to 3600000 ms/.test(e.message));
    // The cues beyond level are gone: asking for them is an error, not ignored.
    for (const call of [() => createVad({ cues: true }), () => speechTimestamps(new Int16Array(10), { cues: false })]) {
      await assert.rejects(call(), (e) => e instanceof TypeError && /cues option was removed/.test(e.message));
    }
    await assert.rejects(speechTimestamps(new Int16Array(10), { blockSamples: 16384 }),
      (e) => e instanceof RangeError && /blockSamples 16384 .*1 to 16383/.test(e.message));
  });

  it('samples of another type throw', async () => {
    for (const auto of [false, true]) {
      const vad = await createVad({ auto });
      assert.throws(() => vad.process([1, 2, 3]), TypeError);
      assert.throws(() => vad.process(new Float64Array(320)), TypeError);
      vad.close();
    }
  });

  it('the SIMD module where the engine validates SIMD, the scalar one elsewhere', async () => {
    const { execFileSync } = await import('node:child_process');
    // The bytes the package compiles for its default module, in a process
    // whose engine has SIMD, or is made to refuse it.
    const loaded = (simd) => Number(execFileSync(process.execPath, ['--input-type=module', '-e', `
      const compile = WebAssembly.compile;
      WebAssembly.compile = (bytes) => { console.log(bytes.byteLength); return compile(bytes); };
      if (${!simd}) WebAssembly.validate = () => false;
      const { createVad } = await import('velmora-vad');
      (await createVad()).close();`], { encoding: 'utf8' }).trim());
    assert.equal(loaded(true), MODULES[1].bytes.length, MODULES[1].name);
    assert.equal(loaded(false), MODULES[0].bytes.length, MODULES[0].name);
  });

  it('a caller-given module as bytes, and a bad one', async () => {
    const { readFile } = await import('node:fs/promises');
    const bytes = await readFile(wasmPath);
    const vad = await createVad({ wasm: new Uint8Array(bytes), auto: false });
    assert.equal(vad.process(new Int16Array(320)), 1);
    vad.close();
    await assert.rejects(createVad({ wasm: new Uint8Array([0, 1, 2, 3]) }), WebAssembly.CompileError);
    // The module stands alone: it imports nothing.
    assert.deepEqual(WebAssembly.Module.imports(await WebAssembly.compile(bytes)), []);
  });
});
