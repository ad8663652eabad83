// MicVAD's AudioWorklet processor under Node, with the worklet scope's
// globals stood in for: fed a file in 128-sample quanta, as the browser
// feeds it, it must deliver the segments speechTimestamps finds in the same
// samples with the same settings, each with exactly those samples; at a
// rate the detector lacks (96 kHz) it resamples and must find the same
// segments to within a few milliseconds. The audio it keeps is what the
// decider has not settled: an utterance longer than any fixed history comes
// whole, and voice too short to keep is reported as a misfire.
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
// With kept: the most audio the processor held outside an open segment.
function listen(samples, rate, options, kept = {}) {
  posted.length = 0;
  globalThis.sampleRate = rate;
  const p = new Processor({ processorOptions: { module, options } });
  p.port.onmessage({ data: 'start' });
  kept.most = 0;
  for (let i = 0; i + 128 <= samples.length; i += 128) {
    p.process([[samples.subarray(i, i + 128)]]);
    if (p.open < 0) kept.most = Math.max(kept.most, p.history.length);
  }
  p.port.onmessage({ data: 'destroy' });
  return [...posted];
}

const dir = scratch();

it('the worklet delivers speechTimestamps\' segments with their samples', async () => {
  const { samples } = await readWav(speechFile(dir, 48000, { float: true }).path);
  const kept = {};
  const got = listen(samples, 48000, SETTINGS, kept);
  // Outside segments, no more than the rules can still take: min speech,
  // min silence and the padding, and a block and a quantum.
  const bound = (SETTINGS.minSpeechMs + SETTINGS.minSilenceMs + SETTINGS.padMs + 20) * 48 + 128;
  assert.ok(kept.most > 0 && kept.most <= bound, `${kept.most} samples kept, at most ${bound}`);
  assert.equal(got[0].type, 'ready');
  assert.equal(got[0].detectorRate, 48000);
  const want = (await speechTimestamps(samples, { sampleRate: 48000, ...SETTINGS }))
    .map((s) => [Math.round(s.start * 48000), Math.round(s.end * 48000)]);
  assert.equal(want.length, SENTENCES.length);
  const ends = got.filter((m) => m.type === 'speech-end');
  assert.deepEqual(ends.map((m) => [m.start, m.end]), want);
  assert.deepEqual(got.filter((m) => m.type === 'speech-start').map((m) => m.start), want.map(([s]) => s));
  for (const m of ends) assert.deepEqual(m.audio, samples.slice(m.start, m.end));
  assert.equal(got.filter((m) => m.type === 'misfire').length, 0);
  const frames = got.filter((m) => m.type === 'frames').flatMap((m) => m.frames);
  assert.equal(frames.length, Math.floor(Math.floor(samples.length / 128) * 128 / 1536));
  assert.ok(frames.every((f) => Number.isFinite(f.levelDb) && (f.decision === 0 || f.decision === 1)));
  // The automatic settings (the default, under the explicit ones) bring the
  // speech model: every frame has its probability.
  assert.ok(frames.every((f) => f.probability >= 0 && f.probability < 1));
});

it('at 96 kHz the worklet resamples for the detector', async () => {
  const at48 = speechFile(dir, 48000, { float: true }).path;
  const at96 = `${dir}/speech-96k.wav`;
  run('sox', [at48, '-r', '96000', at96]);
  const s48 = (await readWav(at48)).samples, s96 = (await readWav(at96)).samples;
  const want = listen(s48, 48000, SETTINGS).filter((m) => m.type === 'speech-end');
  const got = listen(s96, 96000, SETTINGS);
  assert.equal(got[0].detectorRate, 48000);
  const ends = got.filter((m) => m.type === 'speech-end');
  assert.equal(ends.length, want.length);
  ends.forEach((m, i) => {
    assert.ok(Math.abs(m.start / 96000 - want[i].start / 48000) < 0.03, `start ${i}`);
    assert.ok(Math.abs(m.end / 96000 - want[i].end / 48000) < 0.03, `end ${i}`);
    assert.equal(m.audio.length, m.end - m.start);
  });
});

it('an utterance longer than min speech of 15 s comes whole', async () => {
  // The sentences twice with pauses bridged: about 27 s of one segment,
  // started only after 15 s of it, and silence enough to end it.
  const once = speechFile(dir, 16000, { float: true }).path;
  const twice = `${dir}/speech-twice.wav`;
  run('sox', [once, twice, 'repeat', '1', 'pad', '0', '4']);
  const { samples } = await readWav(twice);
  const options = { ...SETTINGS, minSpeechMs: 15000, minSilenceMs: 3500 };
  const want = (await speechTimestamps(samples, { sampleRate: 16000, ...options }))
    .map((s) => [Math.round(s.start * 16000), Math.round(s.end * 16000)]);
  assert.equal(want.length, 1);
  assert.ok(want[0][1] - want[0][0] > 20 * 16000);
  const ends = listen(samples, 16000, options).filter((m) => m.type === 'speech-end');
  assert.deepEqual(ends.map((m) => [m.start, m.end]), want);
  assert.deepEqual(ends[0].audio, samples.slice(want[0][0], want[0][1]));
});

it('voice too short to keep is a misfire, and no segment', async () => {
  // A 150 ms tone in silence, then a sentence; min speech 400 ms.
  const tone = `${dir}/tone.wav`, mixed = `${dir}/tone-speech.wav`;
  run('sox', ['-R', '-n', '-r', '16000', '-b', '16', tone, 'synth', '0.15', 'sine', '300', 'vol', '0.3',
    'pad', '1', '1.5']);
  run('sox', ['-R', tone, speechFile(dir, 16000).path, mixed]);
  const { samples } = await readWav(mixed);
  const options = { auto: false, attenuation: 4, threshold: -2.5, hangover: 0, minSpeechMs: 400,
    minSilenceMs: 300, padMs: 30, noWarmup: true };
  const want = (await speechTimestamps(samples, { sampleRate: 16000, ...options }))
    .map((s) => [Math.round(s.start * 16000), Math.round(s.end * 16000)]);
  const got = listen(samples, 16000, options).filter((m) => m.type !== 'frames' && m.type !== 'ready');
  assert.equal(got[0].type, 'misfire');
  assert.ok(got[0].start >= 0.9 * 16000 && got[0].end <= 1.4 * 16000, `${got[0].start} to ${got[0].end}`);
  assert.ok(want[0][0] > got[0].end, 'the tone is no segment');
  assert.deepEqual(got.filter((m) => m.type === 'speech-end').map((m) => [m.start, m.end]), want);
});
