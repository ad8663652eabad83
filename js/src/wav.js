// Reading WAV files in Node (the formats: wav-format.js).
import { readFile } from 'node:fs/promises';
import { parseWav } from './wav-format.js';

/**
 * Reads a WAV file: `{ sampleRate, channels, samples }`.
 * @param {string | URL} path
 * @param {{channel?: number | 'mix'}} [options]
 */
export async function readWav(path, options = {}) {
  let bytes;
  try {
    bytes = await readFile(path);
  } catch (e) {
    throw new Error(`velmora-vad: ${String(path)}: ${e.message}`);
  }
  return parseWav(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength),
    { ...options, name: String(path) });
}
