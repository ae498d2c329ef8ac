#!/usr/bin/env python3
"""Writes the songs of the multi-core benchmark into a folder (standard library only).

dense-16ch.mid  one port, all sixteen channels busy (chords, arpeggios,
                melodies, bass, drums) for DENSE seconds (default 150).
black-64t.mid   "black MIDI": 64 tracks on all sixteen channels, each striking
                640 notes a second, two steps long, for BLACK seconds (default
                120): about 41 000 notes a second, 4.9 M in the whole song.

usage: make_core_songs.py OUT-FOLDER [DENSE [BLACK]]
"""

import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing written into the other bench folders
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "demo"))
from make_bench_songs import conductor, part, smf  # noqa: E402
from make_demo import Track, vlq  # noqa: E402

BLACK_DIVISION = 960  # at 120 beats a minute: 1920 ticks a second
BLACK_STEP = 3  # ticks between one track's notes: 640 a second
BLACK_TRACKS = 64


def dense(seconds):
    bars = max(1, round(seconds / 2))  # a bar lasts 2 s at 120 beats a minute
    track_list = [conductor()]
    styles = [("chords", 48), ("arpeggio", 4), ("melody", 73), ("bass", 33), ("arpeggio", 24),
              ("chords", 19), ("melody", 56), ("arpeggio", 11), ("chords", 0), ("drums", 0),
              ("arpeggio", 46), ("melody", 65), ("chords", 89), ("bass", 38), ("arpeggio", 6),
              ("melody", 40)]
    for channel, (style, program) in enumerate(styles):
        track = Track()
        part(track, channel, program, bars, style, transpose=(channel % 3) * 12 - 12)
        track_list.append(track)
    return smf(track_list)


def black_track(index, seconds):
    """One track's notes written in time order: each note ends as the note after next begins."""
    channel = index % 16
    body = bytearray()
    body += vlq(0) + bytes([0xC0 | channel, (index * 7) % 128 if channel != 9 else 0])
    body += vlq(0) + bytes([0xB0 | channel, 7, 100])
    steps = int(seconds * 2 * BLACK_DIVISION / BLACK_STEP)
    keys = [36 + (index * 5 + k * 7) % 60 for k in range(steps)]
    velocity = 40 + index % 64
    on = 0x90 | channel
    off = 0x80 | channel
    delta = vlq(BLACK_STEP)
    offset = index % BLACK_STEP  # the tracks do not all strike on one tick
    body += vlq(offset)
    for k in range(steps):
        if k >= 2:
            body += bytes([off, keys[k - 2], 0]) + b"\x00"
        body += bytes([on, keys[k], velocity])
        body += delta
    for k in range(max(0, steps - 2), steps):
        body += bytes([off, keys[k], 0]) + b"\x00"
    body += bytes([0xFF, 0x2F, 0x00])
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def black(seconds):
    head = b"MThd" + struct.pack(">IHHH", 6, 1, BLACK_TRACKS + 1, BLACK_DIVISION)
    tempo = bytearray(vlq(0) + bytes([0xFF, 0x51, 3]) + (500000).to_bytes(3, "big"))
    tempo += vlq(0) + bytes([0xFF, 0x2F, 0x00])
    first = b"MTrk" + struct.pack(">I", len(tempo)) + bytes(tempo)
    return head + first + b"".join(black_track(i, seconds) for i in range(BLACK_TRACKS))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    dense_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 150
    black_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 120
    os.makedirs(out, exist_ok=True)
    for name, data in (("dense-16ch.mid", dense(dense_seconds)), ("black-64t.mid", black(black_seconds))):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(os.path.join(out, name))


if __name__ == "__main__":
    main()
