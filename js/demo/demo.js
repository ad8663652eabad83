// The demo page: the microphone through MicVAD, and speechTimestamps on a
// chosen file.
import { MicVAD, speechTimestamps } from '../dist/browser.js';

const $ = (id) => document.getElementById(id);
const timeline = $('timeline').getContext('2d');
const utterances = [];
window.demo = { utterances, frames: 0, ready: false };
let mic = null;

function showSettings(s, mic) {
  const f = (v, unit) => (Number.isFinite(v) ? `${Math.round(v * 10) / 10} ${unit}` : '-');
  const values = [f(s.attenuation, 'dB'), f(s.threshold, 'dB'), `${s.hangover} frames`,
    f(s.noiseDb, 'dB'), f(s.speechDb, 'dB'), `${mic.sampleRate} Hz in, detector at ${mic.detectorRate} Hz`];
  $('settings').querySelectorAll('dd').forEach((dd, i) => { dd.textContent = values[i]; });
}

function onFrame(f) {
  window.demo.frames++;
  $('level').value = f.levelDb;
  const c = timeline.canvas, h = c.height;
  timeline.drawImage(c, -2, 0);  // scroll left by one frame
  timeline.fillStyle = f.decision ? '#3a3' : '#ddd';
  timeline.fillRect(c.width - 2, 0, 2, h);
  const y = Math.max(0, Math.min(h, (-f.levelDb / 90) * h));
  timeline.fillStyle = '#333';
  timeline.fillRect(c.width - 2, y, 2, 2);
}

function onSpeechEnd(audio, span) {
  const seconds = audio.length / mic.sampleRate;
  utterances.push({ seconds, ...span });
  const li = document.createElement('li');
  const play = document.createElement('button');
  play.textContent = 'play';
  play.onclick = () => {
    const buf = mic.context.createBuffer(1, audio.length, mic.sampleRate);
    buf.copyToChannel(audio, 0);
    const src = mic.context.createBufferSource();
    src.buffer = buf;
    src.connect(mic.context.destination);
    src.start();
  };
  li.append(`${seconds.toFixed(2)} s at ${span.start.toFixed(2)} s `, play);
  $('utterances').append(li);
}

$('start').onclick = async () => {
  if (!mic) {
    $('status').textContent = 'starting...';
    mic = await MicVAD.create({ onFrame, onSpeechEnd, startOnLoad: false,
      onSpeechStart: () => { $('status').textContent = 'speech'; } });
    showSettings(mic.settings, mic);
    setInterval(() => showSettings(mic.settings, mic), 500);
    window.demo.mic = mic;
    window.demo.ready = true;
  }
  if (mic.listening) {
    mic.pause();
    $('start').textContent = 'Start microphone';
    $('status').textContent = 'paused';
  } else {
    await mic.start();
    $('start').textContent = 'Pause';
    $('status').textContent = 'listening';
  }
};

$('file').onchange = async () => {
  const file = $('file').files[0];
  if (!file) return;
  const status = $('file-status');
  status.className = '';
  status.textContent = 'decoding...';
  const rate = 16000;
  let pcm;
  try {
    const ctx = new OfflineAudioContext(1, 1, rate);
    pcm = (await ctx.decodeAudioData(await file.arrayBuffer())).getChannelData(0);
  } catch (e) {
    status.className = 'error';
    status.textContent = `${file.name}: not audio this browser can decode (${e.message || e.name})`;
    window.demo.fileError = status.textContent;
    return;
  }
  // The package's defaults, as MicVAD's, so that a recording gives what the
  // microphone gave.
  const segs = await speechTimestamps(pcm, { sampleRate: rate });
  const g = $('segments').getContext('2d'), w = g.canvas.width, h = g.canvas.height;
  const seconds = pcm.length / rate;
  g.clearRect(0, 0, w, h);
  g.fillStyle = '#9c9';
  for (const s of segs) g.fillRect((s.start / seconds) * w, 0, ((s.end - s.start) / seconds) * w, h);
  g.fillStyle = '#333';
  const step = Math.max(1, Math.floor(pcm.length / w));
  for (let x = 0; x < w; x++) {
    let peak = 0;
    for (let i = x * step; i < (x + 1) * step && i < pcm.length; i++) peak = Math.max(peak, Math.abs(pcm[i]));
    g.fillRect(x, h / 2 - peak * h / 2, 1, Math.max(1, peak * h));
  }
  status.textContent = `${file.name}: ${seconds.toFixed(1)} s, ${segs.length} segments`;
  window.demo.fileSegments = segs.length;
};
