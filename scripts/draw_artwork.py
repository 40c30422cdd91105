#!/usr/bin/env python3
"""Draws Supportal's artwork: the 40x40 tool-button bitmaps (res/bitmaps/*.bmp)
and the program icon (res/supportal.ico). Standard library only, no arguments,
deterministic output; re-run after changing a picture and commit the results."""

import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------
# Shapes: each knows its bounding box and a signed distance (negative inside),
# which makes outlines ("grow") and cut-outs ("minus") trivial.
# ---------------------------------------------------------------------------


class Shape:
    bbox = (0.0, 0.0, 0.0, 0.0)

    def dist(self, x, y):
        raise NotImplementedError

    def grow(self, g):
        return Grown(self, g)

    def __or__(self, other):
        return Union(self, other)

    def __sub__(self, other):
        return Minus(self, other)

    def __and__(self, other):
        return Intersect(self, other)


class Rect(Shape):
    """Axis-aligned rectangle from (x0,y0) to (x1,y1), optional corner radius."""

    def __init__(self, x0, y0, x1, y1, r=0.0):
        self.cx, self.cy = (x0 + x1) / 2, (y0 + y1) / 2
        self.hx, self.hy = (x1 - x0) / 2, (y1 - y0) / 2
        self.r = min(r, self.hx, self.hy)
        self.bbox = (x0, y0, x1, y1)

    def dist(self, x, y):
        qx = abs(x - self.cx) - self.hx + self.r
        qy = abs(y - self.cy) - self.hy + self.r
        out = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return out + min(max(qx, qy), 0.0) - self.r


class Ellipse(Shape):
    def __init__(self, cx, cy, rx, ry=None):
        ry = rx if ry is None else ry
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.bbox = (cx - rx, cy - ry, cx + rx, cy + ry)

    def dist(self, x, y):
        k = math.hypot((x - self.cx) / self.rx, (y - self.cy) / self.ry)
        return (k - 1.0) * min(self.rx, self.ry)


def _seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


class Polygon(Shape):
    def __init__(self, points):
        self.pts = list(points)
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        self.bbox = (min(xs), min(ys), max(xs), max(ys))
        self.edges = list(zip(self.pts, self.pts[1:] + self.pts[:1]))

    def dist(self, x, y):
        d = min(_seg_dist(x, y, a[0], a[1], b[0], b[1]) for a, b in self.edges)
        inside = False
        for (ax, ay), (bx, by) in self.edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -d if inside else d


class Line(Shape):
    """Thick polyline with round caps and joins."""

    def __init__(self, points, width):
        self.pts = list(points)
        self.h = width / 2
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        self.bbox = (min(xs) - self.h, min(ys) - self.h, max(xs) + self.h, max(ys) + self.h)

    def dist(self, x, y):
        return min(_seg_dist(x, y, a[0], a[1], b[0], b[1])
                   for a, b in zip(self.pts, self.pts[1:])) - self.h


class Arc(Shape):
    """Thick circular arc with round caps. Angles in degrees, counter-clockwise
    from east as seen on screen (y grows downwards)."""

    def __init__(self, cx, cy, r, width, a0, a1):
        self.cx, self.cy, self.r, self.h = cx, cy, r, width / 2
        self.a0, self.span = a0, (a1 - a0) % 360 or 360
        e = r + self.h
        self.bbox = (cx - e, cy - e, cx + e, cy + e)
        self.ends = [(cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a)))
                     for a in (a0, a1)]

    def dist(self, x, y):
        dx, dy = x - self.cx, self.cy - y
        a = math.degrees(math.atan2(dy, dx))
        if (a - self.a0) % 360 <= self.span:
            return abs(math.hypot(dx, dy) - self.r) - self.h
        return min(math.hypot(x - ex, y - ey) for ex, ey in self.ends) - self.h


class Gear(Shape):
    def __init__(self, cx, cy, r_body, r_teeth, teeth, r_hole=0.0, phase=0.0):
        self.cx, self.cy, self.rb, self.rt = cx, cy, r_body, r_teeth
        self.n, self.rh, self.phase = teeth, r_hole, phase
        self.bbox = (cx - r_teeth, cy - r_teeth, cx + r_teeth, cy + r_teeth)

    def dist(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        d = math.hypot(dx, dy)
        frac = (math.atan2(dy, dx) / (2 * math.pi) * self.n + self.phase) % 1.0
        outer = self.rt if abs(frac - 0.5) < 0.24 else self.rb
        return max(d - outer, self.rh - d)


class Union(Shape):
    def __init__(self, *shapes):
        self.shapes = shapes
        bs = [s.bbox for s in shapes]
        self.bbox = (min(b[0] for b in bs), min(b[1] for b in bs),
                     max(b[2] for b in bs), max(b[3] for b in bs))

    def dist(self, x, y):
        return min(s.dist(x, y) for s in self.shapes)


class Minus(Shape):
    def __init__(self, a, b):
        self.a, self.b, self.bbox = a, b, a.bbox

    def dist(self, x, y):
        return max(self.a.dist(x, y), -self.b.dist(x, y))


class Intersect(Shape):
    def __init__(self, a, b):
        self.a, self.b = a, b
        p, q = a.bbox, b.bbox
        self.bbox = (max(p[0], q[0]), max(p[1], q[1]), min(p[2], q[2]), min(p[3], q[3]))

    def dist(self, x, y):
        return max(self.a.dist(x, y), self.b.dist(x, y))


class Grown(Shape):
    def __init__(self, s, g):
        self.s, self.g = s, g
        b = s.bbox
        self.bbox = (b[0] - g, b[1] - g, b[2] + g, b[3] + g)

    def dist(self, x, y):
        return self.s.dist(x, y) - self.g


# ---------------------------------------------------------------------------
# Raster: premultiplied RGBA samples at SS x SS per output pixel, averaged
# down when written out, which gives smooth edges.
# ---------------------------------------------------------------------------

SS = 5

FONT_3X5 = {
    "0": ("111", "101", "101", "101", "111"),
    "1": ("010", "110", "010", "010", "111"),
    "2": ("111", "001", "111", "100", "111"),
    "3": ("111", "001", "011", "001", "111"),
    "4": ("101", "101", "111", "001", "001"),
    "5": ("111", "100", "111", "001", "111"),
    "6": ("111", "100", "111", "101", "111"),
    "7": ("111", "001", "010", "010", "010"),
    "8": ("111", "101", "111", "101", "111"),
    "9": ("111", "101", "111", "001", "111"),
    "C": ("111", "100", "100", "100", "111"),
    "X": ("101", "101", "010", "101", "101"),
}


class Raster:
    def __init__(self, w, h, background=None, unit=1.0):
        """background None = fully transparent; unit scales drawing coordinates."""
        self.w, self.h, self.unit = w, h, unit
        self.sw, self.sh = w * SS, h * SS
        n = self.sw * self.sh
        if background is None:
            self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(n)]
        else:
            self.px = [[float(background[0]), float(background[1]), float(background[2]), 1.0]
                       for _ in range(n)]

    def fill(self, shape, colour):
        """Paints shape with colour: (r,g,b), (r,g,b,alpha 0-255), a function
        (x, y) -> such a tuple, or None to clear to transparent."""
        u = self.unit
        x0, y0, x1, y1 = shape.bbox
        i0 = max(0, int(math.floor(x0 * u * SS)))
        i1 = min(self.sw, int(math.ceil(x1 * u * SS)) + 1)
        j0 = max(0, int(math.floor(y0 * u * SS)))
        j1 = min(self.sh, int(math.ceil(y1 * u * SS)) + 1)
        step = 1.0 / (SS * u)
        for j in range(j0, j1):
            y = (j + 0.5) * step
            row = j * self.sw
            for i in range(i0, i1):
                x = (i + 0.5) * step
                if shape.dist(x, y) > 0:
                    continue
                p = self.px[row + i]
                c = colour(x, y) if callable(colour) else colour
                if c is None:
                    p[0] = p[1] = p[2] = p[3] = 0.0
                    continue
                a = c[3] / 255.0 if len(c) > 3 else 1.0
                k = 1.0 - a
                p[0] = c[0] * a + p[0] * k
                p[1] = c[1] * a + p[1] * k
                p[2] = c[2] * a + p[2] * k
                p[3] = a + p[3] * k

    def text(self, x, y, s, colour):
        """Pixel text in the 3x5 font, top-left at output pixel (x, y)."""
        for ch in s:
            for r, bits in enumerate(FONT_3X5[ch]):
                for c, bit in enumerate(bits):
                    if bit == "1":
                        self.fill(Rect(x + c, y + r, x + c + 1, y + r + 1), colour)
            x += 4

    def pixels(self):
        """Output pixels as rows (top first) of (r, g, b, a) integers."""
        out = []
        n = float(SS * SS)
        for y in range(self.h):
            row = []
            for x in range(self.w):
                r = g = b = a = 0.0
                for j in range(y * SS, y * SS + SS):
                    base = j * self.sw + x * SS
                    for p in self.px[base:base + SS]:
                        r += p[0]
                        g += p[1]
                        b += p[2]
                        a += p[3]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                row.append(tuple(max(0, min(255, int(v + 0.5))) for v in (r, g, b, a / n * 255)))
            out.append(row)
        return out


def text_width(s):
    return 4 * len(s) - 1


# ---------------------------------------------------------------------------
# File writers
# ---------------------------------------------------------------------------


def bmp_bytes(rows):
    """24-bit uncompressed bottom-up BMP with a BITMAPINFOHEADER."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        for r, g, b, _ in row:
            data += bytes((b, g, r))
        data += bytes(stride - w * 3)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    return file_header + header + bytes(data)


def ico_bytes(images):
    """Icon file with one 32-bit BGRA image (plus AND mask) per entry."""
    blobs = []
    for rows in images:
        h, w = len(rows), len(rows[0])
        xor = bytearray()
        for row in reversed(rows):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_stride = ((w + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            line = bytearray(mask_stride)
            for x, px in enumerate(row):
                if px[3] < 128:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0,
                             len(xor) + len(mask), 0, 0, 0, 0)
        blobs.append((w, h, header + bytes(xor) + bytes(mask)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(blobs)))
    offset = 6 + 16 * len(blobs)
    for w, h, blob in blobs:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, _, blob in blobs:
        out += blob
    return bytes(out)


# ---------------------------------------------------------------------------
# Common pieces
# ---------------------------------------------------------------------------

DIALOG_GREY = (204, 204, 204)
WHITE = (255, 255, 255)
INK = (40, 44, 52)

# Tile colours per tool group: (top of gradient, bottom of gradient).
SOFTWARE = ((62, 132, 222), (30, 88, 170))
SCANNER = ((36, 168, 140), (18, 120, 100))
DEVICE = ((244, 150, 52), (214, 104, 20))
EXIT = ((222, 72, 64), (168, 36, 32))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def tile(hues):
    """A 40x40 raster with the rounded group-coloured tile on dialog grey."""
    top, bottom = hues
    ras = Raster(40, 40, DIALOG_GREY)
    ras.fill(Rect(0, 0, 40, 40, 7), mix(bottom, (0, 0, 0), 0.25))
    ras.fill(Rect(1, 1, 39, 39, 6), lambda x, y: mix(top, bottom, y / 40.0))
    return ras


def edge(hues):
    """Colour used to separate overlapping pictogram pieces from the tile."""
    return mix(hues[0], hues[1], 0.5)


def arrow(x0, y0, x1, y1, width, head_len, head_w):
    """Straight arrow from (x0,y0) pointing to (x1,y1)."""
    d = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / d, (y1 - y0) / d
    bx, by = x1 - ux * head_len, y1 - uy * head_len
    head = Polygon([(x1, y1), (bx - uy * head_w / 2, by + ux * head_w / 2),
                    (bx + uy * head_w / 2, by - ux * head_w / 2)])
    return Union(Line([(x0, y0), (bx + ux * 0.5, by + uy * 0.5)], width), head)


def arc_arrow_head(cx, cy, r, angle, head_len, head_w):
    """Arrow head at the given end of an arc, pointing counter-clockwise."""
    t = math.radians(angle)
    ex, ey = cx + r * math.cos(t), cy - r * math.sin(t)
    dx, dy = -math.sin(t), -math.cos(t)
    nx, ny = math.cos(t), -math.sin(t)
    return Polygon([(ex + dx * head_len, ey + dy * head_len),
                    (ex + nx * head_w / 2, ey + ny * head_w / 2),
                    (ex - nx * head_w / 2, ey - ny * head_w / 2)])


def wrench(x0, y0, x1, y1, width):
    """Open-ended wrench: handle from (x0,y0), jaw head centred on (x1,y1)."""
    d = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / d, (y1 - y0) / d
    head_r = width * 1.25
    body = Union(Line([(x0, y0), (x1, y1)], width), Ellipse(x1, y1, head_r))
    # Jaw opening: a slot along the handle's axis, beyond the head centre.
    sw = width * 0.7
    a = (x1 + ux * width * 0.15, y1 + uy * width * 0.15)
    b = (x1 + ux * head_r * 2, y1 + uy * head_r * 2)
    return body - Line([a, b], sw)


# ---------------------------------------------------------------------------
# Button pictures
# ---------------------------------------------------------------------------


def draw_devmgmt():
    ras = tile(DEVICE)
    screen_c = mix(DEVICE[1], (90, 40, 0), 0.35)
    ras.fill(Rect(5, 7, 33, 27, 2.5), WHITE)
    ras.fill(Rect(8, 10, 30, 24, 1), screen_c)
    ras.fill(Polygon([(16, 27), (22, 27), (23.5, 31), (14.5, 31)]), WHITE)
    ras.fill(Rect(11, 30.5, 27, 33, 1.2), WHITE)
    # A window on the screen: title bar plus two list rows.
    ras.fill(Rect(10, 12, 21, 13.8), WHITE)
    ras.fill(Rect(10, 15.5, 19, 16.8), (255, 220, 180))
    ras.fill(Rect(10, 18.5, 17, 19.8), (255, 220, 180))
    gear = Gear(29, 28, 5.6, 8, 8, 0.0, 0.0)
    ras.fill(gear.grow(1.6), edge(DEVICE))
    ras.fill(gear - Ellipse(29, 28, 2.4), WHITE)
    ras.fill(Ellipse(29, 28, 2.4), screen_c)
    return ras


def scanner(accent, model):
    """Desktop cheque scanner with a cheque going into its slot, the model
    number on its front and a calibration target in the model's accent."""
    ras = tile(SCANNER)
    ras.fill(Rect(6, 17, 34, 33, 2.5), WHITE)
    ras.fill(Rect(7, 29.5, 33, 32, 1), accent)
    cheque = Polygon([(9, 7.5), (24, 4.5), (27, 20), (12, 22)])
    ras.fill(cheque.grow(0.8), INK)
    ras.fill(cheque, (255, 250, 226))
    lines = (120, 130, 150)
    ras.fill(Line([(11.5, 10), (19, 8.5)], 1.2), lines)
    ras.fill(Line([(12.3, 14), (23, 11.9)], 1.2), lines)
    signature = [(16, 17.5), (17.5, 15.8), (19, 17), (20.5, 15.3), (22.5, 16)]
    ras.fill(Line(signature, 1.0), (40, 80, 170))
    ras.fill(Rect(8, 19, 32, 21.5, 1.2), INK)  # slot, hiding the cheque's lower edge
    ras.text(20 - text_width(model) // 2, 23, model, INK)
    # Calibration target.
    cx, cy = 32, 9.5
    ras.fill(Ellipse(cx, cy, 6.2), mix(SCANNER[1], (0, 0, 0), 0.3))
    ras.fill(Arc(cx, cy, 4.2, 1.6, 0, 360), accent)
    ras.fill(Line([(cx - 5.5, cy), (cx + 5.5, cy)], 1.3), accent)
    ras.fill(Line([(cx, cy - 5.5), (cx, cy + 5.5)], 1.3), accent)
    return ras


def draw_calibrate_ts220():
    return scanner((255, 214, 64), "220")


def draw_calibrate_ts230():
    return scanner((110, 200, 255), "230")


def draw_calibrate_ts240():
    return scanner((255, 130, 190), "240")


def draw_calibrate_cx30():
    return scanner((255, 150, 60), "CX30")


def draw_delete_database():
    ras = tile(SOFTWARE)
    band = edge(SOFTWARE)
    x0, x1, rx, ry = 7, 27, 10, 4
    ras.fill(Union(Rect(x0, 10, x1, 29), Ellipse(17, 29, rx, ry)), WHITE)
    for y in (16.5, 23):
        ras.fill(Ellipse(17, y, rx, ry) - Ellipse(17, y - 1.5, rx, ry), band)
    ras.fill(Ellipse(17, 10, rx, ry), (214, 232, 255))
    ras.fill(Minus(Ellipse(17, 10, rx, ry), Ellipse(17, 10, rx - 1.4, ry - 1.2)), WHITE)
    red = (228, 40, 40)
    cross = Union(Line([(24, 23), (34, 33)], 3.6), Line([(34, 23), (24, 33)], 3.6))
    ras.fill(cross.grow(1.5), WHITE)
    ras.fill(cross, red)
    return ras


def draw_manage_drivers():
    ras = tile(DEVICE)
    chip = (52, 56, 66)
    for k in range(4):
        p = 12.5 + k * 4.5
        ras.fill(Rect(p - 1, 4, p + 1, 34), WHITE)
        ras.fill(Rect(4, p - 1, 34, p + 1), WHITE)
    ras.fill(Rect(8, 8, 30, 30, 2), chip)
    ras.fill(Ellipse(12, 12, 1.4), (200, 200, 200))
    w = wrench(15, 33, 29, 19, 4.0)
    ras.fill(w.grow(1.4), edge(DEVICE))
    ras.fill(w, WHITE)
    return ras


def draw_usb_power():
    ras = tile(DEVICE)
    trident = Union(
        Line([(16, 10), (16, 30)], 2.6),
        Polygon([(16, 4.5), (20.5, 11), (11.5, 11)]),
        Ellipse(16, 31, 3.4),
        Line([(16, 25), (9, 19), (9, 15)], 2.4),
        Ellipse(9, 14, 2.6),
        Line([(16, 21.5), (23, 16.5), (23, 13)], 2.4),
        Rect(20.5, 10.5, 25.5, 15.5),
    )
    ras.fill(trident, WHITE)
    badge = Ellipse(29.5, 29.5, 7.5)
    ras.fill(badge.grow(1.3), edge(DEVICE))
    ras.fill(badge, (70, 40, 20))
    bolt = Polygon([(31, 23.5), (25.5, 30.5), (29, 30.5), (27.5, 35.5), (33.5, 28), (30, 28)])
    ras.fill(bolt, (255, 220, 60))
    return ras


def draw_remote_support():
    ras = tile(SOFTWARE)
    ras.fill(Arc(20, 21, 12, 3.4, 0, 180), WHITE)
    ras.fill(Rect(4.5, 17, 12.5, 30, 3.5), WHITE)
    ras.fill(Rect(27.5, 17, 35.5, 30, 3.5), WHITE)
    ras.fill(Arc(22, 25, 9, 2.4, 270, 330), WHITE)
    ras.fill(Rect(15.5, 32, 23, 36, 2), WHITE)
    return ras


def draw_repair_cookies():
    ras = tile(SOFTWARE)
    dough, chips = (226, 170, 96), (96, 52, 24)
    cookie = Ellipse(17, 17, 12.5) - Ellipse(29, 7, 5)
    ras.fill(cookie.grow(1.0), mix(dough, (90, 50, 10), 0.5))
    ras.fill(cookie, dough)
    for cx, cy, r in ((11, 12, 1.9), (18, 9.5, 1.5), (10, 20, 1.6), (16, 16, 2.0),
                      (23, 17, 1.6), (14, 25.5, 1.8), (21, 23.5, 1.5), (26, 11, 1.2)):
        ras.fill(Ellipse(cx, cy, r), chips)
    w = wrench(22, 35, 33, 24, 3.8)
    ras.fill(w.grow(1.5), edge(SOFTWARE))
    ras.fill(w, WHITE)
    return ras


def draw_send_files():
    ras = tile(SOFTWARE)
    line_c = (150, 175, 210)

    def page(x, y):
        outline = Polygon([(x, y), (x + 10, y), (x + 15, y + 5), (x + 15, y + 21), (x, y + 21)])
        ras.fill(outline.grow(1.2), edge(SOFTWARE))
        ras.fill(outline, WHITE)
        ras.fill(Polygon([(x + 10, y), (x + 15, y + 5), (x + 10, y + 5)]), (200, 215, 235))
        for k in range(3):
            ras.fill(Rect(x + 2.5, y + 9 + k * 3.5, x + 12.5, y + 10.3 + k * 3.5), line_c)

    page(5, 5)
    page(11, 12)
    green = (120, 226, 110)
    a = arrow(30, 35, 30, 11, 4.4, 8, 11)
    ras.fill(a.grow(1.5), edge(SOFTWARE))
    ras.fill(a, green)
    return ras


def draw_reset_permissions():
    ras = tile(SOFTWARE)
    ras.fill(Arc(20, 20, 14, 3.0, 120, 30), WHITE)
    ras.fill(arc_arrow_head(20, 20, 14, 30, 7, 10), WHITE)
    ras.fill(Arc(20, 17, 4.2, 2.4, 0, 180), WHITE)
    ras.fill(Line([(15.8, 17), (15.8, 19)], 2.4), WHITE)
    ras.fill(Line([(24.2, 17), (24.2, 19)], 2.4), WHITE)
    ras.fill(Rect(13, 19, 27, 29, 1.5), WHITE)
    ras.fill(Union(Ellipse(20, 23, 1.7), Polygon([(19.1, 23), (20.9, 23), (21.3, 27), (18.7, 27)])),
             SOFTWARE[1])
    return ras


def draw_check_computer():
    """A checklist: a page with three rows, each ticked, and a magnifier over the last."""
    ras = tile(SOFTWARE)
    page = Rect(8, 5, 30, 35, 2)
    ras.fill(page.grow(1.2), edge(SOFTWARE))
    ras.fill(page, WHITE)
    tick = (40, 150, 70)
    for y in (11, 19, 27):
        ras.fill(Line([(11, y), (12.8, y + 2), (16, y - 2)], 1.6), tick)
        ras.fill(Rect(18, y - 0.7, 27, y + 0.7), (150, 160, 178))
    lens = Ellipse(28, 28, 5.2) - Ellipse(28, 28, 3.4)
    ras.fill(Line([(31.5, 31.5), (36, 36)], 2.6), INK)
    ras.fill(lens.grow(0.8), edge(SOFTWARE))
    ras.fill(lens, INK)
    return ras


def draw_exit_program():
    ras = tile(EXIT)
    ras.fill(Rect(9, 8, 23, 34), mix(EXIT[1], (0, 0, 0), 0.45))
    ras.fill(Rect(7, 6, 25, 34) - Rect(9.5, 8.5, 22.5, 34), WHITE)
    leaf = Polygon([(9.5, 8.5), (17.5, 11.5), (17.5, 36), (9.5, 34)])
    ras.fill(leaf, (255, 232, 228))
    ras.fill(Ellipse(15.8, 23, 1.1), EXIT[1])
    a = arrow(19, 21, 35, 21, 4.0, 7, 11)
    ras.fill(a.grow(1.5), edge(EXIT))
    ras.fill(a, WHITE)
    return ras


BUTTONS = [
    ("devmgmt.bmp", draw_devmgmt),
    ("calibrate_ts220.bmp", draw_calibrate_ts220),
    ("calibrate_ts230.bmp", draw_calibrate_ts230),
    ("calibrate_ts240.bmp", draw_calibrate_ts240),
    ("calibrate_cx30.bmp", draw_calibrate_cx30),
    ("delete_database.bmp", draw_delete_database),
    ("manage_drivers.bmp", draw_manage_drivers),
    ("usb_power.bmp", draw_usb_power),
    ("remote_support.bmp", draw_remote_support),
    ("repair_cookies.bmp", draw_repair_cookies),
    ("send_files.bmp", draw_send_files),
    ("reset_permissions.bmp", draw_reset_permissions),
    ("exit_program.bmp", draw_exit_program),
    ("check_computer.bmp", draw_check_computer),
]


# ---------------------------------------------------------------------------
# Program icon: a lifebuoy, drawn in a 32-unit design space at each size.
# ---------------------------------------------------------------------------


def draw_icon(size):
    """Lifebuoy; from 32x32 up, with a wrench behind it across the diagonal."""
    ras = Raster(size, size, None, unit=size / 32.0)
    px = 32.0 / size  # one output pixel in design units
    outline = (80, 16, 16)
    red, white = (222, 40, 36), (250, 250, 250)
    cx = cy = 16.0
    r_out, r_in = 15.6, 6.6
    if size >= 32:
        w = wrench(4.5, 27.5, 25.5, 6.5, 4.2)
        ras.fill(w.grow(px), (40, 46, 60))
        ras.fill(w, lambda x, y: mix((236, 240, 246), (150, 160, 178), (x + 32 - y) / 64.0))
        cx, cy, r_out, r_in = 15.0, 17.0, 12.8, 5.2
    ras.fill(Ellipse(cx, cy, r_out) - Ellipse(cx, cy, r_in - px), outline)
    ring = Ellipse(cx, cy, r_out - px) - Ellipse(cx, cy, r_in)
    ras.fill(ring, red)
    for k in range(4):
        a = math.radians(45 + 90 * k)
        wedge = Polygon([(cx, cy)] + [(cx + 20 * math.cos(a + s), cy - 20 * math.sin(a + s))
                                      for s in (-0.36, 0.36)])
        ras.fill(ring & wedge, white)
    return ras


ICON_SIZES = (16, 32, 48)


def main():
    bmp_dir = os.path.join(ROOT, "res", "bitmaps")
    os.makedirs(bmp_dir, exist_ok=True)
    for name, draw in BUTTONS:
        with open(os.path.join(bmp_dir, name), "wb") as f:
            f.write(bmp_bytes(draw().pixels()))
    with open(os.path.join(ROOT, "res", "supportal.ico"), "wb") as f:
        f.write(ico_bytes([draw_icon(s).pixels() for s in ICON_SIZES]))


if __name__ == "__main__":
    main()
