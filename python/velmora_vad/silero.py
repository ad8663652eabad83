"""silero-vad's model object, for scripts written for silero-vad: its
``load_silero_vad()`` gives an object that ``get_speech_timestamps`` and
``VADIterator`` take in place of the sampling rate, and that gives a speech
probability per chunk, ``model(chunk, sampling_rate).item()``."""

from typing import Any, Optional

import numpy as np

from .detector import Vad


class SpeechModel:
    """Stands for silero-vad's model: ``model(chunk, sr)`` runs the chunk
    through one ``Vad`` per stream (automatic settings, or the settings
    given to ``load_silero_vad``) and returns the speech model's probability
    of the chunk's latest frame as a numpy float (``.item()`` gives the
    Python float); where the library has no speech model, the detector's
    decision (0.0 or 1.0). ``reset_states()`` starts a new stream."""

    def __init__(self, **settings: Any) -> None:
        Vad(16000, **settings)  # checks the settings now
        self._settings = settings
        self._vad: Optional[Vad] = None

    def __call__(self, chunk: Any, sr: int) -> np.float64:
        if self._vad is None or self._vad.sample_rate != sr:
            self._vad = Vad(sr, **self._settings)
        if type(chunk).__module__.split(".")[0] == "torch":
            chunk = chunk.detach().cpu().numpy()
        decision = self._vad.process(chunk)
        p = self._vad.probability
        return np.float64(float(decision) if p is None else p)

    def reset_states(self) -> None:
        if self._vad is not None:
            self._vad.reset()


def load_silero_vad(onnx: bool = False, **settings: Any) -> SpeechModel:
    """silero-vad's ``load_silero_vad()``: nothing to load here (the model is
    in the library); ``onnx`` is accepted and ignored; ``settings`` are
    ``Vad``'s, for the probabilities the object gives."""
    del onnx
    return SpeechModel(**settings)
