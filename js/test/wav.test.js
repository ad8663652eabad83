// WAV reading and writing against sox: every encoding the reader takes, made
// by sox from one recording, read as sox itself decodes it; several
// channels, one chosen or their mean; encodeWav's files as sox reads them.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { encodeWav, parseWav, readWav } from 'velmora-vad';
import { run, scratch, speechFile } from './support.js';

const dir = scratch();
const source = speechFile(dir, 16000).path;
let n = 0;
// sox's WAV of from in the output format given, through the effects given.
function sox(format, effects = [], from = source) {
  const out = `${dir}/w${n++}.wav`;
  run('sox', ['-R', '-D', from, ...format, out, ...effects]);
  return out;
}
// The same samples as sox decodes them: 16-bit PCM or 32-bit float.
const as16 = (path) => parseWav(readFileSync(sox(['-e', 'signed-integer', '-b', '16'], [], path))).samples;
const asFloat = (path) => parseWav(readFileSync(sox(['-e', 'floating-point', '-b', '32'], [], path))).samples;

describe('readWav: encodings, as sox decodes them', () => {
  const cases = [
    { name: '8-bit unsigned PCM', args: ['-e', 'unsigned-integer', '-b', '8'], kind: Int16Array },
    { name: '16-bit PCM', args: ['-e', 'signed-integer', '-b', '16'], kind: Int16Array },
    { name: '24-bit PCM', args: ['-e', 'signed-integer', '-b', '24'], kind: Float32Array },
    { name: '32-bit PCM', args: ['-e', 'signed-integer', '-b', '32'], kind: Float32Array },
    { name: 'mu-law', args: ['-e', 'u-law'], kind: Int16Array },
    { name: 'A-law', args: ['-e', 'a-law'], kind: Int16Array },
    { name: '64-bit float', args: ['-e', 'floating-point', '-b', '64'], kind: Float32Array },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const path = sox(c.args, ['vol', '0.9']);
      const { samples, sampleRate, channels } = await readWav(path);
      assert.equal(sampleRate, 16000);
      assert.equal(channels, 1);
      assert.ok(samples instanceof c.kind, samples.constructor.name);
      assert.ok(samples.length > 16000);
      if (c.kind === Int16Array) {
        assert.deepEqual(samples, as16(path));
      } else {
        // sox holds samples as 32-bit integers, so its floats differ in
        // the last place.
        const want = asFloat(path);
        assert.equal(samples.length, want.length);
        assert.ok(samples.every((x, i) => Math.abs(x - want[i]) <= 2 ** -24), 'within 2^-24');
      }
    });
  }

  it('several channels: one chosen, or their mean', async () => {
    // Left the recording, right the same 6 dB down, as 16-bit stereo.
    const stereo = sox(['-e', 'signed-integer', '-b', '16'], ['remix', '1', '1v0.5']);
    const left = await readWav(stereo, { channel: 1 });
    const right = await readWav(stereo, { channel: 2 });
    assert.equal(left.channels, 2);
    assert.deepEqual(left.samples, as16(sox([], ['remix', '1'], stereo)));
    assert.deepEqual(right.samples, as16(sox([], ['remix', '2'], stereo)));
    const mix = (await readWav(stereo)).samples;
    assert.ok(mix instanceof Float32Array);
    assert.deepEqual(mix, asFloat(sox(['-e', 'floating-point', '-b', '32'], ['remix', '1v0.5,2v0.5'], stereo)));
    await assert.rejects(readWav(stereo, { channel: 3 }), /2 channels: choose one with \{ channel: 1 to 2 \}/);
  });

  it('refusals name the file and the reason', async () => {
    const cases = [
      [new TextEncoder().encode('not a wav file'), /not a RIFF WAVE file/],
      [readFileSync(sox(['-e', 'gsm-full-rate'])), /format 49 samples; read are/],
    ];
    for (const [bytes, message] of cases) assert.throws(() => parseWav(bytes, { name: 'x.wav' }), message);
  });
});

describe('encodeWav', () => {
  const cases = [
    { name: 'Int16Array as 16-bit PCM', samples: Int16Array.from([0, 1, -1, 32767, -32768, 1234]),
      sox: 'Signed Integer PCM', bits: '16' },
    { name: 'Float32Array as 32-bit float', samples: Float32Array.from([0, 0.5, -0.25, 1 - 2 ** -23, -1, 2 ** -20]),
      sox: 'Floating Point PCM', bits: '32' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const bytes = encodeWav(c.samples, 22050);
      assert.deepEqual(parseWav(bytes), { sampleRate: 22050, channels: 1, samples: c.samples });
      const path = `${dir}/e${n++}.wav`;
      writeFileSync(path, bytes);
      assert.equal(run('soxi', ['-e', path]).trim(), c.sox);
      assert.equal(run('soxi', ['-b', path]).trim(), c.bits);
      assert.equal(run('soxi', ['-r', path]).trim(), '22050');
      assert.deepEqual(c.samples instanceof Int16Array ? as16(path) : asFloat(path), c.samples);
    });
  }
});
