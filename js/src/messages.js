// The messages between MicVAD on the main thread and its AudioWorklet
// processor: commands to the processor, as strings, and what it posts back,
// as objects whose `type` is one of the others.
export const Message = Object.freeze({
  // To the processor.
  START: 'start',           // listen: a new stream
  PAUSE: 'pause',
  DESTROY: 'destroy',
  // From the processor.
  READY: 'ready',           // { detectorRate, frameSamples, settings }
  FRAMES: 'frames',         // { frames, settings }
  SPEECH_START: 'speech-start', // { start }
  SPEECH_END: 'speech-end', // { start, end, audio }
  MISFIRE: 'misfire',       // { start, end }: voice too short to keep
});
