#!/usr/bin/env python3
"""Writes the demo songs next to this script (standard library only):

demo-arrangement.mid  a format-1 arrangement on four MIDI ports (melody,
                      chords, bass, drums), with a GS reset before the
                      first note: TimidiCP renders it split per port,
                      TimidiS4 plays it directly on 64 channels.
demo-solo.mid         the same tune as a one-port piano piece with a GS
                      reset: the direct path with either renderer.

Both are about 29 seconds: a I-V-vi-IV progression in C, twice, then a
bridge and a cadence.
"""

import os
import struct

DIVISION = 480                      # ticks per quarter note
TEMPO_US = 476190                   # 126 beats per minute
BAR = 4 * DIVISION
GS_RESET = bytes([0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7])

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def pitch(name):
    """'C4' -> 60, 'F#3' -> 54."""
    step = NOTE[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        step, rest = step + 1, rest[1:]
    elif rest.startswith("b"):
        step, rest = step - 1, rest[1:]
    return 12 * (int(rest) + 1) + step


# One chord per bar; the melody as (note, beats) per bar.
PROGRESSION = ["C", "G", "Am", "F", "C", "G", "Am", "F", "F", "G", "C", "Am", "F", "G", "C"]
CHORD_TONES = {
    "C": ["C4", "E4", "G4"], "G": ["B3", "D4", "G4"], "Am": ["C4", "E4", "A4"],
    "F": ["C4", "F4", "A4"],
}
BASS_ROOT = {"C": "C2", "G": "G1", "Am": "A1", "F": "F1"}
BASS_FIFTH = {"C": "G2", "G": "D2", "Am": "E2", "F": "C2"}
MELODY = [
    [("E4", 1), ("G4", 1), ("C5", 2)],
    [("B4", 1), ("D5", 1), ("G4", 2)],
    [("C5", 1), ("B4", 1), ("A4", 1), ("E4", 1)],
    [("F4", 1), ("A4", 1), ("C5", 2)],
    [("E5", 1), ("D5", 0.5), ("C5", 0.5), ("G4", 2)],
    [("D5", 1), ("B4", 1), ("G4", 1), ("B4", 1)],
    [("C5", 1), ("E5", 1), ("A4", 2)],
    [("A4", 1), ("G4", 1), ("F4", 1), ("A4", 1)],
    [("C5", 2), ("A4", 1), ("F4", 1)],
    [("D5", 2), ("B4", 1), ("G4", 1)],
    [("E5", 1), ("G5", 1), ("E5", 1), ("C5", 1)],
    [("A4", 1), ("C5", 1), ("E5", 2)],
    [("F5", 2), ("E5", 1), ("D5", 1)],
    [("D5", 2), ("B4", 2)],
    [("C5", 4)],
]


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Track:
    """Events as (tick, order, bytes); note-offs sort before note-ons at one tick."""

    def __init__(self):
        self.events = []

    def add(self, tick, data, order=1):
        self.events.append((tick, order, len(self.events), bytes(data)))

    def meta(self, tick, kind, data):
        self.add(tick, bytes([0xFF, kind]) + vlq(len(data)) + bytes(data), order=0)

    def note(self, tick, length, channel, key, velocity):
        self.add(tick, [0x90 | channel, key, velocity], order=2)
        self.add(tick + length, [0x80 | channel, key, 0], order=0)

    def chunk(self):
        body = bytearray()
        now = 0
        end = 0
        for tick, _, _, data in sorted(self.events):
            body += vlq(tick - now) + data
            now = tick
            end = max(end, tick)
        body += vlq(end - now) + bytes([0xFF, 0x2F, 0x00])
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def part_header(track, port, name):
    track.meta(0, 0x03, name.encode("ascii"))
    track.meta(0, 0x21, [port])


def channel_setup(track, channel, program, volume, pan):
    if program is not None:
        track.add(0, [0xC0 | channel, program])
    track.add(0, [0xB0 | channel, 7, volume])
    track.add(0, [0xB0 | channel, 10, pan])


def conductor():
    track = Track()
    track.meta(0, 0x03, b"velmidi demo")
    track.meta(0, 0x51, TEMPO_US.to_bytes(3, "big"))
    track.meta(0, 0x58, [4, 2, 24, 8])
    track.add(0, bytes([0xF0]) + vlq(len(GS_RESET) - 1) + GS_RESET[1:])
    return track


START = DIVISION  # a beat of silence after the reset, before the first note


def melody(track, channel, velocity):
    for bar, notes in enumerate(MELODY):
        tick = START + bar * BAR
        for i, (name, beats) in enumerate(notes):
            length = int(beats * DIVISION)
            accent = 10 if i == 0 else 0
            track.note(tick, length - 20, channel, pitch(name), velocity + accent)
            tick += length


def chords(track, channel, velocity, whole):
    for bar, chord in enumerate(PROGRESSION):
        tick = START + bar * BAR
        last = bar == len(PROGRESSION) - 1
        for half in range(1 if whole or last else 2):
            length = BAR if whole or last else BAR // 2
            for name in CHORD_TONES[chord]:
                track.note(tick + half * BAR // 2, length - 30, channel, pitch(name), velocity - 8 * half)


def bass(track, channel):
    pattern = [(0, "root", 100), (1.5, "root", 80), (2, "fifth", 90), (3, "root", 85), (3.5, "fifth", 75)]
    for bar, chord in enumerate(PROGRESSION):
        tick = START + bar * BAR
        if bar == len(PROGRESSION) - 1:
            track.note(tick, BAR, channel, pitch(BASS_ROOT[chord]), 100)
            continue
        for beat, which, velocity in pattern:
            key = pitch(BASS_ROOT[chord] if which == "root" else BASS_FIFTH[chord])
            track.note(tick + int(beat * DIVISION), DIVISION // 2 - 20, channel, key, velocity)


def drums(track):
    kick, snare, hat, crash, open_hat = 36, 38, 42, 49, 46
    for bar in range(len(PROGRESSION)):
        tick = START + bar * BAR
        if bar in (0, 8, len(PROGRESSION) - 1):
            track.note(tick, DIVISION, 9, crash, 110)
        if bar == len(PROGRESSION) - 1:
            track.note(tick, DIVISION, 9, kick, 120)
            continue
        for beat in range(4):
            track.note(tick + beat * DIVISION, 60, 9, kick if beat % 2 == 0 else snare, 115 if beat % 2 else 120)
        track.note(tick + int(2.5 * DIVISION), 60, 9, kick, 90)
        for eighth in range(8):
            key = open_hat if eighth == 7 and bar % 4 == 3 else hat
            track.note(tick + eighth * DIVISION // 2, 50, 9, key, 90 if eighth % 2 == 0 else 65)
        if bar % 4 == 3:  # a fill into the next phrase
            for i, tom in enumerate([50, 47, 45, 43]):
                track.note(tick + 3 * DIVISION + i * DIVISION // 4, 60, 9, tom, 100)


def smf(tracks):
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION)
    return header + b"".join(t.chunk() for t in tracks)


def arrangement():
    lead, pads, low, kit = Track(), Track(), Track(), Track()
    part_header(lead, 0, "Melody")
    channel_setup(lead, 0, 73, 110, 70)         # flute
    melody(lead, 0, 96)
    part_header(pads, 1, "Chords")
    channel_setup(pads, 0, 48, 80, 50)          # strings
    channel_setup(pads, 1, 4, 70, 80)           # electric piano, same port
    chords(pads, 0, 70, whole=True)
    chords(pads, 1, 72, whole=False)
    part_header(low, 2, "Bass")
    channel_setup(low, 0, 33, 105, 64)          # finger bass
    bass(low, 0)
    part_header(kit, 3, "Drums")
    channel_setup(kit, 9, None, 100, 64)
    drums(kit)
    return smf([conductor(), lead, pads, low, kit])


def solo():
    piano = Track()
    part_header(piano, 0, "Piano")
    channel_setup(piano, 0, 0, 110, 64)
    melody(piano, 0, 92)
    chords(piano, 0, 62, whole=False)
    for bar, chord in enumerate(PROGRESSION):
        piano.note(START + bar * BAR, BAR - 40, 0, pitch(BASS_ROOT[chord]) + 12, 80)
    return smf([conductor(), piano])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in (("demo-arrangement.mid", arrangement()), ("demo-solo.mid", solo())):
        with open(os.path.join(here, name), "wb") as out:
            out.write(data)
        print(f"wrote {name} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
