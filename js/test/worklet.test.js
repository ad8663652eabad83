// MicVAD's AudioWorklet processor under Node, with the worklet scope's
// globals stood in for: fed a file in 128-sample quanta, as the browser
// feeds it, it must deliver the segments speechTimestamps finds in the same
// samples with the same settings, each with exactly those samples; at a
// rate the detector lacks (96 kHz) it resamples and must find the same
// segments to within a few milliseconds.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { it } from 'node:test';
import { readWav, speechTimestamps } from 'velmora-vad';
import { run, scratch, SENTENCES, speechFile, wasmPath } from './support.js';

const posted = [];
let Processor;
globalThis.AudioWorkletProcessor = class {
  constructor() { this.port = { postMessage: (m) => posted.push(m), onmessage: null }; }
};
globalThis.registerProcessor = (name, cls) => { Processor = cls; };
await import('velmora-vad/worklet.js');
const module = new WebAssembly.Module(await readFile(wasmPath));

const SETTINGS = { attenuation: 4, threshold: -2.5, hangover: 8, minSpeechMs: 250,
  minSilenceMs: 300, padMs: 30, noWarmup: true };

// The processor's messages for samples fed at rate.
function listen(samples, rate, options) {
  posted.length = 0;
  globalThis.sampleRate = rate;
  const p = new Processor({ processorOptions: { module, options } });
  p.port.onmessage({ data: 'start' });
  for (let i = 0; i + 128 <= samples.length; i += 128) p.process([[samples.subarray(i, i + 128)]]);
  p.port.onmessage({ data: 'destroy' });
  return [...posted];
}

const dir = scratch();

it('the worklet delivers speechTimestamps\' segments with their samples', async () => {
  const { samples } = await readWav(speechFile(dir, 48000, { float: true }).path);
  const got = listen(samples, 48000, SETTINGS);
  assert.equal(got[0].type, 'ready');
  assert.equal(got[0].detectorRate, 48000);
  const want = (await speechTimestamps(samples, { sampleRate: 48000, ...SETTINGS }))
    .map((s) => [Math.round(s.start * 48000), Math.round(s.end * 48000)]);
  assert.equal(want.length, SENTENCES.length);
  const ends = got.filter((m) => m.type === 'end');
  assert.deepEqual(ends.map((m) => [m.start, m.end]), want);
  assert.deepEqual(got.filter((m) => m.type === 'start').map((m) => m.start), want.map(([s]) => s));
  for (const m of ends) assert.deepEqual(m.audio, samples.slice(m.start, m.end));
  const frames = got.filter((m) => m.type === 'frames').flatMap((m) => m.frames);
  assert.equal(frames.length, Math.floor(Math.floor(samples.length / 128) * 128 / 1536));
  assert.ok(frames.every((f) => Number.isFinite(f.levelDb) && (f.decision === 0 || f.decision === 1)));
  // Fixed settings: no speech model, no probability.
  assert.ok(frames.every((f) => f.probability === null));
});

it('at 96 kHz the worklet resamples for the detector', async () => {
  const at48 = speechFile(dir, 48000, { float: true }).path;
  const at96 = `${dir}/speech-96k.wav`;
  run('sox', [at48, '-r', '96000', at96]);
  const s48 = (await readWav(at48)).samples, s96 = (await readWav(at96)).samples;
  const want = listen(s48, 48000, SETTINGS).filter((m) => m.type === 'end');
  const got = listen(s96, 96000, SETTINGS);
  assert.equal(got[0].detectorRate, 48000);
  const ends = got.filter((m) => m.type === 'end');
  assert.equal(ends.length, want.length);
  ends.forEach((m, i) => {
    assert.ok(Math.abs(m.start / 96000 - want[i].start / 48000) < 0.03, `start ${i}`);
    assert.ok(Math.abs(m.end / 96000 - want[i].end / 48000) < 0.03, `end ${i}`);
    assert.equal(m.audio.length, m.end - m.start);
  });
});
