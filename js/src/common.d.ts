// Ranges and defaults below are the C option table's (velmora_vad_option);
// test/types.test.js checks each against it.

/** Where the WebAssembly module comes from: by default next to the package's JavaScript. */
export type WasmSource = URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module;

export interface DetectorSettings {
  /** Input attenuation in dB, an integer, -96 to 200 (0 is the bypass); given, it wins over the automatic choice. */
  attenuation?: number;
  /** Decision threshold in dB, -1000 to 1000; given, it wins over the automatic choice. */
  threshold?: number;
  /** Hangover in frames, an integer, 0 to 998; given, it wins over the automatic choice. */
  hangover?: number;
}

export interface AutoOptions {
  /**
   * The automatic settings from the input's levels (the library's decisions
   * layer, 20 ms blocks): default true. false: the device's fixed settings.
   */
  auto?: boolean;
  /** Aggressiveness, as py-webrtcvad's: an integer, -1 to 3 (-1: none, 3: most aggressive); needs auto. */
  mode?: number;
}

export interface VadOptions extends DetectorSettings, AutoOptions {
  /** One of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 (default 16000). */
  sampleRate?: number;
  wasm?: WasmSource;
}

/** Segment rules in ms, as silero-vad's get_speech_timestamps; 0: off. */
export interface SegmentRules {
  /** Segments not longer than this are dropped: 0 to 3600000 ms (default 250). */
  minSpeechMs?: number;
  /** Silences shorter than this are bridged: 0 to 3600000 ms (default 200). */
  minSilenceMs?: number;
  /** Segments are widened by this on each side: 0 to 3600000 ms (default 30). */
  padMs?: number;
  /**
   * Segments longer than this are split, at the longest silence inside where
   * there is one (silero-vad's max_speech_duration_s): 0 to 3600000 ms (default 0, no limit).
   */
  maxSpeechMs?: number;
  /** No voice for the detector's warm-up frames and their hangover (default: with auto). */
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
  /** Samples per detector frame at this rate (512 at 16 kHz). */
  readonly frameSamples: number;
  readonly settings: Settings;
  /**
   * The latest decision after the block: 1 voice, 0 none. Floats are x32768,
   * rounded, clipped. With automatic settings, that of the latest 20 ms block.
   */
  process(pcm: Int16Array | Float32Array): 0 | 1;
  reset(): void;
  /** Releases the detector; any later call throws. A detector dropped unclosed is released once collected. */
  close(): void;
}

export interface Segment {
  /** Seconds. */
  start: number;
  end: number;
}

export interface TimestampOptions extends VadOptions, SegmentRules {
  /** Block length in samples, an integer, 1 to 16383 (default 20 ms at the rate). */
  blockSamples?: number;
}

export interface Wav {
  sampleRate: number;
  channels: number;
  /**
   * Int16Array for 8- and 16-bit PCM, mu-law and A-law; Float32Array (+-1.0)
   * for 24- and 32-bit PCM, float, and the mean of several channels.
   */
  samples: Int16Array | Float32Array;
}

export interface WavOptions {
  /** A channel, 1-based, or 'mix' (the default): the mean of them all. */
  channel?: number | 'mix';
}

export function createVad(options?: VadOptions): Promise<Vad>;
export function speechTimestamps(pcm: Int16Array | Float32Array,
  options?: TimestampOptions): Promise<Segment[]>;
/** WAV bytes: 8-, 16-, 24-, 32-bit PCM, 32- and 64-bit float, mu-law, A-law. */
export function parseWav(bytes: Uint8Array, options?: WavOptions & { name?: string }): Wav;
/** One channel as a WAV file: Int16Array as 16-bit PCM, Float32Array as 32-bit float. */
export function encodeWav(samples: Int16Array | Float32Array, sampleRate: number): Uint8Array;
