#!/usr/bin/python3
"""numpy references of the image operators, for the operator tests.

  ops_tool.py CASES    CASES holds one case a line: an operation name, then
                       key=value words. Arrays are PATH:DTYPE:SHAPE (DTYPE u1,
                       i2, f4, or bit for one 0/1 byte per element; SHAPE
                       bands,lines,columns or lines,columns), shifts dx,dy
                       (destination index i reads source index i - d). out=PATH
                       receives the expected destination: its raw elements,
                       boolean ones packed most significant bit first with no
                       gap between lines (numpy.packbits).

Sources a and b, masks ma, mb (one byte per source element) and md (one per
destination element), destination d (its contents before the operation):
each source is placed on the destination by its shift, and an element is
computed where every source covers it and every mask (of every band used)
is nonzero; every other element keeps d.
"""
import math
import sys

import numpy as np

DTYPES = {"u1": np.uint8, "i2": np.int16, "f4": np.float32, "bit": np.uint8}

# The colour-space matrices: destination component k = M[k] . source.
MATRICES = {
    (26, 27): [[1.5, 0.0, 0.0], [0.0, 1.0, 0.0], [1.5, -3.0, 2.0]],
    (26, 119): [[2.846, 0.507, -0.936], [-0.639, 1.159, 0.178], [1.521, -3.041, 2.018]],
    (26, 121): [[2.432, 0.332, -0.576], [-1.519, 2.083, -0.057], [1.44, -2.823, 1.803]],
    (26, 122): [[4.446, -0.109, -1.088], [-1.551, 1.872, 0.07], [1.661, -3.35, 2.102]],
    (27, 26): [[0.667, 0.0, 0.0], [0.0, 1.0, 0.0], [-0.5, 1.5, 0.5]],
    (27, 119): [[2.365, -0.897, -0.468], [-0.515, 1.426, 0.089], [0.005, -0.014, 1.009]],
    (27, 121): [[1.91, -0.532, -0.288], [-0.985, 2.0, -0.028], [0.058, -0.118, 0.898]],
    (27, 122): [[3.508, -1.741, -0.544], [-1.069, 1.977, 0.035], [0.056, -0.197, 1.051]],
    (95, 219): [[0.299, 0.587, 0.114], [-0.168, -0.331, 0.5], [0.5, -0.419, -0.081]],
    (95, 220): [[0.299, 0.587, 0.114], [0.596, -0.274, -0.322], [0.211, -0.523, 0.312]],
    (95, 221): [[0.299, 0.587, 0.114], [-0.148, -0.289, 0.437], [0.615, -0.515, -0.1]],
    (96, 219): [[0.212, 0.701, 0.087], [0.371, 1.233, 0.632], [0.526, 0.446, 0.064]],
    (96, 220): [[0.212, 0.701, 0.087], [0.366, -0.127, -0.235], [0.623, 1.2, 0.505]],
    (96, 221): [[0.212, 0.701, 0.087], [0.323, 1.076, 0.551], [0.647, 0.548, 0.078]],
    (119, 26): [[0.327, 0.207, 0.133], [0.177, 0.812, 0.011], [0.02, 1.071, 0.408]],
    (119, 27): [[0.49, 0.31, 0.2], [0.177, 0.812, 0.011], [0.0, 0.01, 0.99]],
    (121, 26): [[0.405, 0.116, 0.133], [0.299, 0.587, 0.114], [0.145, 0.827, 0.627]],
    (121, 27): [[0.607, 0.174, 0.2], [0.299, 0.587, 0.114], [0.0, 0.066, 1.116]],
    (121, 122): [[1.609, -0.447, -0.104], [-0.058, 0.977, 0.051], [-0.025, -0.037, 1.162]],
    (122, 26): [[0.262, 0.244, 0.128], [0.212, 0.701, 0.087], [0.131, 0.925, 0.513]],
    (122, 27): [[0.393, 0.365, 0.192], [0.212, 0.701, 0.087], [0.019, 0.112, 0.958]],
    (122, 121): [[0.633, 0.293, 0.044], [0.037, 1.04, -0.042], [0.015, 0.039, 0.861]],
    (219, 95): [[1.0, 0.0, 1.402], [1.0, -0.334, -0.714], [1.0, 1.772, 0.0]],
    (220, 95): [[1.0, 0.956, 0.621], [1.0, -0.272, -0.647], [1.0, -1.106, 1.703]],
    (220, 96): [[1.013, 1.789, 1.066], [0.984, -0.383, -0.57], [1.09, -1.283, 2.0]],
    (221, 95): [[1.0, 0.0, 1.14], [1.0, -0.395, -0.581], [1.0, 2.032, 0.0]],
    (221, 96): [[1.013, -0.081, 2.084], [0.984, -0.269, -0.632], [1.09, 2.377, 0.012]],
}

LUMINANCE = {
    118: (0.21261719, 0.71520276, 0.07218005),
    119: (0.17701522, 0.81232418, 0.0106606),
    120: (0.23272304, 0.68867804, 0.07859892),
    121: (0.29889531, 0.58662247, 0.11448223),
    122: (0.21235295, 0.70109788, 0.08654917),
}

SQRT6 = math.sqrt(6.0)


def load(spec):
    path, dtype, shape = spec.split(":")
    shape = tuple(int(v) for v in shape.split(","))
    return np.fromfile(path, dtype=DTYPES[dtype]).reshape(shape), dtype


def as_bands(a):
    return a if a.ndim == 3 else a[np.newaxis]


def place(a, shift, lines, columns):
    """a (bands, Y, X) on a destination of lines x columns: the placed array
    and where it covers the destination."""
    dx, dy = shift
    out = np.zeros(a.shape[:-2] + (lines, columns), a.dtype)
    cover = np.zeros((lines, columns), bool)
    y0, y1 = max(0, dy), min(lines, a.shape[-2] + dy)
    x0, x1 = max(0, dx), min(columns, a.shape[-1] + dx)
    if y1 > y0 and x1 > x0:
        out[..., y0:y1, x0:x1] = a[..., y0 - dy:y1 - dy, x0 - dx:x1 - dx]
        cover[y0:y1, x0:x1] = True
    return out, cover


def round_half_away(v):
    return np.where(v >= 0, np.trunc(v + 0.5), np.trunc(v - 0.5))


def trunc_int64(v):
    """Truncation toward zero clamped to the 64-bit range; not-a-number as 0."""
    v = np.asarray(v, np.float64)
    inside = np.where(np.isnan(v) | (np.abs(v) >= 2.0**63), 0.0, v)
    out = np.trunc(inside).astype(np.int64)
    out = np.where(v >= 2.0**63, np.iinfo(np.int64).max, out)
    return np.where(v <= -2.0**63, np.iinfo(np.int64).min, out)


def round_to_byte(v):
    v = np.nan_to_num(np.asarray(v, np.float64), nan=-1.0)
    return np.where(v > 255, 255, np.where(v < 0, 0, np.trunc(v + 0.5))).astype(np.uint8)


def low_bits(v, dtype):
    v = np.asarray(v, np.int64)
    if dtype == "u1":
        return (v & 0xFF).astype(np.uint8)
    return (v & 0xFFFF).astype(np.uint16).view(np.int16)


def elementwise(function, *arrays):
    """function applied with Python's math module (the C library's), element by element."""
    return np.frompyfunc(function, len(arrays), 1)(*arrays)


# ---- operations: each returns the computed destination bands and, where
# some admitted elements keep their values, where they change ----

def op_matrix(s, k):
    m = np.array(MATRICES[(int(k["from"]), int(k["to"]))], np.float64)
    c = s.astype(np.float64)
    out = [round_half_away(m[r, 0] * c[0] + m[r, 1] * c[1] + m[r, 2] * c[2]) for r in range(3)]
    return low_bits(np.array(out), k["outtype"]), None


def op_luminance(s, k):
    w = [np.int64(np.trunc(c * 32768)) for c in LUMINANCE[int(k["space"])]]
    c = s.astype(np.int64)
    return ((w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + 16384) >> 15)[np.newaxis].astype(np.uint8), None


def op_palette(s, k, palette):
    entries = int(k["entries"])
    flat = palette.reshape(-1)
    return np.array([np.take(flat[j * entries:(j + 1) * entries], s[0]) for j in range(3)]), None


def dyadic_bytes(a, b, code):
    a = a.astype(np.int64)
    b = b.astype(np.int64)
    change = None
    if code == 5:
        r = np.abs(a - b)
    elif code == 7:
        r = np.minimum(a + b, 255)
    elif code == 8:
        r = (a + b) // 2
    elif code == 47:
        change = b != 0
        r = a // np.where(b == 0, 1, b)
    elif code == 126:
        r = a & b
    elif code == 127:
        r = ~(a & b)
    elif code == 128:
        r = ~(a | b)
    elif code == 130:
        r = a | b
    elif code == 131:
        r = a ^ b
    elif code == 141:
        r = np.maximum(a, b)
    elif code == 146:
        r = np.minimum(a, b)
    elif code == 151:
        r = np.minimum(a * b, 255)
    elif code == 185:
        r = np.maximum(a - b, 0)
    elif code == 190:
        r = np.maximum((a - b) >> 1, 0)
    else:
        r, change = a, np.zeros(a.shape, bool)
    return r.astype(np.uint8), change


def dyadic_bits(a, b, code):
    a = a.astype(bool)
    b = b.astype(bool)
    table = {126: a & b, 127: ~(a & b), 128: ~(a | b), 130: a | b, 131: a ^ b}
    if code in table:
        return table[code].astype(np.uint8), None
    return a.astype(np.uint8), np.zeros(a.shape, bool)


def op_cmy(s, k):
    return (255 - s.astype(np.int64)).astype(np.uint8), None


def op_cmyk(s, k):
    c = s.astype(np.int64)
    m = c.max(axis=0)
    black = trunc_int64((255 - m) * float(k["fraction"]) + 0.5) & 0xFF
    return np.array([(255 - c[j] - black) & 0xFF for j in range(3)] + [black]).astype(np.uint8), None


def op_fromcmyk(s, k):
    c = s.astype(np.int64)
    return np.array([np.maximum(255 - c[j] - c[3], 0) for j in range(3)]).astype(np.uint8), None


def op_tohue(s, k):
    r, g, b = (s.astype(np.float64) * 0.00392156862745098)
    i = (r + g + b) * 0.3333333333333333
    c1 = (2 * b - r - g) / SQRT6
    c2 = (r - g) / SQRT6
    return np.array([i, np.arctan2(c2, c1), np.sqrt(c1 * c1 + c2 * c2)]).astype(np.float32), None


def op_fromhue(s, k):
    i, h, c = s.astype(np.float64)
    c1 = (c * elementwise(math.cos, h)).astype(np.float64)
    c2 = (c * elementwise(math.sin, h)).astype(np.float64)
    k6, k2, k3 = SQRT6 / 6, SQRT6 / 2, SQRT6 / 3
    v = np.array([(i - c1 * k6 + c2 * k2) * 255, (i - c1 * k6 - c2 * k2) * 255, (i + c1 * k3) * 255])
    if k["outtype"] == "u1":
        return round_to_byte(v), None
    return np.where(v > 32767, 32767, np.where(v < -32768, -32768, round_half_away(v))).astype(np.int16), None


def op_blend(a, b, k):
    w = float(k["weight"])
    w1, w2 = (np.int64(np.trunc(np.clip(256 * v, -2.0**31, 2.0**31 - 1))) for v in (w, 1 - w))
    return (((a.astype(np.int64) * w1 + b.astype(np.int64) * w2 + 128) >> 8) & 0xFF).astype(np.uint8), None


def op_fold(a, k):
    return np.where(a < 128, a, 255 - a.astype(np.int64)).astype(np.uint8), None


def op_offsets(s, k):
    out = []
    for j, p in enumerate(int(v) for v in k["percents"].split(",")):
        offset = min((51 * abs(p) + 10) // 20, 255) * (1 if p >= 0 else -1)
        out.append(np.clip(s[j].astype(np.int64) + offset, 0, 255))
    return np.array(out).astype(np.uint8), None


def hsi_element(p8, q8, r8, degrees, saturation, intensity):
    """One colour through the hue, saturation and intensity changes."""
    m = 2 / SQRT6
    k = saturation / 100
    p, q, r = (float(v) * (1.0 / 255) for v in (p8, q8, r8))
    i = (p + q + r) / 3
    x, y = (2 * r - p - q) / SQRT6, (p - q) / SQRT6
    h, s = math.atan2(y, x), math.sqrt(x * x + y * y)
    if intensity:
        i += intensity / 100
    if degrees:
        h += degrees * 0.017453292519943292
    if saturation > 0 and s != 0 and s != m:
        s = min(m * s ** (1 - 2 * k / 3), m)
    if saturation < 0:
        s = 0.0 if s == 0 or k == -1 else max(s ** (1 / (k + 1) if k > -1 else 0.0), 0.0)
    x, y = s * math.cos(h), s * math.sin(h)
    return tuple(round_to_byte(v * 255)
                 for v in (i - x / SQRT6 + 3 * y / SQRT6, i - x / SQRT6 - 3 * y / SQRT6, i + 2 * x / SQRT6))


def op_hsi(s, k):
    degrees, saturation, intensity = (int(v) for v in k["changes"].split(","))
    out = np.zeros(s[:3].shape, np.uint8)
    for index in np.ndindex(s.shape[1:]):
        out[(slice(None),) + index] = hsi_element(*s[(slice(0, 3),) + index], degrees, saturation, intensity)
    return out, None


def run_extrema(k):
    a, _ = load(k["a"])
    mode = int(k["mode"])
    admitted = load(k["ma"])[0].reshape(a.shape) != 0 if "ma" in k else np.ones(a.shape, bool)
    if a.dtype == np.uint8:
        low, high = np.uint8(255), np.uint8(0)
    elif a.dtype == np.int16:
        low, high = np.int16(32767), np.int16(-32768)
    else:
        low, high = np.finfo(np.float32).max, -np.finfo(np.float32).max
    axes = {84: (0, 1, 2, 3, 4), 87: (1, 2, 3, 4), 206: (2, 3, 4), 210: (3, 4), 154: (4,)}[mode]
    minima = np.where(admitted, a, low).min(axis=axes).reshape(-1).astype(a.dtype)
    maxima = np.where(admitted, a, high).max(axis=axes).reshape(-1).astype(a.dtype)
    return np.concatenate([minima, maxima])


def border_band(shape, hy, hx):
    band = np.ones(shape, bool)
    band[hy:shape[0] - hy, hx:shape[1] - hx] = False
    return band


def filtered(a, k, kernel_key):
    """F of a kernel over a source plane: SciPy's exact sums (the kernel laid
    unmirrored), then the integer or real rounding."""
    import scipy.ndimage as ndi
    kernel, dtype = load(k[kernel_key])
    boundary = int(k["boundary"])
    mode = "reflect" if boundary == 165 else "constant"
    s = ndi.correlate(a.astype(np.float64), kernel.astype(np.float64), mode=mode, cval=0.0)
    if dtype == "i2":
        d = int(k["scale"])
        n = np.where(s >= 0, s + (d >> 1), s - (d >> 1)).astype(np.int64)
        f = np.sign(n) * (np.abs(n) // d)
    else:
        f = trunc_int64(np.where(s >= 0, s + 0.5, s - 0.5))
    if boundary not in (165, 231):
        f = np.where(border_band(a.shape, kernel.shape[0] // 2, kernel.shape[1] // 2), 0, f)
    return f


def prefilter_correlate(a, k):
    f = filtered(a, k, "kernel")
    operator = int(k["op"])
    if operator == 107:
        return np.clip(f, 0, 255).astype(np.uint8)
    if operator == 200:
        v = (a.astype(np.float64) * float(k["u"]) + f.astype(np.float64) * float(k["v"])) + float(k["w"])
        return np.clip(trunc_int64(v), 0, 255).astype(np.uint8)
    p, q = f, filtered(a, k, "kernel2")
    if int(k["mode"]) == 137:
        m = np.abs(p) + np.abs(q)
    else:
        m = np.trunc(np.sqrt(p.astype(np.float64) ** 2 + q.astype(np.float64) ** 2))
    return np.clip(m, 0, 255).astype(np.uint8)


def prefilter_rank(a, k):
    import scipy.ndimage as ndi
    footprint = load(k["footprint"])[0] != 0
    boundary = int(k["boundary"])
    mode = "reflect" if boundary == 165 else "constant"
    if k.get("median"):
        r = ndi.median_filter(a, footprint=footprint, mode=mode, cval=0)
    else:
        r = ndi.rank_filter(a, rank=int(k["n"]) - 1, footprint=footprint, mode=mode, cval=0)
    if boundary not in (165, 231):
        r = np.where(border_band(a.shape, footprint.shape[0] // 2, footprint.shape[1] // 2), 0, r)
    return r.astype(np.uint8)


def op_constant(s, k):
    """Ipi121: the constant's code on 8-bit, 16-bit, real and boolean elements."""
    code, dtype = int(k["code"]), k["type"]
    value = float(k["K"])
    if dtype == "bit":
        b, kk = s.astype(bool), value != 0
        table = {126: b & kk, 127: ~(b & kk), 128: ~(b | kk), 130: b | kk, 131: b ^ kk}
        return (table[code].astype(np.uint8), None) if code in table else (s, np.zeros(s.shape, bool))
    if dtype == "f4":
        v, K = s.astype(np.float64), value
        if code in (126, 127, 128, 130, 131):
            return s, np.zeros(s.shape, bool)
        change = None
        if code == 8:
            r = (v + K) * 0.5
        elif code == 48:
            change = np.full(s.shape, K != 0)
            r = v / (K if K != 0 else 1)
        elif code == 49:
            change = v != 0
            r = K / np.where(v == 0, 1, v)
        elif code == 187:
            r = (v - K) * 0.5
        elif code == 189:
            r = (K - v) * 0.5
        elif code in (7, 263):
            r = v + K
        elif code in (186, 262):
            r = v - K
        elif code == 188:
            r = K - v
        elif code == 141:
            r = np.maximum(v, K)
        elif code == 146:
            r = np.minimum(v, K)
        elif code == 151:
            r = v * K
        elif code == 260:
            r = np.power(v, 1 / (1 - K) if K < 1 else 0.0)
            r = np.where((v == 0) | (K == 1), 0.0, np.where(r < 0, 0.0, r))
        else:  # 261
            m = 2 / math.sqrt(6.0)
            r = m * np.power(v, 1 - 2 * K / 3)
            r = np.where(r > m, m, r)
            r = np.where(v == 0, 0.0, np.where(v == m, m, r))
        return r.astype(np.float32), change
    low, high, mask = (0, 255, 0xFF) if dtype == "u1" else (-32768, 32767, 0xFFFF)
    K = int(trunc_int64(value)) if k.get("real") else int(value)
    K = max(-2**31, min(2**31 - 1, K))
    v = s.astype(np.int64)
    change = None
    logical = {126: lambda: v & (K & mask), 127: lambda: ~(v & (K & mask)), 128: lambda: ~(v | (K & mask)),
               130: lambda: v | (K & mask), 131: lambda: v ^ (K & mask)}
    if code in logical:
        r = logical[code]() & mask
        return (r.astype(np.uint8) if dtype == "u1" else r.astype(np.uint16).view(np.int16)), None
    if code == 48:
        change = np.full(s.shape, K != 0)
        r = np.fix(v / (K if K != 0 else 1)).astype(np.int64)
    elif code == 49:
        change = v != 0
        r = np.fix(K / np.where(v == 0, 1, v)).astype(np.int64)
    else:
        r = {7: lambda: v + K, 8: lambda: (v + K) >> 1, 141: lambda: np.maximum(v, K), 146: lambda: np.minimum(v, K),
             151: lambda: v * K, 186: lambda: v - K, 187: lambda: (v - K) >> 1, 188: lambda: K - v,
             189: lambda: (K - v) >> 1}[code]()
    return np.clip(r, low, high).astype(DTYPES[dtype]), change


def op_threshold(s, k):
    t, a, b = (int(trunc_int64(float(k[n]))) & 0xFF for n in ("t", "below", "above"))
    v = np.where(s < t, a, b)
    return ((v != 0) if k.get("bits") else v).astype(np.uint8), None


def run_histogram(k):
    """Ipi126: numpy.bincount of the admitted values, bins of width
    max(255 // (n - 1), 1), the top values in the last bin."""
    a, _ = load(k["a"])
    n = int(k["bins"])
    admitted = a[load(k["ma"])[0] != 0] if "ma" in k else a.reshape(-1)
    width = max(255 // (n - 1), 1)
    index = np.minimum(admitted.astype(np.int64) // width, n - 1)
    return np.bincount(index, minlength=n).astype(np.uint32)


def c_pow(x, y):
    """The C library's pow, element by element (numpy's own may differ in the last bit)."""
    def one(a, b):
        try:
            return math.pow(a, b)
        except (ValueError, OverflowError):
            return math.nan if a < 0 else math.inf
    return np.frompyfunc(one, 2, 1)(x, y).astype(np.float64)


def low_byte(v):
    return (trunc_int64(v) & 0xFF).astype(np.uint8)


def tone_table(s, k):
    """The 256 entries of the tone curves, from the image's cumulative histogram."""
    curve = k["curve"]
    i = np.arange(256, dtype=np.float64)
    if curve == "power":
        a, g, d, slope, t = (float(k[n]) for n in ("pa", "pg", "pd", "ps", "pt"))
        x = i * (1.0 / 255)
        if int(k["mode"]) == 242:
            y = np.where(x < t, slope * x, a * c_pow(x, g) + d)
        else:
            y = np.where(x < slope * t, x / slope, c_pow((x - d) / a, 1 / g))
        return round_to_byte(255 * y)
    if curve == "s":
        kk, m = float(k["k"]), float(k["m"])
        P, Q, G = 0.5 - 0.2 * kk, 0.5 + 0.2 * kk, m + 1
        H1, H2 = G * P / Q, G * (1 - P) / (1 - Q)
        W1, W2 = Q * P ** (-H1), -(1 - Q) * (1 - P) ** (-H2)
        table = np.zeros(256, np.uint8)
        for j in range(255):
            h = j / 255
            if 0 < h < P:
                table[j] = low_byte(255 * W1 * h ** H1)
            elif h >= P:
                table[j] = low_byte(255 * (1 + W2 * (1 - h) ** H2))
        table[0], table[255] = table[1], table[254]
        return table
    counts = np.bincount(s.reshape(-1), minlength=256).astype(np.float64)
    P = np.cumsum(counts) / counts.sum()
    lo, hi, alpha, shape = float(k["lo"]), float(k["hi"]), float(k.get("alpha", 0)), int(k["shape"])
    if shape == 211:
        return low_byte(lo + (hi - lo) * P + 0.5)
    if shape == 125:
        return low_byte(lo * c_pow(hi / lo, P) + 0.5)
    if shape == 43:
        return low_byte(c_pow(math.cbrt(lo) + (math.cbrt(hi) - math.cbrt(lo)) * P, 3.0) + 0.5)
    table, last = np.zeros(256, np.uint8), 0
    for j in range(256):
        rest = 1 - P[j]
        if rest != 0 and not np.isnan(rest):
            v = lo - math.log(rest) / alpha if shape == 78 else lo + math.sqrt(2 * alpha * alpha * math.log(1 / rest))
            last = int(low_byte(v))
        table[j] = last
    return table


def op_tone(s, k):
    return tone_table(s, k)[s], None


def op_copy(a, k):
    return a, None


def run_frame(name, k):
    """The operators on the frame: placement, masks, the kept elements."""
    d, dtype = load(k["d"])
    colour = d.ndim == 3
    d = as_bands(d)
    lines, columns = d.shape[-2:]
    admitted = np.ones((lines, columns), bool)
    sources = []
    for key in ("a", "b"):
        if key not in k:
            continue
        a = as_bands(load(k[key])[0])
        if name in ("correlate", "rank"):  # the neighbourhood works on the source plane, then is placed
            a = globals()["prefilter_" + name](a[0], k)[np.newaxis]
        shift = tuple(int(v) for v in k.get("s" + key, "0,0").split(","))
        placed, cover = place(a, shift, lines, columns)
        admitted &= cover
        if "m" + key in k:
            mask = as_bands(load(k["m" + key])[0])
            placed_mask, _ = place(mask, shift, lines, columns)
            used = int(k.get("bands", placed_mask.shape[0]))
            admitted &= (placed_mask[:used] != 0).all(axis=0)
        sources.append(placed)
    if "md" in k:
        mask = as_bands(load(k["md"])[0])
        used = int(k.get("outbands", mask.shape[0]))
        admitted &= (mask[:used] != 0).all(axis=0)
    extra = [load(k["palette"])[0]] if "palette" in k else []
    if name in ("correlate", "rank"):
        name = "copy"
    if name == "dyadic":
        worker = dyadic_bits if dtype == "bit" else dyadic_bytes
        out, change = worker(sources[0][0], sources[1][0], int(k["code"]))
        out = out[np.newaxis]
    else:
        out, change = globals()["op_" + name](*[s if colour else s[0] for s in sources], k, *extra)
        out = as_bands(np.asarray(out))
    if change is not None:
        admitted = admitted & as_bands(change)[0]
    result = d.copy()
    bands = out.shape[0]
    result[:bands] = np.where(admitted, out.astype(d.dtype), d[:bands])
    if dtype == "bit":
        return np.packbits(result.reshape(-1), bitorder="big")
    return result


def run_resize(k):
    """Pillow's resize of an 8-bit plane (nearest, bilinear, bicubic), numpy's
    nearest indexing, or numpy's truncated means of 2 x 2 blocks."""
    from PIL import Image
    a, _ = load(k["a"])
    width, height = (int(v) for v in k["size"].split(","))
    method = k["method"]
    if method == "blocks":
        h, w = a.shape[0] // 2 * 2, a.shape[1] // 2 * 2
        b = a[:h, :w].astype(np.int64).reshape(h // 2, 2, w // 2, 2).sum(axis=(1, 3))
        return (b // 4).astype(np.uint8)
    if method == "indexing":
        ys = np.trunc(a.shape[0] / height * (np.arange(height) + 0.5)).astype(np.int64)
        xs = np.trunc(a.shape[1] / width * (np.arange(width) + 0.5)).astype(np.int64)
        return a[ys][:, xs]
    filters = {"nearest": Image.NEAREST, "bilinear": Image.BILINEAR, "bicubic": Image.BICUBIC}
    return np.asarray(Image.fromarray(a, "L").resize((width, height), filters[method]))


def warp_terms(c):
    """The order class: the highest nonzero coefficient from k = 3 on."""
    highest = max([k for k in range(3, 16) if c[0][k] != 0.0 or c[1][k] != 0.0], default=0)
    return 3 if highest == 0 else 6 if highest <= 5 else 10 if highest <= 9 else 16


def warp_position(c, terms, x, y):
    """One polynomial at (x, y), its terms summed as the warp sums them: the
    pure-x part, plus the pure-y part, plus the mixed terms in k order."""
    px = c[1] * x
    py = c[0] + c[2] * y
    if terms >= 6:
        px = px + c[3] * (x * x)
        py = py + c[5] * (y * y)
    if terms >= 10:
        px = px + c[6] * (x * x * x)
        py = py + c[9] * (y * y * y)
    mixed = np.zeros_like(x)
    if terms >= 6:
        mixed = c[4] * (x * y)
    if terms >= 10:
        mixed = mixed + c[7] * (x * x * y)
        mixed = mixed + c[8] * (x * y * y)
    if terms >= 16:
        for k, m in ((10, x * x * x * y), (11, x * x * y * y), (12, x * y * y * y), (13, x * x * y * y * y),
                     (14, x * x * x * y * y), (15, x * x * x * y * y * y)):
            mixed = mixed + c[k] * m
    return (px + py) + mixed


def run_warp(k):
    """The warp's positions evaluated in numpy, truncated toward zero; nearest
    sampling, the integer bilinear formula, or (method=scipy) SciPy's
    map_coordinates(order=1) at the same positions."""
    a, _ = load(k["a"])
    d, _ = load(k["d"])
    c = [np.array([float(v) for v in k[name].split(",")]) for name in ("A", "B")]
    terms = warp_terms(c)
    y, x = np.mgrid[0:d.shape[0], 0:d.shape[1]].astype(np.float64)
    X, Y = warp_position(c[0], terms, x, y), warp_position(c[1], terms, x, y)
    H, W = a.shape
    inside = (X > -1) & (X < W) & (Y > -1) & (Y < H)
    i = np.where(inside, np.trunc(np.where(inside, X, 0)), 0).astype(np.int64)
    j = np.where(inside, np.trunc(np.where(inside, Y, 0)), 0).astype(np.int64)
    if k["method"] == "nearest":
        value = a[j, i]
    elif k["method"] == "bilinear":
        fx = np.where(X > 0, X - i, 0.0)
        fy = np.where(Y > 0, Y - j, 0.0)
        wx0, wx1 = np.trunc((1 - fx) * 256).astype(np.int64), np.trunc(fx * 256).astype(np.int64)
        wy0, wy1 = np.trunc((1 - fy) * 256).astype(np.int64), np.trunc(fy * 256).astype(np.int64)
        i1, j1 = np.where(i == W - 1, i, i + 1), np.where(j == H - 1, j, j + 1)
        s = a.astype(np.int64)
        value = ((s[j1, i1] * wx1 + s[j1, i] * wx0) * wy1 + (s[j, i1] * wx1 + s[j, i] * wx0) * wy0 + 32768) >> 16
    else:
        import scipy.ndimage as ndi
        value = np.round(ndi.map_coordinates(a.astype(np.float64), [np.clip(Y, 0, H - 1), np.clip(X, 0, W - 1)],
                                             order=1, mode="nearest"))
    return np.where(inside, value, d).astype(np.uint8)


def run_generate(k):
    """The generators' formulas: a ramp (the quotient in extended precision)
    and a Gaussian spot (the C library's exp), written where md admits."""
    d, _ = load(k["d"])
    lines, columns = d.shape
    y, x = np.mgrid[0:lines, 0:columns]
    amplitude = float(k["amplitude"])
    if k["shape"] == "ramp":
        code = int(k["code"])
        across = code in (117, 168)
        n = columns if across else lines
        i = x if across else y
        p = i if code in (117, 208) else n - 1 - i
        with np.errstate(all="ignore"):
            q = p.astype(np.longdouble) / np.longdouble(n - 1)
            v = (np.longdouble(amplitude) * q + np.longdouble(0.5)).astype(np.float64)
    else:
        cx, cy, wx, wy = (float(k[n]) for n in ("cx", "cy", "wx", "wy"))
        e = np.frompyfunc(lambda a, b: math.exp(-0.5 * (((a - cx) / wx) ** 2 + ((b - cy) / wy) ** 2)), 2, 1)
        v = amplitude * e(x.astype(np.float64), y.astype(np.float64)).astype(np.float64) + 0.5
    out = (trunc_int64(v) & 0xFF).astype(np.uint8)
    if "md" in k:
        out = np.where(load(k["md"])[0] != 0, out, d)
    return out


KERNELS = {
    85: (16, [(0, 1, 7), (1, -1, 3), (1, 0, 5), (1, 1, 1)]),
    112: (48, [(0, 1, 7), (0, 2, 5), (1, -2, 3), (1, -1, 5), (1, 0, 7), (1, 1, 5), (1, 2, 3),
               (2, -2, 1), (2, -1, 3), (2, 0, 5), (2, 1, 3), (2, 2, 1)]),
    184: (42, [(0, 1, 8), (0, 2, 4), (1, -2, 2), (1, -1, 4), (1, 0, 8), (1, 1, 4), (1, 2, 2),
               (2, -2, 1), (2, -1, 2), (2, 0, 4), (2, 1, 2), (2, 2, 1)]),
}


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def run_dither(k):
    """Ipi125 (method=ordered: numpy's comparisons of v F with the thresholds)
    and Ipi125a (method=diffusion: the rule element by element, rows carried
    from line to line and plane to plane). Bands are taken one by one, each
    with its own mask bands; levels=n0,n1,... for a byte destination."""
    a = as_bands(load(k["a"])[0]).astype(np.int64)
    d, dtype = load(k["d"])
    d = as_bands(d).copy()
    bands_d, Yd, Xd = d.shape
    bands_s, Ys, Xs = a.shape
    dx, dy = (int(v) for v in k.get("sa", "0,0").split(","))
    ma = as_bands(load(k["ma"])[0]) if "ma" in k else None
    md = as_bands(load(k["md"])[0]) if "md" in k else None
    bits = dtype == "bit"
    counts = [int(v) for v in k["levels"].split(",")] if not bits else []
    steps = [255 // (n - 1) for n in counts]
    y0, y1 = max(0, dy), min(Yd, Ys + dy)
    x0, x1 = max(0, dx), min(Xd, Xs + dx)
    if k["method"] == "ordered":
        D = load(k["D"])[0].astype(np.int64)
        F = int(k["F"])
        H, W = D.shape
        yy, xx = np.mgrid[y0:y1, x0:x1]
        for b in range(min(bands_d, bands_s)):
            v = a[b][yy - dy, xx - dx]
            t = D[(yy - dy) % H, (xx - dx) % W]
            if bits:
                out = (v * F > t * 256).astype(np.uint8)
            else:
                S = steps[min(b, len(steps) - 1)]
                q = S * (v // S)
                q = np.where((v - q) * F > t * S, q + S, q)
                out = np.minimum(q, 255).astype(np.uint8)
            admitted = np.ones(out.shape, bool)
            if ma is not None:
                admitted &= ma[b][yy - dy, xx - dx] != 0
            if md is not None:
                admitted &= md[b][yy, xx] != 0
            d[b, y0:y1, x0:x1] = np.where(admitted, out, d[b, y0:y1, x0:x1])
    else:
        K, taps = KERNELS[int(k["kernel"])]
        rows = [[0] * Xs for _ in range(3)]
        nrows = 2 if int(k["kernel"]) == 85 else 3
        for b in range(min(bands_d, bands_s)):
            S = 0 if bits else steps[min(b, len(steps) - 1)]
            for y in range(y0, y1):
                ys = y - dy
                for x in range(x0, x1):
                    xs = x - dx
                    if (ma is not None and not ma[b, ys, xs]) or (md is not None and not md[b, y, x]):
                        continue
                    u = int(a[b, ys, xs]) + trunc_div(rows[0][xs], K)
                    if bits:
                        o = 255 if 2 * u > 256 else 0
                        d[b, y, x] = 1 if o else 0
                    else:
                        if u > 255:
                            o = 255
                        elif u < 0:
                            o = 0
                        else:
                            q = S * (u // S)
                            o = min(q + S, 255) if 2 * (u - q) > S else q
                        d[b, y, x] = o
                    e = u - o
                    for line, ddx, w in taps:
                        if 0 <= xs + ddx < Xs and ys + line < Ys:
                            rows[line][xs + ddx] += w * e
                rows = rows[1:nrows] + [[0] * Xs] + rows[nrows:]
    if bits:
        return np.packbits(d.reshape(-1), bitorder="big")
    return d


def cell_centre(q):
    return (17 * (q % 16), 17 * ((q // 16) % 16), 17 * (q // 256))


def popularity_palette(colours, N):
    """The popularity rule: counts on the 16 x 16 x 16 grid, scans with a
    falling threshold, then the nearest entries of each cell left."""
    g = (colours.astype(np.int64) + 8) // 17
    cells = g[:, 0] + 16 * g[:, 1] + 256 * g[:, 2]
    counts = np.bincount(cells, minlength=4096)
    T, chosen, palette, candidates = int(counts.sum()), set(), [], {}
    a, b = T // (N + 1), 1
    while T > 0 and N > 0:
        h = max(a, 1)
        for q in range(4096):
            if q not in chosen and counts[q] >= h:
                candidates[q] = [len(palette)]
                palette.append(cell_centre(q))
                chosen.add(q)
                N, T = N - 1, T - int(counts[q])
                if N == 0 or T == 0:
                    break
        if N == 0 or T == 0:
            break
        a = T // (N + 1)
        while a >= h:
            a = T // (N * (b + 1))
            b += 1
    P = np.array(palette, np.int64).reshape(-1, 3)
    for q in np.nonzero(counts)[0]:
        if q not in chosen:
            d = ((P - np.array(cell_centre(q))) ** 2).sum(axis=1)
            candidates[q] = [int(e) for e in np.nonzero(d == d.min())[0]]
    index = []
    for colour, q in zip(colours.astype(np.int64), cells):
        c = candidates[q]
        d = ((P[c] - colour) ** 2).sum(axis=1)
        index.append(c[int(np.argmin(d))])  # the first of the nearest
    return P, np.array(index, np.int64)


def run_quantize(k):
    """Ipi127: the uniform palette and numpy's integer divisions, or the
    popularity rule; the destination's first band, then the colour table's
    three rows."""
    a = load(k["a"])[0].astype(np.int64)
    d, _ = load(k["d"])
    d = as_bands(d).copy()
    table = load(k["t"])[0].copy()
    L = [int(v) for v in k["levels"].split(",")]
    dx, dy = (int(v) for v in k.get("sa", "0,0").split(","))
    _, Yd, Xd = d.shape
    y0, y1 = max(0, dy), min(Yd, a.shape[1] + dy)
    x0, x1 = max(0, dx), min(Xd, a.shape[2] + dx)
    yy, xx = np.mgrid[y0:y1, x0:x1]
    colours = a[:3, yy - dy, xx - dx]  # 3, lines, columns
    admitted = np.ones(yy.shape, bool)
    if "ma" in k:
        admitted &= (load(k["ma"])[0][:3, yy - dy, xx - dx] != 0).all(axis=0)
    if "md" in k:
        admitted &= as_bands(load(k["md"])[0])[0, yy, xx] != 0
    region = d[0, y0:y1, x0:x1]
    if k["method"] == "uniform":
        s = [255 // (n - 1) for n in L]
        m, j, i = np.meshgrid(np.arange(L[2]), np.arange(L[1]), np.arange(L[0]), indexing="ij")
        entries = np.stack([i.reshape(-1) * s[0], j.reshape(-1) * s[1], m.reshape(-1) * s[2]])
        table[:, :entries.shape[1]] = entries
        level = [np.minimum(colours[c] // s[c], L[c] - 1) for c in range(3)]
        index = level[0] + L[0] * level[1] + L[0] * L[1] * level[2]
        region[...] = np.where(admitted, index, region)
    else:
        P, index = popularity_palette(colours.reshape(3, -1).T[admitted.reshape(-1)], L[0] * L[1] * L[2])
        if len(P):
            table[:, :len(P)] = P.T
            region[admitted] = index
    return np.concatenate([d.reshape(-1), table.reshape(-1)]).astype(np.uint8)


def run_marks(k):
    """Ipi509: where any of bands 0 to 2 lies outside lo ... hi, bands 0 to 2
    of the destination set (255, or 1 for bits), over the common lines and
    columns."""
    a = load(k["a"])[0]
    d, dtype = load(k["d"])
    d = d.copy()
    lo = np.array([int(v) for v in k["lo"].split(",")]).reshape(3, 1, 1)
    hi = np.array([int(v) for v in k["hi"].split(",")]).reshape(3, 1, 1)
    Y, X = min(a.shape[1], d.shape[1]), min(a.shape[2], d.shape[2])
    v = a[:3, :Y, :X].astype(np.int64)
    outside = ((v < lo) | (v > hi)).any(axis=0)
    d[:3, :Y, :X] = np.where(outside, 1 if dtype == "bit" else 255, d[:3, :Y, :X])
    return np.packbits(d.reshape(-1), bitorder="big") if dtype == "bit" else d


PI, TWO_PI = 3.1415926535897922, 6.2831853071795845


def run_impulse(k):
    """The filter arrays' formulas in numpy over one plane, repeated over the
    planes: the elements as float64, then "scaleFactor" (or -12345 when it is
    not set)."""
    X, Y, planes, dtype, f = int(k["X"]), int(k["Y"]), int(k["planes"]), k["type"], k["filter"]
    cx, cy = (X - 1) // 2, (Y - 1) // 2
    y, x = np.mgrid[0:Y, 0:X]
    dx, dy = (x - cx).astype(np.float64), (cy - y).astype(np.float64)
    scale = -12345
    p = [float(v) for v in k.get("p", "").split(",") if v]

    def gauss(s, t):
        return np.exp(-0.5 * ((dx / s) ** 2 + (dy / t) ** 2)) / (TWO_PI * s * t)

    def whole(v):
        return np.tile(v.reshape(-1), planes)

    if f == "difference":
        across = int(k["code"]) == 101
        if across:
            sign = np.where(x <= int((X - 3) / 2), 1, np.where(x == (X - 1) // 2, 0, -1))
            divisor = Y * (X - 1)
        else:
            sign = np.where(y <= int((Y - 3) / 2), -1, np.where(y == (Y - 1) // 2, 0, 1))
            divisor = X * (Y - 1)
        if dtype == "i2":
            v, scale = 2 * sign, divisor
        else:
            v = np.where(sign == 0, 0.0, (2.0 / divisor) * sign).astype(np.float32)
    elif f in ("derivative", "gaussian"):
        sx, sy = p
        if f == "derivative":
            g = np.exp(-0.5 * ((dy / sy) ** 2 + (dx / sx) ** 2))
            r = (g * -dx / (sx ** 3 * sy * TWO_PI) if int(k["code"]) == 101 else
                 g * -dy / (sx * sy ** 3 * TWO_PI)).astype(np.float32)
            total = np.abs(r.astype(np.float64)).sum() * planes / 2
        else:
            r = gauss(sx, sy).astype(np.float32)
            total = r.astype(np.float64).sum() * planes
        v = (r.astype(np.float64) / total).astype(np.float32) if total != 0 else r
        if dtype == "i2":
            w = v.astype(np.float64) * 256
            if f == "derivative":
                v = round_half_away(w).astype(np.int64)
                scale = int(np.abs(v).sum()) * planes // 2
            else:
                v = np.trunc(w + 0.5).astype(np.int64)
                scale = int(v.sum()) * planes
    elif f == "dog":
        v = (gauss(p[2], p[3]) - gauss(p[0], p[1])).astype(np.float32)
    elif f == "disc":
        inside = (dx / cx) ** 2 + (dy / cy) ** 2 <= 1
        n = int(inside.sum()) * planes
        if dtype == "f4":
            v = np.where(inside, np.float32(1.0 / n), np.float32(0))
        else:
            v, scale = inside.astype(np.int64), n
    elif f == "log":
        w = p[0]
        e = (dx * dx + dy * dy) / (2 * w * w)
        v = (np.exp(-e) * (1 - e) / (w ** 4 * PI)).astype(np.float32)
    elif f == "pyramid":
        code = int(k["code"])
        P = np.minimum(np.minimum(x + 1, X - x), np.minimum(y + 1, Y - y))
        if code == 101:
            P = np.where(x < cx, P, np.where(x == cx, 0, -P))
        elif code == 218:
            P = np.where(y < cy, -P, np.where(y == cy, 0, P))
        divisor = P.sum() * planes if code == 178 else np.abs(P).sum() * planes / 2
        if dtype == "i2":
            v, scale = P, int(divisor)
        else:
            v = (P / divisor).astype(np.float32) if divisor else P.astype(np.float32)
    else:  # sinc
        a, b = p
        with np.errstate(all="ignore"):
            sa = np.where(dx == 0, 1.0, np.sin(PI * a * dx) / (PI * a * dx))
            sb = np.where(dy == 0, 1.0, np.sin(PI * b * dy) / (PI * b * dy))
        v = (a * b * sa * sb).astype(np.float32)
    return np.concatenate([whole(np.asarray(v)).astype(np.float64), [float(scale)]])


def main(cases):
    np.seterr(all="ignore")  # overflows to infinity and powers of negative numbers are part of the cases
    for text in open(cases):
        words = text.split()
        if not words:
            continue
        name, k = words[0], dict(w.split("=", 1) for w in words[1:])
        runners = {"extrema": run_extrema, "resize": run_resize, "warp": run_warp, "histogram": run_histogram,
                   "generate": run_generate, "dither": run_dither, "quantize": run_quantize, "marks": run_marks, "impulse": run_impulse}
        result = runners[name](k) if name in runners else run_frame(name, k)
        np.ascontiguousarray(result).tofile(k["out"])


if __name__ == "__main__":
    main(sys.argv[1])
