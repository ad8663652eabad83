// Browser entry point: the module fetched (next to this file by default).
import { makeApi } from './api.js';
import { makeMicVAD } from './mic-vad.js';

async function fetchBytes(source) {
  const r = await fetch(source);
  if (!r.ok) throw new Error(`velmora-vad: ${source}: HTTP ${r.status}`);
  return r.arrayBuffer();
}

const api = makeApi(fetchBytes);
export const createVad = api.createVad;
export const speechTimestamps = api.speechTimestamps;
export const MicVAD = makeMicVAD(api.compiled);
export { encodeWav, parseWav } from './wav-format.js';
