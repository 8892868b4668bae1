#!/usr/bin/python3
"""Oracles of the DCT coder's tests.

  idct IN OUT          the fixed-point inverse transform of each block of IN
                       (one line of 64 dequantized coefficients, natural
                       order) into OUT (64 samples, not clamped)
  fdct IN OUT          the fixed-point forward transform and quantization of
                       each block of IN (64 samples, then 64 divisors D, both
                       natural order) into OUT (64 coefficients, natural order)
  exactness N SEED     the fixed-point transform beside scipy's exact inverse
                       DCT on N random blocks: prints "max MEAN"
  markers FILE         the tables of a JPEG file from its markers, a line each:
                       "quantization N v...", "bits KIND v...", "values KIND v...",
                       "restart N", "size N" (bytes from the scan's data on)
  segments FILE        every marker segment of a JPEG stream in order, a line
                       each ("segment XX LENGTH", the frame's "frame P H W N"
                       and "component C HV TQ", the scan's "scan C TDTA" and
                       "spectral SS SE AHAL", "app0" and its bytes), then the
                       restart markers of the data ("restarts D0 D1 ...") and
                       "end FFD9" when the stream ends with the end of image
  planes FILE OUT      djpeg's float decoding of FILE without smoothing, as
                       planes (chroma repeated over its pixels), into OUT
"""
import math
import random
import subprocess
import sys

ORDER = (0, 5, 2, 7, 1, 4, 3, 6)


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def stage_e(x):
    return [4 * x[0], 4 * x[1], 2 * (x[2] - x[3]), 2 * (x[2] + x[3]), 2 * (x[4] - x[7]),
            (x[5] + x[6]) - (x[4] + x[7]), 2 * (x[5] - x[6]), (x[4] + x[7]) + (x[5] + x[6])]


def stage_f(x):
    g = x[0] + x[1]
    h = 2 * x[3]
    l = 4 * x[7]
    m = 4 * x[6] - l
    a = 2 * x[2] - h
    f = x[0] - x[1]
    b = 4 * x[5] - m
    return [tdiv(g + h + l, 8), tdiv(m + a + f, 8), tdiv(f + b - a, 8), tdiv(g - h - b - 4 * x[4], 8),
            tdiv(g + b + 4 * x[4] - h, 8), tdiv(f - a - b, 8), tdiv(a + f - m, 8), tdiv(g + h - l, 8)]


def transpose(m):
    return [[m[r][c] for r in range(8)] for c in range(8)]


def rows_then_transposed(stage, m):
    m = [stage(row) for row in m]
    return [stage(row) for row in transpose(m)]


def rotate_a(p, q):
    t = 98 * (p - q)
    return -tdiv(334 * p - t, 256), -tdiv(t - 139 * q, 256)


def rotate_b(p, q):
    t = 69 * (p - q)
    return tdiv(2 * (t - 237 * p), 256), tdiv(2 * (98 * q - t), 256)


def rotations(x):
    for r in (0, 1, 3, 7):
        x[r][2] = tdiv(362 * x[r][2], 256)
        x[r][5] = tdiv(362 * x[r][5], 256)
        x[r][4], x[r][6] = rotate_a(x[r][4], x[r][6])
    for r in (2, 5):
        for c in (0, 1, 3, 7):
            x[r][c] = tdiv(362 * x[r][c], 256)
        x[r][2] *= 2
        x[r][5] *= 2
        x[r][4], x[r][6] = rotate_b(x[r][4], x[r][6])
    for c in (0, 1, 3, 7):
        x[4][c], x[6][c] = rotate_a(x[4][c], x[6][c])
    for c in (2, 5):
        x[4][c], x[6][c] = rotate_b(x[4][c], x[6][c])
    a, b, k, d = x[4][4], x[6][6], x[6][4], x[4][6]
    f = tdiv(181 * (a - b + k + d), 256)
    g = tdiv(181 * (a - b - k - d), 256)
    x[4][4] = tdiv(a + b + f, 2)
    x[6][4] = tdiv(d + g - k, 2)
    x[4][6] = tdiv(g + k - d, 2)
    x[6][6] = tdiv(a + b - f, 2)
    return x


def fixed_idct(block):
    """block: 64 dequantized coefficients (times D), natural order."""
    w = [[0] * 8 for _ in range(8)]
    for u in range(8):
        for v in range(8):
            w[ORDER[u]][ORDER[v]] = block[8 * u + v]
    x = rotations(rows_then_transposed(stage_e, w))
    x = [[tdiv(e + 8, 16) for e in row] for row in x]
    w = rows_then_transposed(stage_f, x)
    return [w[r][c] + 128 for r in range(8) for c in range(8)]


def scale_factors():
    s = [1 / (2 * math.sqrt(2))] + [1 / (4 * math.cos(k * math.pi / 16)) for k in range(1, 8)]
    return s


def multipliers(q):
    s = scale_factors()
    out = []
    for u in range(8):
        for v in range(8):
            d = q[8 * u + v] / (s[u] * s[v])
            out.append(int(d + 0.5) if d >= 0 else -int(-d + 0.5))
    return out


def stage_a(x):
    s07, s16, s25, s34 = x[0] + x[7], x[1] + x[6], x[2] + x[5], x[3] + x[4]
    d07, d16, d25, d34 = x[0] - x[7], x[1] - x[6], x[2] - x[5], x[3] - x[4]
    return [s07 + s16 + s25 + s34, s07 + s34 - s16 - s25, (s07 - s34) + (s16 - s25), s07 - s34,
            -(d25 + d34), d16 + d25, d07 + d16, d07]


def stage_g(x):
    return [x[0], x[1], x[2] + x[3], x[3] - x[2], x[7] + x[4] - x[5], x[7] + x[5] + x[6],
            x[7] + x[5] - x[6], x[7] - x[5] - x[4]]


def forward_pair(p, q, t_factor, p_factor, q_factor):
    t = t_factor * (p + q)
    return (-t - p_factor * p) >> 8, (q_factor * q - t) >> 8


def forward_rotations(r):
    """The rotations on the rows of R, with arithmetic shifts (floor)."""
    for row in (0, 1, 3, 7):
        x = r[row]
        x[2] = (181 * x[2]) >> 8
        x[5] = (181 * x[5]) >> 8
        x[4], x[6] = forward_pair(x[4], x[6], 98, 139, 334)
    for row in (2, 5):
        x = r[row]
        for c in (0, 1, 3, 7):
            x[c] = (181 * x[c]) >> 8
        x[2] >>= 1
        x[5] >>= 1
        x[4], x[6] = forward_pair(x[4], x[6], 69, 98, 237)
    for c in (0, 1, 3, 7):
        r[4][c], r[6][c] = forward_pair(r[4][c], r[6][c], 98, 139, 334)
    for c in (2, 5):
        r[4][c], r[6][c] = forward_pair(r[4][c], r[6][c], 69, 98, 237)
    a, b, k, d = r[6][6], r[4][4], r[6][4], r[4][6]
    f = 91 * (k + d)
    e = 91 * (b - a)
    g = (a + b) >> 1
    h = (k - d) >> 1
    r[4][4] = g + ((f + e) >> 8)
    r[6][4] = ((e - f) >> 8) - h
    r[4][6] = h + ((e - f) >> 8)
    r[6][6] = g - ((f + e) >> 8)
    return r


def fixed_fdct(samples, divisors):
    """The forward transform and quantization as written, step by step."""
    b = [[samples[8 * r + c] - 128 for c in range(8)] for r in range(8)]
    r = [stage_a(row) for row in b]
    b = transpose(r)
    r = [stage_a(row) for row in b]
    r = forward_rotations(r)
    b = [stage_g(row) for row in r]
    r = transpose(b)
    b = [stage_g(row) for row in r]
    return [tdiv(b[ORDER[u]][ORDER[v]], divisors[8 * u + v]) for u in range(8) for v in range(8)]


K1 = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
      14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]


def random_block(rng):
    """Quantized coefficients of a plausible block and its quantization steps."""
    quality = rng.choice((1, 2, 4))
    q = [max(1, (k + quality // 2) // quality) for k in K1]
    coefficients = []
    for u in range(8):
        for v in range(8):
            spread = 1024 // q[8 * u + v] // (1 + u + v)
            coefficients.append(rng.randint(-spread, spread) if rng.random() < 0.5 or u + v == 0 else 0)
    return coefficients, q


def exactness(n, seed):
    import numpy
    from scipy.fft import idctn
    rng = random.Random(seed)
    worst, total = 0.0, 0.0
    for _ in range(n):
        coefficients, q = random_block(rng)
        d = multipliers(q)
        fixed = fixed_idct([c * m for c, m in zip(coefficients, d)])
        exact = idctn(numpy.array([c * s for c, s in zip(coefficients, q)], dtype=float).reshape(8, 8),
                      norm="ortho") + 128
        diff = numpy.abs(numpy.array(fixed, dtype=float).reshape(8, 8) - exact)
        worst = max(worst, float(diff.max()))
        total += float(diff.mean())
    print(f"{worst:.3f} {total / n:.3f}")


def markers(path):
    """An independent walk over the markers of a JPEG file up to its scan."""
    data = open(path, "rb").read()
    start = data.find(b"\xff\xd8")
    at = start + 2
    out = {"soi": start, "quantization": {}, "huffman": {}, "restart": 0}
    while at < len(data):
        marker = data[at + 1]
        length = data[at + 2] << 8 | data[at + 3]
        body = data[at + 4:at + 2 + length]
        if marker == 0xDB:
            i = 0
            while i + 65 <= len(body):
                out["quantization"][str(body[i])] = list(body[i + 1:i + 65])
                i += 65
        elif marker == 0xC4:
            i = 0
            while i < len(body):
                kind = body[i]
                bits = list(body[i + 1:i + 17])
                count = sum(bits)
                out["huffman"]["%02x" % kind] = {"bits": bits, "values": list(body[i + 17:i + 17 + count])}
                i += 17 + count
        elif marker == 0xDD:
            out["restart"] = body[0] << 8 | body[1]
        elif marker in (0xC0, 0xC1, 0xC2):
            out["frame"] = {"height": body[1] << 8 | body[2], "width": body[3] << 8 | body[4],
                            "factors": [body[6 + 3 * k + 1] for k in range(body[5])]}
        elif marker == 0xDA:
            out["data"] = at + 2 + length
            break
        at += 2 + length
    for number, values in sorted(out["quantization"].items()):
        print("quantization", number, *values)
    for kind, table in sorted(out["huffman"].items()):
        print("bits", kind, *table["bits"])
        print("values", kind, *table["values"])
    print("restart", out["restart"])
    print("size", len(data) - out.get("data", len(data)))


def segments(path):
    """An independent walk over every segment of a stream and its scan data."""
    data = open(path, "rb").read()
    if data[:2] != b"\xff\xd8":
        print("no start of image")
        return
    at = 2
    while at + 4 <= len(data):
        marker = data[at + 1]
        length = data[at + 2] << 8 | data[at + 3]
        body = data[at + 4:at + 2 + length]
        print("segment %02X %d" % (marker, length))
        if marker == 0xE0:
            print("app0", *body)
        elif marker == 0xC0:
            print("frame", body[0], body[1] << 8 | body[2], body[3] << 8 | body[4], body[5])
            for k in range(body[5]):
                print("component", body[6 + 3 * k], "%02X" % body[7 + 3 * k], body[8 + 3 * k])
        elif marker == 0xDA:
            for k in range(body[0]):
                print("scan", body[1 + 2 * k], "%02X" % body[2 + 2 * k])
            n = 1 + 2 * body[0]
            print("spectral", body[n], body[n + 1], body[n + 2])
            at += 2 + length
            break
        at += 2 + length
    restarts = []
    i = at
    while i + 1 < len(data):
        if data[i] == 0xFF and data[i + 1] != 0x00:
            if 0xD0 <= data[i + 1] <= 0xD7:
                restarts.append("%02X" % data[i + 1])
            elif data[i + 1] == 0xD9 and i + 2 == len(data):
                print("restarts", *restarts)
                print("end FFD9")
                return
            else:
                print("marker in data %02X" % data[i + 1])
            i += 2
        else:
            i += 1
    print("restarts", *restarts)


def planes(path, target):
    """djpeg's float transform; -nosmooth repeats the chroma samples."""
    raw = subprocess.run(["djpeg", "-nosmooth", "-dct", "float", "-pnm", path],
                         check=True, stdout=subprocess.PIPE).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while raw[at:at + 1].isspace():
            at += 1
        end = at
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    bands = 3 if fields[0] == b"P6" else 1
    pixels = raw[at:at + width * height * bands]
    out = bytearray()
    for b in range(bands):
        out += pixels[b::bands]
    open(target, "wb").write(bytes(out))
    print(width, height, bands)


def main():
    command = sys.argv[1]
    if command == "idct":
        with open(sys.argv[2]) as f, open(sys.argv[3], "w") as out:
            for line in f:
                if line.strip():
                    out.write(" ".join(str(v) for v in fixed_idct([int(t) for t in line.split()])) + "\n")
    elif command == "fdct":
        with open(sys.argv[2]) as f, open(sys.argv[3], "w") as out:
            for line in f:
                if line.strip():
                    v = [int(t) for t in line.split()]
                    out.write(" ".join(str(c) for c in fixed_fdct(v[:64], v[64:])) + "\n")
    elif command == "exactness":
        exactness(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "markers":
        markers(sys.argv[2])
    elif command == "segments":
        segments(sys.argv[2])
    elif command == "planes":
        planes(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
