// A WAV file's samples: 16-bit PCM as an Int16Array, 32-bit float as a
// Float32Array (plain or WAVE_FORMAT_EXTENSIBLE), one channel of it.
import { readFile } from 'node:fs/promises';

const PCM = 1, FLOAT = 3, EXTENSIBLE = 0xfffe;

function fail(name, why) {
  throw new Error(`velmora-vad: ${name}: ${why}`);
}

/**
 * @param {Uint8Array} bytes
 * @param {{channel?: number, name?: string}} [options]
 */
export function parseWav(bytes, { channel, name = 'WAV data' } = {}) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') fail(name, 'not a RIFF WAVE file');
  let fmt = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = tag(at), size = v.getUint32(at + 4, true), body = at + 8;
    if (id === 'fmt ') {
      if (size < 16) fail(name, 'fmt chunk too short');
      let format = v.getUint16(body, true);
      if (format === EXTENSIBLE && size >= 40) format = v.getUint16(body + 24, true);
      fmt = { format, channels: v.getUint16(body + 2, true), sampleRate: v.getUint32(body + 4, true),
        bits: v.getUint16(body + 14, true) };
    } else if (id === 'data') {
      if (!fmt) fail(name, 'data chunk before the fmt chunk');
      const { format, channels, sampleRate, bits } = fmt;
      let Kind;
      if (format === PCM && bits === 16) Kind = Int16Array;
      else if (format === FLOAT && bits === 32) Kind = Float32Array;
      else fail(name, `${bits}-bit ${format === FLOAT ? 'float' : 'format ' + format} samples; ` +
        'only 16-bit PCM and 32-bit float are read');
      if (channels < 1) fail(name, 'no channels');
      const c = channel ?? (channels === 1 ? 1 : 0);
      if (!Number.isInteger(c) || c < 1 || c > channels) {
        fail(name, `${channels} channels: choose one with { channel: 1 to ${channels} }`);
      }
      const frames = Math.floor(Math.min(size, bytes.length - body) / (Kind.BYTES_PER_ELEMENT * channels));
      const samples = new Kind(frames);
      const get = Kind === Int16Array ? (o) => v.getInt16(o, true) : (o) => v.getFloat32(o, true);
      const stride = Kind.BYTES_PER_ELEMENT * channels;
      for (let i = 0, o = body + (c - 1) * Kind.BYTES_PER_ELEMENT; i < frames; i++, o += stride) {
        samples[i] = get(o);
      }
      return { sampleRate, channels, samples };
    }
    at = body + size + (size & 1);
  }
  fail(name, fmt ? 'no data chunk' : 'no fmt chunk');
}

/**
 * Reads a WAV file: `{ sampleRate, channels, samples }`.
 * @param {string | URL} path
 * @param {{channel?: number}} [options]
 */
export async function readWav(path, options = {}) {
  let bytes;
  try {
    bytes = await readFile(path);
  } catch (e) {
    fail(String(path), e.message);
  }
  return parseWav(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength),
    { ...options, name: String(path) });
}
