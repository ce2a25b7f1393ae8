#!/usr/bin/env python3
"""Writes the input scripts of the reference sessions: long headless runs that exercise throws,
steering, lifting, camera drags and rebuilds. Their state files and screenshots are the contract
that refactors and optimisations keep byte for byte (scripts/session-hashes)."""
import random
import sys
from pathlib import Path

FRAMES = 3000
KEYS = ["up", "down", "left", "right", "numpad0", "shift"]


def session(seed, rebuilds):
    rng = random.Random(seed)
    lines = [f"# reference session {seed}: {FRAMES} frames of steering, lifts, throws, drags"]
    cx, cy = 400, 300
    held = set()
    f = 1
    while f < FRAMES - 10:
        action = rng.random()
        if action < 0.35:  # hold a steering key for a while
            key = rng.choice(KEYS)
            length = rng.randint(3, 40)
            lines.append(f"{f} {key} down")
            lines.append(f"{f + length} {key} up")
            f += length + rng.randint(1, 20)
        elif action < 0.6:  # a throw along the current view
            lines.append(f"{f} rbutton down")
            lines.append(f"{f + 2} rbutton up")
            f += rng.randint(3, 30)
        elif action < 0.85:  # a camera drag
            lines.append(f"{f} cursor {cx} {cy}")
            lines.append(f"{f + 1} lbutton down")
            steps = rng.randint(5, 25)
            for s in range(steps):
                cx = max(0, min(799, cx + rng.randint(-25, 25)))
                cy = max(0, min(599, cy + rng.randint(-15, 15)))
                lines.append(f"{f + 2 + s} cursor {cx} {cy}")
            lines.append(f"{f + 2 + steps} lbutton up")
            f += steps + 4 + rng.randint(0, 10)
        elif action < 0.92 and rebuilds and f > FRAMES // 2:
            key = rng.choice(["f1", "f2"])
            lines.append(f"{f} {key} down")
            lines.append(f"{f + 3} {key} up")
            f += rng.randint(20, 80)
        else:
            f += rng.randint(10, 60)
    return "\n".join(lines) + "\n"


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    for seed, rebuilds in [(1, False), (2, True), (3, True)]:
        (out / f"session{seed}.txt").write_text(session(seed, rebuilds))


if __name__ == "__main__":
    main()
