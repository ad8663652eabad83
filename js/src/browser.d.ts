import type { AutoOptions, DetectorSettings, SegmentRules, Settings, WasmSource } from './common.js';
export * from './common.js';

export interface Frame {
  endSample: number;
  /** Seconds since the start of listening, at the detector's rate. */
  time: number;
  levelDb: number;
  scoreDb: number;
  thresholdDb: number;
  decision: number;
  /** The speech model's probability of speech, 0 to 1; null without the model. */
  probability: number | null;
  settings: Settings;
}

export interface MicVADOptions extends DetectorSettings, AutoOptions, SegmentRules {
  /** A segment's start, once it is sure to be kept; seconds. */
  onSpeechStart?: (span: { start: number }) => void;
  /** The utterance at mic.sampleRate, padding included (encodeWav makes a file of it). */
  onSpeechEnd?: (audio: Float32Array, span: { start: number; end: number }) => void;
  /** Voice too short to keep (not longer than minSpeechMs): no segment; seconds. */
  onVADMisfire?: (span: { start: number; end: number }) => void;
  onFrame?: (frame: Frame) => void;
  /** A caller-given stream (not stopped by destroy()); default getUserMedia. */
  stream?: MediaStream;
  audioContext?: AudioContext;
  /** Start listening at once (default true). */
  startOnLoad?: boolean;
  wasm?: WasmSource;
}

export declare class MicVAD {
  static create(options?: MicVADOptions): Promise<MicVAD>;
  readonly sampleRate: number;
  readonly detectorRate: number;
  /** Samples per detector frame, at detectorRate. */
  readonly frameSamples: number;
  readonly settings: Settings;
  readonly listening: boolean;
  readonly context: AudioContext;
  start(): Promise<void>;
  pause(): void;
  destroy(): Promise<void>;
}
