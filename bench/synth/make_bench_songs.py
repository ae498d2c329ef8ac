#!/usr/bin/env python3
"""Writes the renderer benchmark songs into a folder (standard library only).

solo-60s.mid     one port, GS reset first: a minute of piano (melody, chords,
                 sixteenth-note arpeggios), played directly by one renderer.
dense-PORTSp.mid PORTS ports (default 8) of busy parts: every port carries
                 eight channels of chords, arpeggios, bass and drums, so a
                 split render keeps one renderer per port busy.

usage: make_bench_songs.py OUT-FOLDER [PORTS]
"""

import os
import struct
import sys

# The demo's event lists and track chunks serve these songs as well.
sys.dont_write_bytecode = True  # nothing written into the demo folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo"))
from make_demo import GS_RESET, Track, vlq  # noqa: E402

DIVISION = 480
TEMPO_US = 500000
BAR = 4 * DIVISION
PROGRESSION = [[48, 52, 55, 60], [43, 50, 55, 59], [45, 52, 57, 60], [41, 48, 53, 57]]  # C G Am F


def smf(tracks):
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION) + b"".join(t.chunk() for t in tracks)


def conductor():
    track = Track()
    track.meta(0, 0x51, TEMPO_US.to_bytes(3, "big"))
    track.add(0, bytes([0xF0]) + vlq(len(GS_RESET) - 1) + GS_RESET[1:])
    return track


def part(track, channel, program, bars, style, transpose=0):
    """One channel's part over bars bars, starting a beat in."""
    if channel != 9:
        track.add(0, [0xC0 | channel, program])
    track.add(0, [0xB0 | channel, 7, 90])
    track.add(0, [0xB0 | channel, 10, (channel * 37) % 128])
    for bar in range(bars):
        chord = [k + transpose for k in PROGRESSION[bar % 4]]
        start = DIVISION + bar * BAR
        if style == "chords":
            for key in chord:
                track.note(start, BAR - 40, channel, key, 70)
        elif style == "arpeggio":
            for step in range(16):
                track.note(start + step * DIVISION // 4, DIVISION // 4 - 10, channel,
                           chord[step % 4] + 12 * (step // 8), 60 + step % 4 * 8)
        elif style == "melody":
            for step in range(8):
                track.note(start + step * DIVISION // 2, DIVISION // 2 - 20, channel,
                           chord[(step * 3) % 4] + 24, 90)
        elif style == "bass":
            for step in range(8):
                track.note(start + step * DIVISION // 2, DIVISION // 2 - 30, channel, chord[0] - 12, 100)
        elif style == "drums":
            for step in range(16):
                t = start + step * DIVISION // 4
                track.note(t, 60, 9, 42, 70 if step % 2 else 95)
                if step % 8 == 0:
                    track.note(t, 60, 9, 36, 120)
                if step % 8 == 4:
                    track.note(t, 60, 9, 38, 110)


def solo(bars):
    piano = Track()
    piano.meta(0, 0x21, [0])
    part(piano, 0, 0, bars, "chords")
    part(piano, 1, 0, bars, "arpeggio")
    part(piano, 2, 0, bars, "melody")
    return smf([conductor(), piano])


def dense(ports, bars):
    tracks = [conductor()]
    styles = [("chords", 48), ("arpeggio", 4), ("melody", 73), ("bass", 33), ("drums", 0),
              ("arpeggio", 24), ("chords", 19), ("melody", 56)]
    for port in range(ports):
        track = Track()
        track.meta(0, 0x21, [port])
        for index, (style, program) in enumerate(styles):
            channel = 9 if style == "drums" else index
            part(track, channel, program + port % 3, bars, style, transpose=(port % 3) * 12 - 12)
        tracks.append(track)
    return smf(tracks)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    ports = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    os.makedirs(out, exist_ok=True)
    bars = 30  # 60 s at 120 beats per minute
    for name, data in (("solo-60s.mid", solo(bars)), (f"dense-{ports}p.mid", dense(ports, bars))):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(os.path.join(out, name))


if __name__ == "__main__":
    main()
