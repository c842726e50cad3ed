#!/usr/bin/env python3
"""Draws the program's bitmaps and icons and writes them under resources/.

Run from anywhere: python3 tools/make_art/make_art.py [resources-dir]
Standard library only. The output is deterministic, so running it again on an unchanged
script leaves the committed files unchanged.

Busy-indicator frames (bitmaps/busy101.bmp .. busy104.bmp): 64 x 64, 8 bits per pixel,
256-entry palette. A disc filling the square: a dark green outer ring two pixels wide, a
bright green ring one pixel wide inside it, white inside that with one red quarter; frame
101 has the upper right quarter red and each following frame turns it a quarter clockwise.
Every frame has exactly 2830 white, 380 dark green, 168 bright green and 718 red pixels.

Icons: icons/vantrel.ico (32 x 32 and 16 x 16, 4 bits per pixel), icons/vantrel-32.png,
icons/help24.ico (24 x 24, 4 bits per pixel) and icons/help24.png.
"""

import os
import struct
import sys
import zlib

# The 16 colours of the 4-bit icons, in the usual order of the 16-colour palette. The busy
# frames use the same colours as the first 16 entries of their 256-entry palette.
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT = -1


def palette256():
    """16 standard colours, a 6 x 6 x 6 colour cube and 24 greys: 256 entries."""
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    greys = [(8 + 10 * i, 8 + 10 * i, 8 + 10 * i) for i in range(24)]
    return PALETTE16 + cube + greys


# ---------------------------------------------------------------------------------------
# Busy-indicator frames

BUSY_SIZE = 64
# Pixels per quarter of the square (32 x 32) inside the outer circle and inside the bright
# ring; from these the whole-frame counts follow: 4 x 659 interior pixels of which 718 are
# red, 4 x 796 - 4 x 659 - 168 = 380 dark green.
OUTER_DISC_PER_QUARTER = 796
INTERIOR_PER_QUARTER = 659
SAMPLES = 16  # sample points per pixel side for deciding whether a pixel lies in a disc


def coverage_key(a, b):
    """For the pixel whose corner nearest the centre is at offset (a, b) pixels from it: the
    squared distance (in 1/(2 * SAMPLES) pixel units) within which at least half of its
    SAMPLES x SAMPLES sample points lie. The pixel belongs to a disc of radius r exactly when
    its key is at most r squared: a disc covers it when it covers most of it. Integers only,
    so the result does not depend on floating-point rounding."""
    step = 2 * SAMPLES
    squares = sorted((step * a + 2 * i + 1) ** 2 + (step * b + 2 * j + 1) ** 2
                     for i in range(SAMPLES) for j in range(SAMPLES))
    return squares[SAMPLES * SAMPLES // 2 - 1]


def disc_threshold(sorted_keys, pixels_per_quarter):
    """The squared radius whose disc holds exactly pixels_per_quarter pixels per quarter."""
    inside, outside = sorted_keys[pixels_per_quarter - 1], sorted_keys[pixels_per_quarter]
    assert inside < outside, "no radius gives this pixel count"
    return (inside + outside) // 2


def busy_layers():
    """64 x 64 rows of 'o' (outside), 'd' (dark green ring), 'b' (bright green ring) and
    'i' (interior), symmetric under quarter turns about the centre of the square."""
    half = BUSY_SIZE // 2
    keys = sorted(coverage_key(a, b) for a in range(half) for b in range(half))
    outer = disc_threshold(keys, OUTER_DISC_PER_QUARTER)
    inner = disc_threshold(keys, INTERIOR_PER_QUARTER)

    def offset(v):  # pixel index -> distance in whole pixels of its near corner from centre
        return v - half if v >= half else half - 1 - v

    grid = [['o'] * BUSY_SIZE for _ in range(BUSY_SIZE)]
    for y in range(BUSY_SIZE):
        for x in range(BUSY_SIZE):
            key = coverage_key(offset(x), offset(y))
            if key <= inner:
                grid[y][x] = 'i'
            elif key <= outer:
                grid[y][x] = 'd'
    # The bright ring: every pixel of the ring that touches the interior along an edge.
    for y in range(BUSY_SIZE):
        for x in range(BUSY_SIZE):
            if grid[y][x] == 'd' and any(
                    0 <= x + dx < BUSY_SIZE and 0 <= y + dy < BUSY_SIZE
                    and grid[y + dy][x + dx] == 'i'
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                grid[y][x] = 'b'
    return grid


def busy_frame(grid, frame):
    """Colour indices (rows top to bottom) of frame 0..3 (bitmaps 101..104). The red quarter
    of frame 0 is the interior at x >= 31 and y <= 32: the two middle rows and columns belong
    to both neighbouring quarters, so the red area reaches the centre from either side."""
    colours = {'o': WHITE, 'd': GREEN, 'b': LIME, 'i': WHITE}
    last = BUSY_SIZE - 1
    rows = []
    for y in range(BUSY_SIZE):
        row = []
        for x in range(BUSY_SIZE):
            # Turn (x, y) back by `frame` quarter turns clockwise to test it against frame 0.
            u, v = x, y
            for _ in range(frame):
                u, v = v, last - u
            red = grid[y][x] == 'i' and u >= 31 and v <= 32
            row.append(RED if red else colours[grid[y][x]])
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------------------
# File writers (little-endian fields, named where they are written)

def bmp8(rows, palette):
    """An uncompressed 8-bit Windows BMP (BITMAPINFOHEADER, bottom-up rows)."""
    height, width = len(rows), len(rows[0])
    stride = (width + 3) & ~3
    pixels = b''.join(bytes(row) + b'\0' * (stride - width) for row in reversed(rows))
    palette_bytes = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(palette_bytes)
    file_header = struct.pack('<2sIHHI',
                              b'BM',                      # bfType
                              offset + len(pixels),       # bfSize
                              0, 0,                       # bfReserved1, bfReserved2
                              offset)                     # bfOffBits
    info_header = struct.pack('<IiiHHIIiiII',
                              40,                         # biSize
                              width, height,              # biWidth, biHeight (bottom-up)
                              1, 8,                       # biPlanes, biBitCount
                              0,                          # biCompression = BI_RGB
                              len(pixels),                # biSizeImage
                              2835, 2835,                 # biX/YPelsPerMeter (72 dpi)
                              len(palette),               # biClrUsed
                              0)                          # biClrImportant
    return file_header + info_header + palette_bytes + pixels


def ico4(images):
    """A .ico file of 4-bit images; each image is a square of PALETTE16 indices or
    TRANSPARENT. Pixels are stored as a BITMAPINFOHEADER DIB with an AND mask."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for rows in images:
        size = len(rows)
        colour_stride = ((size * 4 + 31) // 32) * 4
        mask_stride = ((size + 31) // 32) * 4
        colour, mask = b'', b''
        for row in reversed(rows):
            nibbles = [0 if p == TRANSPARENT else p for p in row]
            line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
            colour += line + b'\0' * (colour_stride - len(line))
            bits = 0
            for p in row:
                bits = (bits << 1) | (p == TRANSPARENT)
            bits <<= mask_stride * 8 - size
            mask += bits.to_bytes(mask_stride, 'big')
        header = struct.pack('<IiiHHIIiiII',
                             40,                          # biSize
                             size, 2 * size,              # biWidth, biHeight (colour + mask)
                             1, 4,                        # biPlanes, biBitCount
                             0,                           # biCompression = BI_RGB
                             len(colour) + len(mask),     # biSizeImage
                             0, 0,                        # biX/YPelsPerMeter
                             16, 0)                       # biClrUsed, biClrImportant
        blob = header + b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE16) + colour + mask
        entries.append(struct.pack('<BBBBHHII',
                                   size, size,            # bWidth, bHeight
                                   16, 0,                 # bColorCount, bReserved
                                   1, 4,                  # wPlanes, wBitCount
                                   len(blob),             # dwBytesInRes
                                   offset))               # dwImageOffset
        blobs.append(blob)
        offset += len(blob)
    icon_dir = struct.pack('<HHH', 0, 1, len(images))     # idReserved, idType = icon, idCount
    return icon_dir + b''.join(entries) + b''.join(blobs)


def png_rgba(rows):
    """An 8-bit RGBA PNG of PALETTE16 indices or TRANSPARENT."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    raw = b''
    for row in rows:
        raw += b'\0'  # filter type: none
        for p in row:
            raw += bytes((0, 0, 0, 0)) if p == TRANSPARENT else bytes(PALETTE16[p] + (255,))
    height, width = len(rows), len(rows[0])
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


# ---------------------------------------------------------------------------------------
# Icon drawing on a small canvas of palette indices

class Canvas:
    def __init__(self, size):
        self.size = size
        self.rows = [[TRANSPARENT] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.rows[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the inclusive rectangle."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps),
                     colour)

    def polygon(self, points, fill, outline=None):
        """Fills the polygon by testing each pixel centre, then draws its outline."""
        for y in range(self.size):
            for x in range(self.size):
                if inside(points, x + 0.5, y + 0.5):
                    self.put(x, y, fill)
        if outline is not None:
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                self.line(ax, ay, bx, by, outline)


def inside(points, px, py):
    result = False
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            result = not result
    return result


ICON16 = [  # the 32 x 32 picture redrawn by hand: scaling it down loses the shapes
    "................",
    "....ooooooooo...",
    "....ooYYYYYoo...",
    "....oYoYYYoYo...",
    "....oYYoYoYYo...",
    "....oYYYoYYYo...",
    "....oYYYYYYYo...",
    "....ooooooooo...",
    "..s..........s..",
    ".s............s.",
    "mmmmmmm..sssssss",
    "mRRRRRm...kgggk.",
    "mRRRRRm...kgkgk.",
    "mRRRRRm...kgkgk.",
    "mRRRRRm...kgkgk.",
    "mmmmmmm...kkkkk.",
]
ART_COLOURS = {'.': TRANSPARENT, 'o': OLIVE, 'Y': YELLOW, 'R': RED, 'm': MAROON,
               'g': GREY, 's': SILVER, 'k': BLACK}


def program_icon(size):
    """A yellow envelope flying out of an open red box (lower left) into a grey waste basket
    (lower right)."""
    if size == 16:
        return [[ART_COLOURS[ch] for ch in row] for row in ICON16]
    c = Canvas(32)
    # The red box, its dark inside showing through the open top.
    c.rect(1, 20, 12, 31, MAROON)
    c.rect(2, 21, 11, 30, RED)
    c.polygon([(1, 20), (13, 20), (15, 16), (3, 16)], MAROON)
    c.polygon([(3, 19), (11, 19), (13, 17), (5, 17)], BLACK)
    # The waste basket: rim, body narrowing downwards, ribs.
    c.rect(18, 17, 31, 19, SILVER)
    c.line(18, 19, 31, 19, BLACK)
    c.polygon([(19, 20), (31, 20), (29, 32), (21, 32)], GREY)
    c.line(19, 20, 21, 31, BLACK)
    c.line(30, 20, 28, 31, BLACK)
    c.line(21, 31, 28, 31, BLACK)
    for x in (23, 25, 27):
        c.line(x, 22, x, 29, BLACK)
    # Its flight: out of the box, up, and down into the basket.
    for x, y in ((8, 14), (7, 11), (7, 8), (26, 9), (27, 12), (27, 15)):
        c.put(x, y, SILVER)
    # The envelope with its flap.
    c.rect(9, 2, 24, 12, OLIVE)
    c.rect(10, 3, 23, 11, YELLOW)
    c.line(10, 3, 16, 8, OLIVE)
    c.line(23, 3, 17, 8, OLIVE)
    return c.rows


def help_icon():
    """A 24 x 24 yellow question mark with a dark outline and a grey shadow."""
    size = 24
    shape = set()
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            dx, dy = px - 12, py - 8
            r2 = dx * dx + dy * dy
            # The hook: a ring round (12, 8), open at its lower left.
            if 9 <= r2 <= 36 and not (dx < 0 and dy > 0):
                shape.add((x, y))
            # The bend down to the stem.
            if 10.5 <= px <= 13.5 and 11 <= py <= 16:
                shape.add((x, y))
            # The dot.
            if 10.5 <= px <= 13.5 and 18.5 <= py <= 21.5:
                shape.add((x, y))
    c = Canvas(size)
    for x, y in shape:
        c.put(x + 2, y + 2, GREY)
    outline = {(x + dx, y + dy) for x, y in shape
               for dx in (-1, 0, 1) for dy in (-1, 0, 1)} - shape
    for x, y in outline:
        c.put(x, y, OLIVE)
    for x, y in shape:
        c.put(x, y, YELLOW)
    return c.rows


# ---------------------------------------------------------------------------------------

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'resources')
    grid = busy_layers()
    palette = palette256()
    for frame in range(4):
        write(os.path.join(out, 'bitmaps', 'busy%d.bmp' % (101 + frame)),
              bmp8(busy_frame(grid, frame), palette))
    icon32, icon16 = program_icon(32), program_icon(16)
    write(os.path.join(out, 'icons', 'vantrel.ico'), ico4([icon32, icon16]))
    write(os.path.join(out, 'icons', 'vantrel-32.png'), png_rgba(icon32))
    help24 = help_icon()
    write(os.path.join(out, 'icons', 'help24.ico'), ico4([help24]))
    write(os.path.join(out, 'icons', 'help24.png'), png_rgba(help24))


if __name__ == '__main__':
    main()
