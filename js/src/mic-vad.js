// Live microphone detection: the decisions layer in an AudioWorklet at the
// audio context's rate, with callbacks on the main thread.
const DEFAULTS = { auto: true, noWarmup: true, minSpeechMs: 250, minSilenceMs: 300, padMs: 30 };
const OPTION_NAMES = ['auto', 'attenuation', 'threshold', 'hangover', 'minSpeechMs',
  'minSilenceMs', 'padMs', 'noWarmup'];

export function makeMicVAD(compiled) {
  return class MicVAD {
    /** @param {import('./browser.js').MicVADOptions} options */
    static async create(options = {}) {
      const o = { ...DEFAULTS, ...options };
      const detector = {};
      for (const k of OPTION_NAMES) if (o[k] !== undefined) detector[k] = o[k];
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
          node.port.onmessage = ({ data }) => (data.type === 'ready' ? resolve(data) : undefined);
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
      /** The settings in force, as the automatic settings chose them. */
      this.settings = ready.settings;
      this.listening = false;
      node.port.onmessage = ({ data }) => this.#message(data);
    }

    #message(m) {
      const o = this.options;
      if (m.type === 'frames') {
        this.settings = m.settings;
        if (o.onFrame) for (const f of m.frames) o.onFrame({ ...f, time: f.endSample / this.detectorRate, settings: m.settings });
      } else if (m.type === 'start') {
        o.onSpeechStart?.({ start: m.start / this.sampleRate });
      } else if (m.type === 'end') {
        o.onSpeechEnd?.(m.audio, { start: m.start / this.sampleRate, end: m.end / this.sampleRate });
      }
    }

    async start() {
      if (!this.node) throw new Error('velmora-vad: the MicVAD is destroyed');
      await this.context.resume();
      this.node.port.postMessage('start');
      this.listening = true;
    }

    pause() {
      if (!this.node) return;
      this.node.port.postMessage('pause');
      this.listening = false;
    }

    async destroy() {
      if (!this.node) return;
      this.node.port.postMessage('destroy');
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
