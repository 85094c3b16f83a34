#!/usr/bin/env python3
"""Draws the six on/off images that ImageSwitch looks up and writes switch_images.qrc.

The widget library does not build them in: an application that uses ImageSwitch adds
switch_images.qrc (or its own pictures under the same names) to its resources. The tests
of the library use them too.

Run from anywhere: python3 resources/widgetry/make_switch_images.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# (style, width, height, off track colour, on track colour)
STYLES = [
    (1, 87, 28, (158, 158, 158), (76, 175, 80)),
    (2, 87, 28, (176, 190, 197), (33, 150, 243)),
    (3, 96, 38, (189, 189, 189), (255, 152, 0)),
]
KNOB = (255, 255, 255)
SS = 4  # supersampling per axis, for smooth edges


def inside_capsule(x, y, w, h):
    r = h / 2.0
    if r <= x <= w - r:
        return 0 <= y <= h
    cx = r if x < r else w - r
    return (x - cx) ** 2 + (y - r) ** 2 <= r * r


def draw(w, h, track, on):
    r = h / 2.0
    knob_r = r - 3
    knob_cx = w - r if on else r
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    if not inside_capsule(x, y, w, h):
                        continue
                    if (x - knob_cx) ** 2 + (y - r) ** 2 <= knob_r * knob_r:
                        colour = KNOB
                    else:
                        colour = track
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes((0, 0, 0, 0))
            else:
                row += bytes((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                              round(255 * n / (SS * SS))))
        rows.append(bytes(row))
    return rows


def write_png(path, w, h, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    raw = b''.join(b'\x00' + row for row in rows)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def main():
    os.makedirs(os.path.join(HERE, 'images'), exist_ok=True)
    files = []
    for style, w, h, off, on in STYLES:
        for state, colour in (('off', off), ('on', on)):
            name = 'btncheck%s%d.png' % (state, style)
            write_png(os.path.join(HERE, 'images', name), w, h, draw(w, h, colour, state == 'on'))
            files.append(name)
    qrc = ['<RCC>', '  <qresource prefix="/image">']
    qrc += ['    <file alias="%s">images/%s</file>' % (n, n) for n in files]
    qrc += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(HERE, 'switch_images.qrc'), 'w') as f:
        f.write('\n'.join(qrc))


if __name__ == '__main__':
    main()
