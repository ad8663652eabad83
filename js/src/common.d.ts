/** Where the WebAssembly module comes from: by default next to the package's JavaScript. */
export type WasmSource = URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module;

export interface DetectorSettings {
  /** Input attenuation in dB, an integer from -96 to 200 (default 36; 0 is the bypass). */
  attenuation?: number;
  /** Decision threshold in dB, -1000 to 1000 (default: the rate's, -4 to -10). */
  threshold?: number;
  /** Hangover in frames, an integer from 0 to 998 (default 45). */
  hangover?: number;
}

export interface VadOptions extends DetectorSettings {
  /** One of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 (default 16000). */
  sampleRate?: number;
  /** Automatic settings from the input's levels (the library's decisions layer), 20 ms blocks. */
  auto?: boolean;
  wasm?: WasmSource;
}

/** Segment rules in ms (0 to 3600000, 0: off), as silero-vad's get_speech_timestamps. */
export interface SegmentRules {
  minSpeechMs?: number;
  minSilenceMs?: number;
  padMs?: number;
  /** No voice for the detector's warm-up frames and their hangover. */
  noWarmup?: boolean;
}

export interface Settings {
  attenuation: number;
  threshold: number;
  hangover: number;
  /** Present with automatic settings: what they measured. */
  frames?: number;
  noiseDb?: number;
  speechDb?: number;
  separated?: boolean;
  choices?: number;
}

export interface Vad {
  readonly sampleRate: number;
  readonly settings: Settings;
  /** The latest decision after the block: 1 voice, 0 none. Floats are x32768, rounded, clipped. */
  process(pcm: Int16Array | Float32Array): 0 | 1;
  reset(): void;
  /** Releases the detector; any later call throws. */
  close(): void;
}

export interface Segment {
  /** Seconds. */
  start: number;
  end: number;
}

export interface TimestampOptions extends VadOptions, SegmentRules {
  /** Block length in samples, an integer from 1 to 16383 (default 20 ms at the rate). */
  blockSamples?: number;
}

export function createVad(options?: VadOptions): Promise<Vad>;
export function speechTimestamps(pcm: Int16Array | Float32Array,
  options?: TimestampOptions): Promise<Segment[]>;
