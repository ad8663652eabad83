// The package's options against the C layer's option table, by name: read
// here from the module's own exports (the C code compiled, not the
// package's JavaScript), every range the package checks must be the row's
// (its message the library's range text), every default the row's, and the
// TypeScript declarations must say the same numbers.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';
import { createVad, readWav, speechTimestamps } from 'velmora-vad';
import { scratch, speechFile, wasmPath } from './support.js';

// The package's option names and the table's rows.
const ROWS = {
  attenuation: 'attenuation_db', threshold: 'threshold_db', hangover: 'hangover_frames',
  mode: 'mode', minSpeechMs: 'min_speech_ms', minSilenceMs: 'min_silence_ms', padMs: 'pad_ms',
  maxSpeechMs: 'max_speech_ms', auto: 'auto',
};

// The table, through the module's exports alone.
const { instance: { exports: x } } = await WebAssembly.instantiate(readFileSync(wasmPath));
x._initialize?.();
const text = (at) => {
  const b = new Uint8Array(x.memory.buffer, at);
  return String.fromCharCode(...b.subarray(0, b.indexOf(0)));
};
const table = new Map();
const numbers = x.malloc(32), buf = x.malloc(64);
for (let i = 0, name; (name = x.velmora_wasm_option(i, numbers, buf, 64)) !== 0; i++) {
  const [min, max, defaultValue, integer] = new Float64Array(x.memory.buffer, numbers, 4);
  table.set(text(name), { min, max, defaultValue, integer: integer === 1, range: text(buf) });
}
const rates = [];
for (let i = 0, r; (r = x.velmora_vad_supported_rate(i)) !== 0; i++) rates.push(r);
const row = (k) => {
  const r = table.get(ROWS[k]);
  assert.ok(r, `the table has ${ROWS[k]}`);
  return r;
};

// What the package makes of an option's value: the error, or null.
async function refusal(k, v) {
  const options = { [k]: v };
  try {
    if (['attenuation', 'threshold', 'hangover', 'mode'].includes(k)) (await createVad(options)).close();
    else await speechTimestamps(new Int16Array(320), options);
    return null;
  } catch (e) {
    return e;
  }
}

describe('the C option table', () => {
  for (const k of Object.keys(ROWS).filter((k) => k !== 'auto')) {
    it(`${k}: the range and message of ${ROWS[k]}`, async () => {
      const r = row(k);
      for (const v of [r.min, r.max]) assert.equal(await refusal(k, v), null, `${k} ${v}`);
      const step = r.integer ? 1 : 0.5;
      for (const v of [r.min - step, r.max + step, NaN]) {
        const e = await refusal(k, v);
        assert.ok(e instanceof RangeError, `${k} ${v}`);
        assert.equal(e.message, `velmora-vad: ${k} ${v} is out of range (` +
          `${r.integer ? 'an integer, ' : ''}${r.range})`);
      }
      if (r.integer) assert.match((await refusal(k, r.min + 0.5))?.message ?? '', /an integer/);
    });
  }

  it('defaults: automatic settings and the segment rules of the table', async () => {
    assert.equal(row('auto').defaultValue, 1);
    const vad = await createVad();
    assert.equal(typeof vad.settings.choices, 'number', 'an automatic detector');
    vad.close();
    const { samples } = await readWav(speechFile(scratch(), 16000).path);
    const rules = Object.fromEntries(['minSpeechMs', 'minSilenceMs', 'padMs'].map((k) => [k, row(k).defaultValue]));
    const none = await speechTimestamps(samples, { minSpeechMs: 0, minSilenceMs: 0, padMs: 0 });
    const given = await speechTimestamps(samples, rules);
    assert.notDeepEqual(given, none, 'the fixture tells the rules apart');
    assert.deepEqual(await speechTimestamps(samples), given);
  });

  it('the error texts are the library\'s', async () => {
    const vad = await createVad();
    for (const code of [-1, -2, -3, -4, -99]) assert.equal(vad.engine.strerror(code), text(x.velmora_vad_strerror(code)));
    vad.close();
  });

  it('the TypeScript declarations give the table\'s ranges, defaults and rates', () => {
    const dist = dirname(createRequire(import.meta.url).resolve('velmora-vad/velmora-vad.wasm'));
    const dts = readFileSync(join(dist, 'common.d.ts'), 'utf8');
    const declared = new Map();
    for (const m of dts.matchAll(/\/\*\*((?:[^*]|\*(?!\/))*)\*\/\s*(\w+)\?:/g)) declared.set(m[2], m[1]);
    for (const k of Object.keys(ROWS).filter((k) => k !== 'auto')) {
      const r = row(k), doc = declared.get(k);
      assert.ok(doc, `${k} is declared with a comment`);
      assert.ok(doc.includes(`${r.min} to ${r.max}`), `${k}: "${doc.trim()}" gives ${r.min} to ${r.max}`);
      if (/\(default /.test(doc)) {
        assert.ok(new RegExp(`\\(default ${r.defaultValue}[,)]`).test(doc), `${k}: default ${r.defaultValue}`);
      }
      assert.equal(/an integer/.test(doc), r.integer, `${k}: whole numbers`);
    }
    assert.ok(declared.get('sampleRate').includes(rates.join(', ')), 'the rates');
  });
});
