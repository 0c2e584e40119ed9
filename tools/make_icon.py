#!/usr/bin/env python3
"""Draws Kelpa menu's program icon (kelp fronds in a sea-blue tile) and writes
res/kelpa.ico with 16, 32 and 48 pixel BMP images and a 256 pixel PNG image."""
import math
import struct
import sys
import zlib

SUPER = 4  # supersampling per axis, for smooth edges


def coverage_tile(x, y, n):
    # Rounded square filling the image with a small inset.
    inset = n * 0.04
    r = n * 0.2
    cx = min(max(x, inset + r), n - inset - r)
    cy = min(max(y, inset + r), n - inset - r)
    return math.hypot(x - cx, y - cy) <= r


def frond_distance(x, y, n, base_x, phase, height):
    """Distance from (x, y) to a wavy frond rising from the tile's bottom."""
    bottom = n * 0.88
    top = bottom - height * n
    if y < top or y > bottom:
        return 1e9
    t = (bottom - y) / (bottom - top)
    centre = base_x * n + math.sin(t * math.pi * 2.2 + phase) * n * 0.07 * t
    width = n * (0.075 * (1.0 - 0.75 * t) + 0.012)
    return abs(x - centre) - width


def pixel(x, y, n):
    """RGBA of the pixel whose top-left corner is (x, y)."""
    acc = [0.0, 0.0, 0.0, 0.0]
    fronds = [(0.32, 0.0, 0.70), (0.52, 1.9, 0.78), (0.70, 3.6, 0.60)]
    for sy in range(SUPER):
        for sx in range(SUPER):
            px = x + (sx + 0.5) / SUPER
            py = y + (sy + 0.5) / SUPER
            if not coverage_tile(px, py, n):
                continue
            depth = py / n
            col = (int(20 + 20 * depth), int(110 - 50 * depth), int(170 - 60 * depth))
            for bx, ph, h in fronds:
                if frond_distance(px, py, n, bx, ph, h) <= 0:
                    col = (int(90 + 60 * (1 - depth)), int(190 + 40 * (1 - depth)), 70)
                    break
            acc[0] += col[0]
            acc[1] += col[1]
            acc[2] += col[2]
            acc[3] += 255
    samples = SUPER * SUPER
    a = acc[3] / samples
    if a == 0:
        return (0, 0, 0, 0)
    covered = acc[3] / 255
    return (round(acc[0] / covered), round(acc[1] / covered), round(acc[2] / covered), round(a))


def render(n):
    return [[pixel(x, y, n) for x in range(n)] for y in range(n)]


def bmp_image(n):
    rows = render(n)
    header = struct.pack('<IiiHHIIiiII', 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(xor) + bytes(mask)


def png_image(n):
    rows = render(n)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def main(out):
    images = [(16, bmp_image(16)), (32, bmp_image(32)), (48, bmp_image(48)), (256, png_image(256))]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        dim = 0 if size == 256 else size
        data += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        data += blob
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'res/kelpa.ico')
