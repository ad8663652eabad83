// The package's detector and speechTimestamps against the command-line
// tool (the C library's own front end) on generated speech: the same block
// decisions from Int16 and Float32 samples at 8, 16 and 48 kHz, and the same
// segments with automatic settings and post-processing; and the refusals.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createVad, readWav, speechTimestamps } from 'velmora-vad';
import { burstFile, scratch, speechFile, toolSegments, wasmPath } from './support.js';

const dir = scratch();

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

const SETTINGS = [
  { name: 'defaults', options: {}, args: [] },
  { name: 'sensitive', options: { attenuation: 4, threshold: -2.5, hangover: 8 },
    args: ['--attenuation', '4', '--threshold', '-2.5', '--hangover', '8'] },
];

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
          const vad = await createVad({ sampleRate: rate, ...s.options });
          const got = runs(vad, wav.samples, Math.floor(rate / 50));
          vad.close();
          const want = toolSegments(path, rate, s.args);
          assert.deepEqual(got, want, s.name);
          assert.ok(want.length > 1 || s.name === 'defaults', `${s.name}: speech and pauses apart`);
        }
      });
    }
  }
});

describe('speechTimestamps equals the tool', () => {
  const cases = [
    { rate: 16000, float: false, options: { auto: true }, args: ['--auto'] },
    { rate: 16000, float: true, options: { auto: true, minSpeechMs: 250, minSilenceMs: 300, padMs: 30 },
      args: ['--auto', '--min-speech', '250', '--min-silence', '300', '--pad', '30'] },
    { rate: 48000, float: false, options: { auto: true, minSilenceMs: 500, padMs: 100, noWarmup: true },
      args: ['--auto', '--min-silence', '500', '--pad', '100', '--no-warmup'] },
    { rate: 8000, float: false, options: { attenuation: 6, minSpeechMs: 100, minSilenceMs: 200 },
      args: ['--attenuation', '6', '--min-speech', '100', '--min-silence', '200'] },
    { rate: 16000, float: false, options: { auto: true, blockSamples: 480, minSilenceMs: 300 },
      args: ['--auto', '--block-bytes', '960', '--min-silence', '300'] },
  ];
  for (const c of cases) {
    it(`${c.rate} Hz ${c.args.join(' ')}`, async () => {
      const { path } = speechFile(dir, c.rate, { float: c.float });
      const wav = await readWav(path);
      const got = (await speechTimestamps(wav.samples, { sampleRate: c.rate, ...c.options }))
        .map((s) => [Math.round(s.start * c.rate), Math.round(s.end * c.rate)]);
      assert.deepEqual(got, toolSegments(path, c.rate, c.args));
    });
  }
});

describe('the cues beyond level come with the automatic settings, as in the tool', () => {
  // On a loud noise burst between two sentences: with the cues the burst is
  // no segment, with the level gate alone it is one.
  const cases = [
    { rate: 16000, options: { auto: true }, args: ['--auto'], segments: 2 },
    { rate: 16000, options: { auto: true, cues: false }, args: ['--auto', '--no-cues'], segments: 3 },
    { rate: 48000, options: { auto: true, minSilenceMs: 300 }, args: ['--auto', '--min-silence', '300'],
      segments: 2 },
    { rate: 48000, options: { auto: true, cues: false, minSilenceMs: 300 },
      args: ['--auto', '--no-cues', '--min-silence', '300'], segments: 3 },
  ];
  for (const c of cases) {
    it(`${c.rate} Hz ${c.args.join(' ')}`, async () => {
      const path = burstFile(dir, c.rate);
      const wav = await readWav(path);
      const want = toolSegments(path, c.rate, c.args);
      assert.equal(want.length, c.segments, 'the fixture separates the cues from the level gate');
      const got = (await speechTimestamps(wav.samples, { sampleRate: c.rate, ...c.options }))
        .map((s) => [Math.round(s.start * c.rate), Math.round(s.end * c.rate)]);
      assert.deepEqual(got, want);
      // Block by block, as the tool decides standard input (settings
      // chosen as the stream goes, no measuring first).
      if (c.options.minSilenceMs === undefined) {
        const vad = await createVad({ sampleRate: c.rate, ...c.options });
        const blocks = runs(vad, wav.samples, c.rate / 50);
        vad.close();
        // The tool's segments bridge the blocks' runs where the automatic
        // settings' minimum silence says (the speech model leaves such
        // pauses): each runs from a run's start to a later run's end.
        const stream = toolSegments(path, c.rate, c.args, { stdin: true });
        assert.ok(blocks.length > 0 && stream.length > 0);
        for (const [start, end] of stream) {
          const inside = blocks.filter(([a, b]) => a >= start && b <= end);
          assert.ok(inside.length > 0, `no run inside ${start}-${end}`);
          assert.equal(inside[0][0], start);
          assert.equal(inside[inside.length - 1][1], end);
        }
      }
    });
  }
});

describe('refusals', () => {
  it('bad options throw RangeError naming the range', async () => {
    const cases = [
      [{ sampleRate: 44000 }, /sampleRate 44000 .*8000, 11025.*48000/],
      [{ attenuation: 201 }, /attenuation 201 .*-96 to 200/],
      [{ attenuation: 3.5 }, /attenuation 3\.5 .*integer/],
      [{ threshold: Infinity }, /threshold Infinity .*-1000 to 1000/],
      [{ hangover: -1 }, /hangover -1 .*0 to 998/],
      [{ auto: true, hangover: 999 }, /hangover 999 .*0 to 998/],
    ];
    for (const [options, message] of cases) {
      await assert.rejects(createVad(options), (e) => e instanceof RangeError && message.test(e.message),
        JSON.stringify(options));
    }
    await assert.rejects(speechTimestamps(new Int16Array(10), { minSilenceMs: -1 }),
      (e) => e instanceof RangeError && /minSilenceMs -1 .*0 to 3600000 ms/.test(e.message));
    await assert.rejects(speechTimestamps(new Int16Array(10), { blockSamples: 16384 }),
      (e) => e instanceof RangeError && /blockSamples 16384 .*1 to 16383/.test(e.message));
  });

  it('samples of another type, and use after close, throw', async () => {
    for (const auto of [false, true]) {
      const vad = await createVad({ auto });
      assert.throws(() => vad.process([1, 2, 3]), TypeError);
      assert.throws(() => vad.process(new Float64Array(320)), TypeError);
      // Warm-up is voice, but with automatic settings the cues hold voice back
      // until speech evidence.
      const warmup = auto ? 0 : 1;
      assert.equal(vad.process(new Int16Array(0)), warmup, 'an empty block: the latest decision');
      assert.equal(vad.process(new Int16Array(320)), warmup, 'warm-up');
      vad.close();
      vad.close();
      assert.throws(() => vad.process(new Int16Array(320)), /closed/);
      assert.throws(() => vad.reset(), /closed/);
    }
  });

  it('a caller-given module as bytes, and a bad one', async () => {
    const { readFile } = await import('node:fs/promises');
    const bytes = await readFile(wasmPath);
    const vad = await createVad({ wasm: new Uint8Array(bytes) });
    assert.equal(vad.process(new Int16Array(320)), 1);
    vad.close();
    await assert.rejects(createVad({ wasm: new Uint8Array([0, 1, 2, 3]) }), WebAssembly.CompileError);
    // The module stands alone: it imports nothing.
    assert.deepEqual(WebAssembly.Module.imports(await WebAssembly.compile(bytes)), []);
  });
});
