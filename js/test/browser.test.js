// MicVAD in Debian's chromium (headless, driven by puppeteer-core): the demo
// page, served from the installed package, listens to a fake microphone
// playing generated sentences with pauses, and must deliver one utterance
// per sentence of about its length. Leaves a screenshot of the page in the
// artefacts folder.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';
import { after, before, it } from 'node:test';
import { artefactDir, scratch, SENTENCES, speechFile } from './support.js';

const source = process.env.VELMORA_VAD_SOURCE;
const puppeteer = createRequire(join(source, 'package.json'))('puppeteer-core');

function chromiumPath() {
  if (process.env.VELMORA_VAD_CHROMIUM) return process.env.VELMORA_VAD_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH: install it or set VELMORA_VAD_CHROMIUM');
}

let server, browser, url;
const dir = scratch();
const mic = speechFile(dir, 16000);

before(async () => {
  server = spawn(process.execPath, [join(source, 'demo/serve.js'), '--port', '0'], {
    env: { ...process.env, VELMORA_VAD_DIST: join(process.env.VELMORA_VAD_PACKAGE, 'dist') },
    stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(server.stdout, 'data');
  url = String(line).match(/http:\S+/)[0];
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${mkdtempSync(join(tmpdir(), 'velmora-chromium-'))}`,
    '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${mic.path}`, '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
});

after(async () => {
  await browser?.close();
  server?.kill();
});

it('MicVAD: one utterance per sentence, of about its length', { timeout: 120000 }, async (t) => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // Every request the page makes is served (the favicon's too).
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`${r.url()}: HTTP ${r.status()}`); });
  await page.goto(url);
  await page.click('#start');
  await page.waitForFunction(() => window.demo.ready);
  // The fake device plays the file in a loop: its sentences come first.
  await page.waitForFunction((n) => window.demo.utterances.length >= n, { timeout: 90000 },
    SENTENCES.length);
  const got = await page.evaluate(() => window.demo.utterances);
  // The file picker: speechTimestamps on the same recording, drawn.
  const picker = await page.$('#file');
  await picker.uploadFile(mic.path);
  await page.waitForFunction(() => /segments/.test(document.querySelector('#file-status').textContent));
  const status = await page.evaluate(() => document.querySelector('#file-status').textContent);
  // As many segments as sentences, or more where the speech model's gate
  // closes in a pause inside one (the stream's utterances are held to the
  // sentences below).
  const segments = Number(/, (\d+) segments$/.exec(status)?.[1]);
  assert.ok(segments >= SENTENCES.length, status);
  await page.screenshot({ path: join(artefactDir(), 'demo.png'), fullPage: true });
  // A file that is not audio: a message, not a page stuck at "decoding".
  const notAudio = join(dir, 'notes.wav');
  writeFileSync(notAudio, 'not a recording\n');
  await picker.uploadFile(notAudio);
  await page.waitForFunction(() => window.demo.fileError);
  assert.match(await page.evaluate(() => document.querySelector('#file-status').textContent),
    /notes\.wav: not audio this browser can decode/);
  assert.deepEqual(errors, []);
  t.diagnostic(JSON.stringify(got));
  mic.spans.forEach(([start, end], i) => {
    const spoken = end - start, heard = got[i].seconds;
    assert.ok(Math.abs(heard - spoken) < 0.5 && Math.abs(got[i].start - start) < 0.3,
      `sentence ${i + 1}: ${spoken.toFixed(2)} s spoken at ${start.toFixed(2)} s, ` +
      `${heard.toFixed(2)} s delivered at ${got[i].start.toFixed(2)} s`);
  });
  const rate = await page.evaluate(() => document.querySelector('#settings').textContent);
  assert.match(rate, /44100 Hz in, detector at 44100 Hz/);
  // destroy() releases the microphone it opened and the audio graph.
  const released = await page.evaluate(async () => {
    const m = window.demo.mic, tracks = m.stream.getTracks();
    await m.destroy();
    return { ended: tracks.every((t) => t.readyState === 'ended'), context: m.context.state };
  });
  assert.deepEqual(released, { ended: true, context: 'closed' });
  await page.close();
});

it('MicVAD on a caller-given MediaStream, from a plain module script', { timeout: 120000 }, async () => {
  const page = await browser.newPage();
  await page.goto(url);
  const got = await page.evaluate(async () => {
    const { MicVAD } = await import('/dist/browser.js');
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    return new Promise((resolve, reject) => {
      const vad = MicVAD.create({
        stream,
        onSpeechEnd: async (audio) => {
          const mic = await vad;
          await mic.destroy();
          resolve({ samples: audio.length, rate: mic.sampleRate,
            live: stream.getTracks().every((t) => t.readyState === 'live') });
        },
      });
      vad.catch(reject);
    });
  });
  assert.ok(got.samples / got.rate > 0.25, `${got.samples} samples`);
  assert.equal(got.live, true, 'a caller\'s stream is left open');
  await page.close();
});
