#!/usr/bin/env python3
# Types each LINE and a Tab into an interactive bash on a pseudo-terminal of
# its own, so that bash itself splits the line into COMP_WORDS as it does for
# a user (COMP_WORDBREAKS holds '='). RCFILE loads the completion and makes it
# write what it offers, joined by spaces, to OUT. Prints one line per LINE:
# what was offered, or "(nothing came)" when the completion never ran.
import os, pty, select, sys, time

rcfile, out, lines = sys.argv[1], sys.argv[2], sys.argv[3:]
LIMIT = 30  # seconds for bash to answer; generous for a loaded machine

pid, master = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "--noprofile", "--rcfile", rcfile, "-i"])


def drain():
    # bash blocks once the terminal's buffer is full: read what it wrote.
    while select.select([master], [], [], 0.01)[0]:
        try:
            if not os.read(master, 4096):
                return
        except OSError:
            return


def wait_for(path):
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        drain()
    return False


if not wait_for(out + ".ready"):
    print("(bash did not start)")
for line in lines:
    os.write(master, line.encode() + b"\t")
    if wait_for(out):
        with open(out) as f:
            print(f.read().strip())
        os.remove(out)
    else:
        print("(nothing came)")
    os.write(master, b"\x15")  # C-u: the next line starts afresh
os.write(master, b"exit\n")
end = time.monotonic() + LIMIT
while time.monotonic() < end:
    if os.waitpid(pid, os.WNOHANG)[0]:
        break
    drain()
else:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
