#!/usr/bin/env python3
"""Aligns two 16-bit PCM WAV files and prints their correlation (standard
library only).

usage: wav_correlate.py A.wav B.wav
prints: lag=<frames B is later than A> correlation=<Pearson r over the overlap>

The lag is found from the first onsets, then refined over half a second of
music around them; the correlation is taken on the left+right mix of the
whole overlap at that lag.
"""

import array
import math
import operator
import sys
import wave


def mono(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            sys.exit(f"{path}: 16-bit PCM needed")
        channels = w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
        rate = w.getframerate()
    if sys.byteorder == "big":
        samples.byteswap()
    if channels == 1:
        return list(samples), rate
    return [samples[i] + samples[i + 1] for i in range(0, len(samples) - 1, channels)], rate


def onset(x):
    level = max(1, max(abs(v) for v in x) // 100)
    return next(i for i, v in enumerate(x) if abs(v) >= level)


def pearson(a, b):
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum(map(operator.mul, a, b)) - n * ma * mb
    saa = sum(map(operator.mul, a, a)) - n * ma * ma
    sbb = sum(map(operator.mul, b, b)) - n * mb * mb
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else 0.0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    a, rate = mono(sys.argv[1])
    b, _ = mono(sys.argv[2])
    oa, ob = onset(a), onset(b)
    guess = ob - oa
    window = rate // 2
    best = max(range(guess - 128, guess + 129),
               key=lambda lag: pearson(a[oa:oa + window], b[max(0, oa + lag):max(0, oa + lag) + window]))
    if best >= 0:
        r = pearson(a, b[best:])
    else:
        r = pearson(a[-best:], b)
    print(f"lag={best} correlation={r:.4f} frames_a={len(a)} frames_b={len(b)}")


if __name__ == "__main__":
    main()
