// How many detectors one module holds at once (scripts/measure/bench-wasm.sh):
// plain (auto: false) and automatic ones made until the module refuses, with
// the memory it then has and the bytes a detector takes.
//
//   node bench/capacity.js [PACKAGE]
const [pkg = '../dist/node.js'] = process.argv.slice(2);
const { createVad } = await import(pkg.startsWith('.') ? new URL(pkg, import.meta.url) : pkg);
const { readFile } = await import('node:fs/promises');
const wasm = await readFile(new URL('velmora-vad.wasm', new URL(pkg, import.meta.url)));
for (const [name, options] of [['plain', { auto: false }], ['automatic', {}]]) {
  // A module instance of its own for each kind.
  const own = new Uint8Array(wasm);
  const first = await createVad({ wasm: own, ...options });
  const memory = first.engine.memory, start = memory.buffer.byteLength;
  const all = [first];
  let error = '';
  for (;;) {
    try {
      all.push(await createVad({ wasm: own, ...options }));
    } catch (e) {
      error = e.message;
      break;
    }
  }
  const end = memory.buffer.byteLength;
  console.log(`${name}: ${all.length} live detectors, memory ${start} to ${end} bytes, ` +
    `${Math.round((end - start) / (all.length - 1))} bytes each (then: ${error})`);
  for (const v of all) v.close();
}
