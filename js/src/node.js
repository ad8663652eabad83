// Node entry point: the module read from the file system (or fetched, for a
// caller-given http(s) URL), and the WAV reader.
import { readFile } from 'node:fs/promises';
import { makeApi } from './api.js';

async function fetchBytes(source) {
  const url = source instanceof URL ? source : new URL(String(source), 'file://' + process.cwd() + '/');
  if (url.protocol === 'file:') return readFile(url);
  const r = await fetch(url);
  if (!r.ok) throw new Error(`velmora-vad: ${url.href}: HTTP ${r.status}`);
  return r.arrayBuffer();
}

const api = makeApi(fetchBytes);
export const createVad = api.createVad;
export const speechTimestamps = api.speechTimestamps;
export { readWav } from './wav.js';
export { encodeWav, parseWav } from './wav-format.js';
