// Detectors' life cycles in one module: as many live at once as the module's
// memory holds (it grows as they are made), the refusal past that and the
// recovery after close(), detectors dropped without close() freed once
// collected, and every call after close() refused.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { describe, it } from 'node:test';
import { createVad, readWav } from 'velmora-vad';
import { scratch, speechFile, wasmPath } from './support.js';

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc');
const bytes = await readFile(wasmPath);
// A module instance of its own for each case (the detectors made from the
// same bytes share one), so that what one case leaves does not count in
// another's.
const ownModule = () => new Uint8Array(bytes);
const KINDS = [{ name: 'plain', options: { auto: false } }, { name: 'automatic', options: {} }];

// Collects garbage until an object dropped now has been finalized, then lets
// the other registries' clean-up tasks of that collection run.
const sentinel = new FinalizationRegistry((flag) => { flag.done = true; });
async function collect() {
  const flag = { done: false };
  sentinel.register({}, flag);
  for (let i = 0; i < 100 && !flag.done; i++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
  assert.ok(flag.done, 'the collector finalized a dropped object');
  await new Promise((resolve) => setTimeout(resolve, 1));
}

// Runs of voice blocks of a detector fed pcm in 20 ms blocks.
function decisions(vad, pcm, block) {
  let out = '';
  for (let i = 0; i + block <= pcm.length; i += block) out += vad.process(pcm.subarray(i, i + block));
  return out;
}

describe('detector life cycles', () => {
  it('1,000 live automatic detectors decide as one does, the memory grown for them', async () => {
    const { samples } = await readWav(speechFile(scratch(), 16000).path);
    const pcm = samples.subarray(0, 16000 * 3);
    const wasm = ownModule();
    const one = await createVad({ wasm });
    const want = decisions(one, pcm, 320);
    const memory = one.engine.memory;
    const before = memory.buffer.byteLength;
    assert.match(want, /1/);
    const all = [];
    for (let i = 0; i < 1000; i++) all.push(await createVad({ wasm }));
    assert.ok(memory.buffer.byteLength > before, 'the memory grew');
    // Blocks fed to every detector in turn, so that each call sees the
    // memory as the others left it.
    const got = all.map(() => '');
    for (let i = 0; i + 320 <= pcm.length; i += 320) {
      all.forEach((v, k) => { got[k] += v.process(pcm.subarray(i, i + 320)); });
    }
    got.forEach((g, k) => assert.equal(g, want, `detector ${k}`));
    for (const v of [one, ...all]) v.close();
  });

  for (const kind of KINDS) {
    it(`${kind.name}: past the memory's maximum a clear refusal, and room again after close()`, async () => {
      const wasm = ownModule();
      const all = [];
      let error;
      for (;;) {
        try {
          all.push(await createVad({ wasm, ...kind.options }));
        } catch (e) {
          error = e;
          break;
        }
      }
      assert.match(error.message, /no memory left/);
      assert.ok(all.length >= (kind.name === 'plain' ? 100000 : 1000), `${all.length} detectors`);
      assert.equal(all[0].engine.memory.buffer.byteLength, 64 * 1024 * 1024);
      all.pop().close();
      const again = await createVad({ wasm, ...kind.options });
      assert.equal(again.process(new Int16Array(320)), all[0].process(new Int16Array(320)));
      for (const v of [again, ...all]) v.close();
    });

    it(`${kind.name}: detectors dropped without close() are freed once collected`, async () => {
      const wasm = ownModule();
      // Five times what the memory holds without the freeing (about 2,500
      // automatic detectors and 280,000 plain ones), in rounds that each
      // drop what they made.
      const perRound = kind.name === 'plain' ? 60000 : 600;
      let first = 0;
      for (let round = 0; round < 25; round++) {
        let memory;
        for (let i = 0; i < perRound; i++) {
          const v = await createVad({ wasm, ...kind.options });
          memory = v.engine.memory;
        }
        if (round === 0) first = memory.buffer.byteLength;
        assert.ok(memory.buffer.byteLength <= 2 * first, `round ${round}: ${memory.buffer.byteLength} bytes`);
        await collect();
      }
    });
  }

  it('every call after close() throws, and close() again does nothing', async () => {
    for (const kind of KINDS) {
      const vad = await createVad(kind.options);
      vad.close();
      vad.close();
      for (const [name, call] of [['process', () => vad.process(new Int16Array(320))],
        ['reset', () => vad.reset()], ['settings', () => vad.settings],
        ['frameSamples', () => vad.frameSamples]]) {
        assert.throws(call, /the detector is closed/, `${kind.name} ${name}`);
      }
    }
  });
});
