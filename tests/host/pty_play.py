#!/usr/bin/env python3
# Runs velmidi play on a pseudo-terminal of its own, types keys and times how
# long each takes to show on the status line. Prints "KEY MS" per key (-1:
# never), "status N", and "modes restored" or "modes changed".
import os, pty, re, select, sys, termios, time

program, songs = sys.argv[1], sys.argv[2:]
master, slave = pty.openpty()
before = termios.tcgetattr(slave)
pid = os.fork()
if pid == 0:
    os.setsid()
    os.dup2(slave, 0); os.dup2(slave, 1); os.dup2(slave, 2)
    os.execv(program, [program, "play", *songs])
seen = b""

def last_line():
    return seen.rsplit(b"\r", 1)[-1].decode(errors="replace")

def wait_for(test, limit):
    global seen
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if test(last_line()):
            return True
        ready, _, _ = select.select([master], [], [], 0.01)
        if ready:
            try:
                seen += os.read(master, 4096)
            except OSError:
                return test(last_line())
    return test(last_line())

def seconds(line):
    m = re.search(r"(\d+):(\d\d\.\d) /", line)
    return int(m.group(1)) * 60 + float(m.group(2)) if m else -1

wait_for(lambda l: "playing" in l and seconds(l) >= 0.3, 20)
steps = [("space", b" ", lambda l: "paused" in l),
         ("right", b"\x1b[C", lambda l: seconds(l) >= 10),
         ("n", b"n", lambda l: os.path.basename(songs[1]) + " (2/" in l)]
for name, key, shown in steps:
    start = time.monotonic()
    os.write(master, key)
    ok = wait_for(shown, 3)
    print(name, int((time.monotonic() - start) * 1000) if ok else -1)
start = time.monotonic()
os.write(master, b"q")
status = -1
while time.monotonic() - start < 3:
    done, raw = os.waitpid(pid, os.WNOHANG)
    if done:
        status = os.waitstatus_to_exitcode(raw)
        break
    # Read only what is there: our own copy of the slave keeps the master from ever ending.
    if select.select([master], [], [], 0.01)[0]:
        try:
            os.read(master, 4096)
        except OSError:
            pass
print("q", int((time.monotonic() - start) * 1000) if status != -1 else -1)
if status == -1:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
print("status", status)
print("modes restored" if termios.tcgetattr(slave) == before else "modes changed")
