#!/usr/bin/python3
"""numpy's quarter turns, flips and transposes of an image, for the turn tests.

  turn IN W H OUT    IN holds H rows of W bytes; OUT.<type> receives the image
                     that each type of the turn operator should make of it
                     (1 half turn, 117 left-right, 208 top-bottom, 2 clockwise,
                     3 counterclockwise, 213 transpose, 132 other diagonal).
"""
import sys

import numpy as np


def turn(path, w, h, out):
    a = np.fromfile(path, dtype=np.uint8).reshape(h, w)
    results = {
        1: np.rot90(a, 2),
        117: np.fliplr(a),
        208: np.flipud(a),
        2: np.rot90(a, -1),
        3: np.rot90(a, 1),
        213: a.T,
        132: np.rot90(a, 2).T,
    }
    for code, image in results.items():
        np.ascontiguousarray(image).tofile("%s.%d" % (out, code))


if __name__ == "__main__":
    if sys.argv[1] == "turn":
        turn(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit("unknown command " + sys.argv[1])
