"""A script written for silero-vad, as its README and examples use it: speech
timestamps of a file with the usual arguments, the speech audio saved, the
streaming iterator over 512-sample chunks, and probabilities per chunk.
test_silero_example.py runs it with only its import line changed. Usage:
silero_example.py AUDIO_FILE OUTPUT_FOLDER"""

import json
import sys

from silero_vad import (VADIterator, collect_chunks, get_speech_timestamps, load_silero_vad,
                        read_audio, save_audio)

SAMPLING_RATE = 16000
path, out = sys.argv[1], sys.argv[2]

model = load_silero_vad()
wav = read_audio(path, sampling_rate=SAMPLING_RATE)
speech_timestamps = get_speech_timestamps(
    wav,
    model,
    threshold=0.5,
    sampling_rate=SAMPLING_RATE,
    min_speech_duration_ms=250,
    max_speech_duration_s=float("inf"),
    min_silence_duration_ms=100,
    speech_pad_ms=30,
    return_seconds=True,  # Return speech timestamps in seconds (default is samples)
)
print(json.dumps({"timestamps": speech_timestamps}))

samples = get_speech_timestamps(wav, model, sampling_rate=SAMPLING_RATE)
save_audio(f"{out}/only_speech.wav", collect_chunks(samples, wav), sampling_rate=SAMPLING_RATE)

vad_iterator = VADIterator(model, sampling_rate=SAMPLING_RATE)
window_size_samples = 512 if SAMPLING_RATE == 16000 else 256
events = []
for i in range(0, len(wav), window_size_samples):
    chunk = wav[i: i + window_size_samples]
    if len(chunk) < window_size_samples:
        break
    speech_dict = vad_iterator(chunk, return_seconds=True)
    if speech_dict:
        events.append(speech_dict)
vad_iterator.reset_states()  # reset model states after each audio
print(json.dumps({"events": events}))

speech_probs = []
for i in range(0, len(wav), window_size_samples):
    chunk = wav[i: i + window_size_samples]
    if len(chunk) < window_size_samples:
        break
    speech_prob = model(chunk, SAMPLING_RATE).item()
    speech_probs.append(speech_prob)
model.reset_states()
print(json.dumps({"probabilities": speech_probs}))
