// Live microphone detection: the decisions layer in an AudioWorklet at the
// audio context's rate, with callbacks on the main thread. What is not
// given is the library's default: automatic settings, the C option table's
// segment rules.
import { Message } from './messages.js';
import { refuseRemoved } from './vad.js';

// The options that go to the detector in the worklet.
const DETECTOR_OPTIONS = ['auto', 'mode', 'attenuation', 'threshold', 'hangover', 'minSpeechMs',
  'minSilenceMs', 'padMs', 'maxSpeechMs', 'noWarmup'];

export function makeMicVAD(compiled) {
  return class MicVAD {
    /** @param {import('./browser.js').MicVADOptions} options */
    static async create(options = {}) {
      refuseRemoved(options);
      const o = { ...options };
      const detector = {};
      for (const k of DETECTOR_OPTIONS) if (o[k] !== undefined) detector[k] = o[k];
      const ownStream = !o.stream;
      const stream = o.stream ?? await navigator.mediaDevices.getUserMedia({
        audio: { channelCount: 1, echoCancellation: true, autoGainControl: true, noiseSuppression: true } });
      const ownContext = !o.audioContext;
      const ctx = o.audioContext ?? new AudioContext();
      try {
        const [module] = await Promise.all([compiled(o.wasm),
          ctx.audioWorklet.addModule(new URL('./worklet.js', import.meta.url))]);
        const node = new AudioWorkletNode(ctx, 'velmora-vad', {
          numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
          channelCount: 1, channelCountMode: 'explicit', channelInterpretation: 'speakers',
          processorOptions: { module, options: detector } });
        const ready = new Promise((resolve, reject) => {
          node.port.onmessage = ({ data }) => (data.type === Message.READY ? resolve(data) : undefined);
          node.onprocessorerror = (e) => reject(new Error('velmora-vad: the worklet failed: ' + e.message));
        });
        const source = ctx.createMediaStreamSource(stream);
        source.connect(node);
        node.connect(ctx.destination);  // pulled by the graph; its output is silence
        const mic = new MicVAD(o, ctx, node, source, stream, ownStream, ownContext, await ready);
        if (o.startOnLoad !== false) await mic.start();
        return mic;
      } catch (e) {
        if (ownStream) stream.getTracks().forEach((t) => t.stop());
        if (ownContext) ctx.close();
        throw e;
      }
    }

    constructor(o, ctx, node, source, stream, ownStream, ownContext, ready) {
      this.options = o;
      this.context = ctx;
      this.node = node;
      this.source = source;
      this.stream = stream;
      this.own = { stream: ownStream, context: ownContext };
      /** The rate of the audio delivered (the context's). */
      this.sampleRate = ctx.sampleRate;
      /** The rate the detector runs at: sampleRate, or the nearest supported one. */
      this.detectorRate = ready.detectorRate;
      /** Samples per detector frame, at detectorRate. */
      this.frameSamples = ready.frameSamples;
      /** The settings in force, as the automatic settings chose them. */
      this.settings = ready.settings;
      this.listening = false;
      node.port.onmessage = ({ data }) => this.#message(data);
    }

    #message(m) {
      const o = this.options;
      const span = () => ({ start: m.start / this.sampleRate, end: m.end / this.sampleRate });
      if (m.type === Message.FRAMES) {
        this.settings = m.settings;
        if (o.onFrame) for (const f of m.frames) o.onFrame({ ...f, time: f.endSample / this.detectorRate, settings: m.settings });
      } else if (m.type === Message.SPEECH_START) {
        o.onSpeechStart?.({ start: m.start / this.sampleRate });
      } else if (m.type === Message.SPEECH_END) {
        o.onSpeechEnd?.(m.audio, span());
      } else if (m.type === Message.MISFIRE) {
        o.onVADMisfire?.(span());
      }
    }

    async start() {
      if (!this.node) throw new Error('velmora-vad: the MicVAD is destroyed');
      await this.context.resume();
      this.node.port.postMessage(Message.START);
      this.listening = true;
    }

    pause() {
      if (!this.node) return;
      this.node.port.postMessage(Message.PAUSE);
      this.listening = false;
    }

    async destroy() {
      if (!this.node) return;
      this.node.port.postMessage(Message.DESTROY);
      this.source.disconnect();
      this.node.disconnect();
      this.node.port.onmessage = null;
      this.node = null;
      this.listening = false;
      if (this.own.stream) this.stream.getTracks().forEach((t) => t.stop());
      if (this.own.context) await this.context.close();
    }
  };
}
