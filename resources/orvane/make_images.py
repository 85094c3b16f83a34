#!/usr/bin/env python3
"""Draws the program's own images (tool-bar icons, splash picture, program icon, logo) and
writes orvane.qrc beside this script.

Run from anywhere: python3 resources/orvane/make_images.py
Everything it writes lives beside this script; the output is committed.
"""
import importlib.util
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

_spec = importlib.util.spec_from_file_location(
    'make_assets', os.path.join(HERE, '..', 'utilbase', 'make_assets.py'))
_assets = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_assets)
Canvas = _assets.Canvas
hex_rgb = _assets.hex_rgb

BLUE = '#2F6FB6'
DARK = '#34495E'
GREEN = '#2E9D5B'
RED = '#D2463C'
ORANGE = '#E9A81E'
TEAL = '#1F9AA6'
PURPLE = '#7A5AB5'
GREY = '#8A96A3'
WHITE = '#FFFFFF'


def badge(cv, colour):
    cv.rect(2, 2, 30, 30, colour, radius=6)


def icon_color():
    cv = Canvas(32, 32)
    for i, c in enumerate([RED, ORANGE, GREEN, BLUE]):
        a0 = i * 90.0
        cv.ring(16, 16, 13, 8, c, start=a0, span=90.0)
    cv.circle(16, 16, 4, DARK)
    return cv


def icon_exit():
    cv = Canvas(32, 32)
    cv.ring(16, 17, 12, 3, RED, start=120.0, span=300.0)
    cv.line([(16, 3), (16, 16)], 3.2, RED)
    return cv


def icon_about():
    cv = Canvas(32, 32)
    cv.circle(16, 16, 14, BLUE)
    cv.circle(16, 9.5, 2.2, WHITE)
    cv.line([(16, 14), (16, 24)], 3.4, WHITE)
    return cv


def icon_tips():
    cv = Canvas(32, 32)
    cv.rect(6, 3, 26, 29, '#F4F1E8', radius=2)
    cv.frame(6, 3, 26, 29, 1.5, DARK, radius=2)
    for y in (9, 14, 19, 24):
        cv.line([(10, y), (22, y)], 1.6, GREY)
    return cv


def icon_connset():
    cv = Canvas(32, 32)
    cv.ring(16, 16, 11, 5, DARK)
    for k in range(8):
        a = math.radians(k * 45)
        cv.line([(16 + 10 * math.cos(a), 16 + 10 * math.sin(a)),
                 (16 + 14 * math.cos(a), 16 + 14 * math.sin(a))], 4, DARK)
    cv.circle(16, 16, 3.5, BLUE)
    return cv


def icon_start():
    cv = Canvas(32, 32)
    cv.circle(16, 16, 14, GREEN)
    cv.polygon([(12, 9), (24, 16), (12, 23)], WHITE)
    return cv


def icon_stop():
    cv = Canvas(32, 32)
    cv.circle(16, 16, 14, RED)
    cv.rect(10.5, 10.5, 21.5, 21.5, WHITE, radius=1.5)
    return cv


def icon_view():
    cv = Canvas(32, 32)
    cv.rect(3, 5, 29, 27, '#EAF1F8', radius=2)
    cv.frame(3, 5, 29, 27, 1.5, BLUE, radius=2)
    for y in (11, 16, 21):
        cv.line([(7, y), (14, y)], 2, BLUE)
        cv.line([(18, y), (25, y)], 2, DARK)
    return cv


def icon_plot():
    cv = Canvas(32, 32)
    cv.line([(4, 4), (4, 28), (29, 28)], 2, DARK)
    pts = [(4 + i, 17 - 8 * math.sin(i / 25.0 * 2 * math.pi)) for i in range(0, 26, 2)]
    cv.line(pts, 2.2, RED)
    return cv


def icon_open2():
    cv = Canvas(32, 32)
    cv.polygon([(3, 8), (12, 8), (14, 11), (28, 11), (28, 26), (3, 26)], ORANGE)
    cv.polygon([(6, 15), (31, 15), (27, 26), (3, 26)], '#F6C453')
    return cv


def icon_open():
    cv = Canvas(32, 32)
    cv.polygon([(3, 7), (12, 7), (14, 10), (29, 10), (29, 26), (3, 26)], BLUE)
    cv.rect(7, 14, 25, 16, WHITE)
    cv.rect(7, 19, 25, 21, WHITE)
    return cv


def icon_yes():
    cv = Canvas(32, 32)
    cv.line([(6, 17), (13, 24), (26, 8)], 4, GREEN)
    return cv


def icon_new():
    cv = Canvas(32, 32)
    cv.polygon([(7, 3), (20, 3), (26, 9), (26, 29), (7, 29)], WHITE)
    cv.frame(7, 3, 26, 29, 1.5, DARK)
    cv.polygon([(20, 3), (26, 9), (20, 9)], GREY)
    cv.line([(16.5, 13), (16.5, 25)], 2.5, GREEN)
    cv.line([(10.5, 19), (22.5, 19)], 2.5, GREEN)
    return cv


def icon_trigger():
    cv = Canvas(32, 32)
    cv.line([(3, 24), (13, 24), (13, 8), (29, 8)], 2.6, BLUE)
    cv.line([(3, 16), (29, 16)], 1.2, ORANGE)
    cv.polygon([(9, 12), (17, 12), (13, 17)], RED)
    return cv


def icon_buffer():
    cv = Canvas(32, 32)
    for i, c in enumerate([TEAL, BLUE, DARK]):
        y = 5 + i * 8
        cv.rect(4, y, 28, y + 6, c, radius=1.5)
    return cv


def icon_recorder():
    cv = Canvas(32, 32)
    cv.rect(3, 7, 29, 25, DARK, radius=3)
    cv.circle(11, 16, 5, RED)
    cv.line([(19, 12), (25, 12)], 2, WHITE)
    cv.line([(19, 16), (25, 16)], 2, WHITE)
    cv.line([(19, 20), (25, 20)], 2, WHITE)
    return cv


def icon_mcu():
    cv = Canvas(32, 32)
    cv.rect(8, 8, 24, 24, DARK, radius=2)
    for k in range(4):
        p = 10 + k * 4
        cv.line([(p, 3), (p, 8)], 1.6, GREY)
        cv.line([(p, 24), (p, 29)], 1.6, GREY)
        cv.line([(3, p), (8, p)], 1.6, GREY)
        cv.line([(24, p), (29, p)], 1.6, GREY)
    cv.circle(12, 12, 1.6, WHITE)
    return cv


def icon_reg2():
    cv = Canvas(32, 32)
    badge(cv, PURPLE)
    cv.line([(10, 24), (10, 8), (17, 8), (20, 11), (17, 15), (10, 15)], 2.6, WHITE)
    cv.line([(15, 15), (22, 24)], 2.6, WHITE)
    return cv


def icon_seq():
    cv = Canvas(32, 32)
    for i, c in enumerate([BLUE, TEAL, GREEN]):
        y = 6 + i * 9
        cv.circle(7, y + 2, 3, c)
        cv.line([(13, y + 2), (28, y + 2)], 2.4, DARK)
    return cv


def icon_reset():
    cv = Canvas(32, 32)
    cv.ring(16, 17, 11, 3.2, ORANGE, start=100.0, span=300.0)
    cv.polygon([(15, 2), (22, 6.5), (15, 11)], ORANGE)
    return cv


def icon_connect():
    cv = Canvas(32, 32)
    cv.line([(5, 27), (12, 20)], 3, DARK)
    cv.line([(20, 12), (27, 5)], 3, DARK)
    cv.rect(9, 14, 19, 24, BLUE, radius=2)
    cv.rect(13, 8, 23, 18, TEAL, radius=2)
    return cv


def icon_rttlog():
    cv = Canvas(32, 32)
    cv.rect(3, 5, 29, 27, '#1E2B37', radius=3)
    cv.line([(7, 11), (11, 15), (7, 19)], 2, GREEN)
    cv.line([(14, 20), (22, 20)], 2, GREEN)
    return cv


def icon_setup3():
    cv = Canvas(32, 32)
    for y, x in ((8, 20), (16, 10), (24, 16)):
        cv.line([(4, y), (28, y)], 2, GREY)
        cv.circle(x, y, 3.5, BLUE)
    return cv


def icon_registers():
    cv = Canvas(32, 32)
    for i in range(4):
        x = 4 + i * 6.5
        cv.rect(x, 10, x + 5, 22, BLUE if i % 2 == 0 else TEAL, radius=1)
    return cv


def icon_fold():
    cv = Canvas(16, 16)
    cv.rect(1, 2, 5, 14, GREY, radius=1)
    cv.polygon([(13, 4), (7, 8), (13, 12)], DARK)
    return cv


def icon_applog():
    cv = Canvas(32, 32)
    cv.rect(5, 3, 27, 29, '#F4F1E8', radius=2)
    cv.frame(5, 3, 27, 29, 1.5, DARK, radius=2)
    cv.line([(9, 10), (23, 10)], 2, ORANGE)
    cv.line([(9, 16), (23, 16)], 2, RED)
    cv.line([(9, 22), (19, 22)], 2, GREY)
    return cv


def icon_motor2():
    cv = Canvas(32, 32)
    cv.ring(16, 18, 12, 3, DARK, start=200.0, span=140.0 + 180.0 - 40.0)
    cv.line([(16, 18), (23, 10)], 2.4, RED)
    cv.circle(16, 18, 2.5, DARK)
    return cv


def program_icon():
    cv = Canvas(64, 64)
    cv.rect(3, 3, 61, 61, '#1D3557', radius=12)
    pts = [(10 + i, 34 - 14 * math.sin(i / 44.0 * 2 * math.pi)) for i in range(0, 45, 3)]
    cv.line(pts, 4, '#4FC3F7')
    cv.circle(32, 32, 5, ORANGE)
    return cv


ICONS = {
    'color': icon_color, 'exit': icon_exit, 'about': icon_about, 'tips': icon_tips,
    'connset': icon_connset, 'start': icon_start, 'stop': icon_stop, 'view': icon_view,
    'plot': icon_plot, 'open': icon_open, 'open2': icon_open2, 'yes': icon_yes, 'new': icon_new,
    'trigger': icon_trigger, 'buffer': icon_buffer, 'recorder': icon_recorder, 'mcu': icon_mcu,
    'reg2': icon_reg2, 'seq': icon_seq, 'reset': icon_reset, 'connect': icon_connect,
    'rttlog': icon_rttlog, 'setup3': icon_setup3, 'registers': icon_registers, 'fold': icon_fold,
    'applog': icon_applog, 'motor2': icon_motor2, 'orvane': program_icon,
}


# ---------------------------------------------------------------- large pictures, drawn per pixel

def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def blend(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def splash(path):
    w, h = 480, 300
    top, bottom = hex_rgb('#0F2133'), hex_rgb('#1D3557')
    curves = [(hex_rgb('#4FC3F7'), 60, 2.0, 0.0, 150), (hex_rgb(ORANGE), 35, 3.0, 1.2, 185),
              (hex_rgb('#7BD389'), 25, 5.0, 2.1, 215)]

    def pixel(x, y):
        colour = blend(top, bottom, y / (h - 1))
        if y % 30 == 0 or x % 40 == 0:
            colour = blend(colour, (255, 255, 255), 0.06)
        for c, amp, cycles, phase, base in curves:
            cy = base - amp * math.sin(x / w * cycles * 2 * math.pi + phase)
            d = abs(y - cy)
            if d < 2.2:
                colour = blend(colour, c, min(1.0, 2.2 - d))
        return colour + (255,)

    write_png(path, w, h, pixel)


def logo(path):
    w, h = 120, 32
    blue, orange = hex_rgb('#1D3557'), hex_rgb(ORANGE)

    def pixel(x, y):
        # A ring with a wave through it, and three bars of rising height.
        d = math.hypot(x - 16, y - 16)
        if 10 <= d <= 14:
            return blue + (255,)
        wave = 16 - 5 * math.sin((x - 4) / 24.0 * 2 * math.pi)
        if 4 <= x <= 28 and abs(y - wave) < 1.5:
            return orange + (255,)
        for i, top in enumerate((20, 14, 8)):
            x0 = 40 + i * 26
            if x0 <= x < x0 + 18 and top <= y < 28:
                return blend(blue, orange, i / 2.0) + (255,)
        return (0, 0, 0, 0)

    write_png(path, w, h, pixel)


def write_qrc(names):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/images">']
    for name in sorted(names):
        lines.append('    <file alias="%s.png">images/%s.png</file>' % (name, name))
    lines.append('  </qresource>')
    lines.append('</RCC>')
    with open(os.path.join(HERE, 'orvane.qrc'), 'w', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    folder = os.path.join(HERE, 'images')
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        draw().save(os.path.join(folder, name + '.png'))
    splash(os.path.join(folder, 'backgroud.png'))
    logo(os.path.join(folder, 'logo.png'))
    write_qrc(list(ICONS) + ['backgroud', 'logo'])


if __name__ == '__main__':
    main()
