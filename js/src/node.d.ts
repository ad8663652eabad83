import type { Wav, WavOptions } from './common.js';
export * from './common.js';

/** Reads a WAV file (the encodings of parseWav). */
export function readWav(path: string | URL, options?: WavOptions): Promise<Wav>;
