"""Detectors on eight threads give what they give one after another."""

import threading

import numpy as np

import velmora_vad as vv
from test_streaming import bursts

THREADS = 8


def run_all(jobs, threaded):
    results = [None] * len(jobs)

    def work(i):
        results[i] = jobs[i]()

    if not threaded:
        for i in range(len(jobs)):
            work(i)
        return results
    start = threading.Barrier(len(jobs))
    threads = [threading.Thread(target=lambda i=i: (start.wait(), work(i)))
               for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def test_threads_with_a_detector_each():
    rates = [vv.SUPPORTED_RATES[i % len(vv.SUPPORTED_RATES)] for i in range(THREADS)]
    signals = [bursts(rate, seed=i) for i, rate in enumerate(rates)]

    def blocks(i):
        # Small blocks, many calls, each with its own settings.
        vad = vv.Vad(rates[i], attenuation=20 + i, hangover=i)
        step = rates[i] // 50
        decisions = [vad.process(signals[i][a:a + step]) for a in range(0, len(signals[i]), step)]
        return decisions, vad.frames

    def whole(i):
        vad = vv.Vad(rates[i], hangover=i)
        return vad.process(signals[i]), vad.frames

    def segments(i):
        return vv.speech_timestamps(signals[i], rates[i], hangover=i, pad_ms=30, min_silence_ms=100)

    def stream(i):
        it = vv.VADIterator(rates[i], hangover=i, pad_ms=30)
        events = []
        for a in range(0, len(signals[i]), 1000):
            events += it.events(signals[i][a:a + 1000])
        return events + it.finish()

    for job in (blocks, whole, segments, stream):
        jobs = [lambda i=i: job(i) for i in range(THREADS)]
        sequential = run_all(jobs, threaded=False)
        parallel = run_all(jobs, threaded=True)
        for s, p in zip(sequential, parallel):
            if isinstance(s, tuple):
                assert s[0] == p[0]
                np.testing.assert_array_equal(s[1], p[1])
            else:
                assert s == p


def test_one_detector_shared_by_threads_is_serialised():
    # Calls on one object are serialised by the object, so threads feeding it
    # the same chunk leave it as the same number of calls in a row would.
    chunk = bursts(16000, seed=3)[:8000]
    vad = vv.Vad(16000)

    def work():
        for _ in range(20):
            vad.process(chunk)

    run_all([work] * 4, threaded=True)
    vad.process(chunk)
    ref = vv.Vad(16000)
    for _ in range(81):
        ref.process(chunk)
    assert len(ref.frames) > 0
    np.testing.assert_array_equal(vad.frames, ref.frames)
