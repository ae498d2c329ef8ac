#!/usr/bin/env python3
"""Writes a long one-port song: a tempo, a GS reset (so Open plays it
directly), then a note a tick, on and off, for EVENTS events in all.
usage: long_song.py PATH EVENTS"""
import struct
import sys

path, n = sys.argv[1], int(sys.argv[2])
gs = bytes([0x00, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7])
body = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20") + gs
body += bytes([0x01, 0x90, 60, 100, 0x01, 0x80, 60, 0]) * (n // 2)
body += b"\x00\xFF\x2F\x00"
with open(path, "wb") as out:
    out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(body)) + body)
