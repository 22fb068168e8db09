#!/usr/bin/env python3
"""The message bus lies above every other subsystem: it may use their public
headers, and only the application (which starts and stops it) may include
it. Prints every include of bus/ from below and fails on any.

    check-bus-above.py SOURCE_DIR
"""
import os
import re
import sys

BELOW = ("base", "sources", "wall", "workspace", "playback", "gldemo", "presets")
INCLUDE = re.compile(r'^\s*#\s*include\s+"(bus/[^"]+)"')


def main(root):
    found = []
    for folder in BELOW:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                with open(path, errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if match:
                            found.append(f"{os.path.relpath(path, root)}:{number}: "
                                         f"includes {match.group(1)}")
    for line in found:
        print(line)
    if not found:
        print("nothing below the bus includes it")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
