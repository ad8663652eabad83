import type { DetectorSettings, SegmentRules, Settings, WasmSource } from './common.js';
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

export interface MicVADOptions extends DetectorSettings, SegmentRules {
  /** Automatic settings (default true). */
  auto?: boolean;
  /** Voice only with speech cues beyond level; default: `auto`. */
  cues?: boolean;
  onSpeechStart?: (span: { start: number }) => void;
  /** The utterance at mic.sampleRate, padding included. */
  onSpeechEnd?: (audio: Float32Array, span: { start: number; end: number }) => void;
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
  readonly settings: Settings;
  readonly listening: boolean;
  readonly context: AudioContext;
  start(): Promise<void>;
  pause(): void;
  destroy(): Promise<void>;
}
