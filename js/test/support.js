// Shared by the tests: the audio they run on (generated with espeak-ng and
// sox, as a user makes recordings), the command-line tool they compare
// with, and where artefacts go. The tests run from a folder where the
// packed package is installed (test/run.js), importing it by its name.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SENTENCES = [
  'The quick brown fox jumps over the lazy dog.',
  'Voice detection in a web page should be small and fast.',
  'Every block of twenty milliseconds gets a decision.',
];
export const PAUSE_S = 1.5;

// The installed package's wasm file, through its exports.
export const wasmPath = createRequire(import.meta.url).resolve('velmora-vad/velmora-vad.wasm');

export const tool = process.env.VELMORA_VAD_TOOL;
if (!tool) throw new Error('VELMORA_VAD_TOOL must name the velmora-vad tool');

export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-js-'));
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function run(cmd, args) {
  return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The sentences spoken with pauses between them (and before the first and
// after the last), with faint pink noise, as a WAV at rate in the encoding
// given (sox's -e signed-integer -b 16, or floating-point -b 32), gain in dB
// applied after the mix. Returns the file's path and each sentence's
// [start, end] in seconds.
export function speechFile(dir, rate, { float = false, gain = 0, channels = 1 } = {}) {
  const parts = [];
  const spans = [];
  let t = PAUSE_S;
  SENTENCES.forEach((s, i) => {
    const raw = join(dir, `s${i}.wav`);
    run('espeak-ng', ['-w', raw, s]);
    const part = join(dir, `p${i}-${rate}.wav`);
    run('sox', ['-R', raw, '-r', String(rate), part, 'pad', i === 0 ? String(PAUSE_S) : '0', String(PAUSE_S)]);
    const len = Number(run('soxi', ['-D', raw]));
    spans.push([t, t + len]);
    t += len + PAUSE_S;
    parts.push(part);
  });
  const speech = join(dir, `speech-${rate}.wav`);
  run('sox', ['-R', ...parts, speech]);
  const seconds = run('soxi', ['-D', speech]).trim();
  const noise = join(dir, `noise-${rate}.wav`);
  run('sox', ['-R', '-n', '-r', String(rate), '-c', '1', noise, 'synth', seconds, 'pinknoise', 'vol', '0.003']);
  const name = join(dir, `mix-${rate}-${float ? 'f32' : 's16'}-${gain}-${channels}.wav`);
  const enc = float ? ['-e', 'floating-point', '-b', '32'] : ['-e', 'signed-integer', '-b', '16'];
  run('sox', ['-R', '-m', speech, noise, ...enc, '-c', String(channels), name, 'gain', String(gain)]);
  return { path: name, spans };
}

// The tool's segments for a file, in samples at rate.
// With stdin, the file is given on standard input ("-"), as a stream whose
// length is not known ahead.
export function toolSegments(file, rate, args, { stdin = false } = {}) {
  const out = JSON.parse(stdin
    ? execFileSync(tool, ['--format', 'json', ...args, '-'], { encoding: 'utf8', input: readFileSync(file),
      stdio: ['pipe', 'pipe', 'pipe'] })
    : run(tool, ['--format', 'json', ...args, file]));
  return out.files[0].segments.map((s) => [Math.round(s.start * rate), Math.round(s.end * rate)]);
}

export function artefactDir() {
  const dir = process.env.VELMORA_VAD_ARTEFACTS ?? join(process.cwd(), 'artefacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// The tool's automatic settings, as the package's.
export const TOOL_AUTO = ['--auto'];

const TOOL_FLAGS = { attenuation: '--attenuation', threshold: '--threshold', hangover: '--hangover',
  minSpeechMs: '--min-speech', minSilenceMs: '--min-silence', padMs: '--pad', mode: '--mode' };

// The tool's arguments for what the package's speechTimestamps does with
// options: the automatic settings unless auto is false, and every segment
// rule given, the C table's default (defaults) where it is not.
export function toolArgs(options, defaults) {
  const args = options.auto === false ? [] : [...TOOL_AUTO];
  for (const [k, flag] of Object.entries(TOOL_FLAGS)) {
    const v = options[k] ?? defaults[k];
    if (v !== undefined) args.push(flag, String(v));
  }
  if (options.noWarmup) args.push('--no-warmup');
  if (options.blockSamples) args.push('--block-bytes', String(2 * options.blockSamples));
  return args;
}
