// WAV bytes to samples and back, in any JavaScript: the entry points add
// reading files (Node) on top.
//
// Read: 8-bit (unsigned), 16-bit PCM, mu-law and A-law as an Int16Array
// (exactly, G.711's 14 and 13 bits scaled to 16 as usual); 24- and 32-bit
// PCM and 32- and 64-bit float as a Float32Array in +-1.0. Several channels:
// their mean as a Float32Array, or the one chosen with { channel }.
const PCM = 1, FLOAT = 3, ALAW = 6, MULAW = 7, EXTENSIBLE = 0xfffe;

function fail(name, why) {
  throw new Error(`velmora-vad: ${name}: ${why}`);
}

function mulaw(u) {
  u = ~u & 0xff;
  const v = ((((u & 0x0f) << 3) + 0x84) << ((u >> 4) & 7)) - 0x84;
  return u & 0x80 ? -v : v;
}

function alaw(a) {
  a ^= 0x55;
  const e = (a >> 4) & 7, m = a & 0x0f;
  const v = e === 0 ? (m << 4) + 8 : ((m << 4) + 0x108) << (e - 1);
  return a & 0x80 ? v : -v;
}

// For a format and sample size: the array kind and how to read one sample
// (as that kind holds it) at a byte offset.
function reader(v, format, bits) {
  if (format === PCM && bits === 8) return [Int16Array, (o) => (v.getUint8(o) - 128) << 8];
  if (format === PCM && bits === 16) return [Int16Array, (o) => v.getInt16(o, true)];
  if (format === PCM && bits === 24) {
    return [Float32Array, (o) => ((v.getInt8(o + 2) << 16) | v.getUint16(o, true)) / 8388608];
  }
  if (format === PCM && bits === 32) return [Float32Array, (o) => v.getInt32(o, true) / 2147483648];
  if (format === FLOAT && bits === 32) return [Float32Array, (o) => v.getFloat32(o, true)];
  if (format === FLOAT && bits === 64) return [Float32Array, (o) => v.getFloat64(o, true)];
  if (format === MULAW && bits === 8) return [Int16Array, (o) => mulaw(v.getUint8(o))];
  if (format === ALAW && bits === 8) return [Int16Array, (o) => alaw(v.getUint8(o))];
  return null;
}

const FORMAT_NAMES = { [PCM]: 'PCM', [FLOAT]: 'float', [ALAW]: 'A-law', [MULAW]: 'mu-law' };

/**
 * A WAV file's bytes as `{ sampleRate, channels, samples }`.
 * @param {Uint8Array} bytes
 * @param {{channel?: number | 'mix', name?: string}} [options]
 */
export function parseWav(bytes, { channel = 'mix', name = 'WAV data' } = {}) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') fail(name, 'not a RIFF WAVE file');
  let fmt = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = tag(at), size = v.getUint32(at + 4, true), body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > bytes.length) fail(name, 'fmt chunk too short');
      let format = v.getUint16(body, true);
      if (format === EXTENSIBLE && size >= 40) format = v.getUint16(body + 24, true);
      fmt = { format, channels: v.getUint16(body + 2, true), sampleRate: v.getUint32(body + 4, true),
        bits: v.getUint16(body + 14, true) };
    } else if (id === 'data') {
      if (!fmt) fail(name, 'data chunk before the fmt chunk');
      const { format, channels, sampleRate, bits } = fmt;
      const read = reader(v, format, bits);
      if (!read) {
        fail(name, `${bits}-bit ${FORMAT_NAMES[format] ?? 'format ' + format} samples; read are ` +
          '8-, 16-, 24- and 32-bit PCM, 32- and 64-bit float, mu-law and A-law');
      }
      if (channels < 1) fail(name, 'no channels');
      const mix = channel === 'mix' && channels > 1;
      const c = channel === 'mix' ? 1 : channel;
      if (!mix && (!Number.isInteger(c) || c < 1 || c > channels)) {
        fail(name, `${channels} channels: choose one with { channel: 1 to ${channels} }, or 'mix'`);
      }
      const width = bits / 8, stride = width * channels;
      const frames = Math.floor(Math.min(size, bytes.length - body) / stride);
      const [Kind, get] = read;
      let samples;
      if (mix) {
        // The mean of the channels, in +-1.0.
        const scale = Kind === Int16Array ? 1 / (32768 * channels) : 1 / channels;
        samples = new Float32Array(frames);
        for (let i = 0, o = body; i < frames; i++, o += stride) {
          let sum = 0;
          for (let k = 0; k < channels; k++) sum += get(o + k * width);
          samples[i] = sum * scale;
        }
      } else {
        samples = new Kind(frames);
        for (let i = 0, o = body + (c - 1) * width; i < frames; i++, o += stride) samples[i] = get(o);
      }
      return { sampleRate, channels, samples };
    }
    at = body + size + (size & 1);
  }
  fail(name, fmt ? 'no data chunk' : 'no fmt chunk');
}

/**
 * One channel of samples as a WAV file's bytes: an Int16Array as 16-bit PCM,
 * a Float32Array as 32-bit float (as onSpeechEnd's audio comes), unchanged.
 * @param {Int16Array | Float32Array} samples
 * @param {number} sampleRate
 */
export function encodeWav(samples, sampleRate) {
  const int = samples instanceof Int16Array;
  if (!int && !(samples instanceof Float32Array)) {
    throw new TypeError('velmora-vad: samples must be an Int16Array or a Float32Array');
  }
  if (!Number.isInteger(sampleRate) || sampleRate < 1 || sampleRate > 0x7fffffff) {
    throw new RangeError(`velmora-vad: sampleRate ${sampleRate} is not a rate in Hz`);
  }
  const width = int ? 2 : 4, data = samples.length * width;
  const out = new Uint8Array(44 + data), v = new DataView(out.buffer);
  const text = (at, s) => { for (let i = 0; i < 4; i++) out[at + i] = s.charCodeAt(i); };
  text(0, 'RIFF');
  v.setUint32(4, 36 + data, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, int ? PCM : FLOAT, true);
  v.setUint16(22, 1, true);
  v.setUint32(24, sampleRate, true);
  v.setUint32(28, sampleRate * width, true);
  v.setUint16(32, width, true);
  v.setUint16(34, 8 * width, true);
  text(36, 'data');
  v.setUint32(40, data, true);
  for (let i = 0, o = 44; i < samples.length; i++, o += width) {
    if (int) v.setInt16(o, samples[i], true);
    else v.setFloat32(o, samples[i], true);
  }
  return out;
}
