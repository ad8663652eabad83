export * from './common.js';

export interface Wav {
  sampleRate: number;
  channels: number;
  /** One channel: Int16Array for 16-bit PCM, Float32Array for 32-bit float. */
  samples: Int16Array | Float32Array;
}

/** Reads a 16-bit PCM or 32-bit float WAV file; `channel` (1-based) picks one of several. */
export function readWav(path: string | URL, options?: { channel?: number }): Promise<Wav>;
export function parseWav(bytes: Uint8Array, options?: { channel?: number; name?: string }): Wav;
