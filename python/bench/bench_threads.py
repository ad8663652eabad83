#!/usr/bin/env python3
"""Aggregate throughput of N threads, each with its own Vad, against one.

    python3 python/bench/bench_threads.py [--seconds 600] [--rate 16000] [--threads 1,2,4,8]

Every thread runs the same amount of audio (its own 10 s of noise bursts and
pauses, repeated) through its own detector: as 20 ms blocks (one process()
call each, the way a webrtcvad-style loop calls it) and as 10 s arrays. Prints audio seconds
per wall-clock second, the speed-up over one thread and the median of
--repeat runs. The detector runs without the GIL; the per-call overhead of
the binding does not.
"""

import argparse
import os
import statistics
import threading
import time

import numpy as np

import velmora_vad as vv


def make_audio(seconds, rate, seed):
    rng = np.random.default_rng(seed)
    x = rng.normal(0, 3000, int(seconds * rate))
    env = np.repeat(rng.random(int(seconds * 2) + 1) > 0.5, rate // 2)[: len(x)]
    x[: len(env)] *= np.where(env, 1.0, 0.001)
    return np.clip(x, -32768, 32767).astype(np.int16)


def blocks_job(audio, rate, passes):
    vad = vv.Vad(rate, auto=False)  # the figures in docs/python.md: fixed settings
    step = rate // 50
    blocks = [audio[a:a + step] for a in range(0, len(audio), step)]
    for _ in range(passes):
        for b in blocks:
            vad.process(b)


def arrays_job(audio, rate, passes):
    vad = vv.Vad(rate, auto=False)  # the figures in docs/python.md: fixed settings
    for _ in range(passes):
        vad.process(audio)


def wall_time(job, signals, rate, passes):
    start = threading.Barrier(len(signals) + 1)
    threads = [threading.Thread(target=lambda s=s: (start.wait(), job(s, rate, passes)))
               for s in signals]
    for t in threads:
        t.start()
    start.wait()
    t0 = time.perf_counter()
    for t in threads:
        t.join()
    return time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=int, default=600,
                    help="audio per thread, a multiple of 10 (default 600)")
    ap.add_argument("--rate", type=int, default=16000)
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    counts = [int(c) for c in args.threads.split(",")]
    passes = max(1, args.seconds // 10)
    signals = [make_audio(10, args.rate, seed) for seed in range(max(counts))]
    print(f"velmora_vad {vv.__version__}, {os.cpu_count()} CPUs, {passes * 10} s of audio "
          f"at {args.rate} Hz per thread, median of {args.repeat}")
    for name, job in (("20 ms blocks", blocks_job), ("10 s arrays", arrays_job)):
        base = None
        for n in counts:
            times = [wall_time(job, signals[:n], args.rate, passes) for _ in range(args.repeat)]
            rate = n * passes * 10 / statistics.median(times)
            base = base or rate
            print(f"  {name:12}  {n} thread{'s' if n > 1 else ' '}: {rate:9.0f} audio s per s"
                  f"  x{rate / base:4.2f}")


if __name__ == "__main__":
    main()
