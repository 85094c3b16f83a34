#!/usr/bin/env python3
"""Generates the skin style sheets, their images, the shared icons and utilbase.qrc.

Run from anywhere: python3 resources/utilbase/make_assets.py
Everything it writes lives beside this script; the output is committed.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# --------------------------------------------------------------------------- PNG drawing


def hex_rgb(text):
    text = text.lstrip('#')
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def rgb_hex(rgb):
    return '#%02X%02X%02X' % tuple(max(0, min(255, int(round(c)))) for c in rgb)


def mix(a, b, t):
    a, b = hex_rgb(a), hex_rgb(b)
    return rgb_hex(tuple(a[i] + (b[i] - a[i]) * t for i in range(3)))


def luminance(c):
    r, g, b = hex_rgb(c)
    return (0.299 * r + 0.587 * g + 0.114 * b) / 255.0


class Canvas:
    SS = 4  # supersampling per axis

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def fill(self, inside, colour, alpha=1.0):
        """Paints every pixel by the fraction of its subsamples for which inside(x, y) holds."""
        r, g, b = [c / 255.0 for c in hex_rgb(colour)]
        n = self.SS
        for py in range(self.h):
            for px in range(self.w):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (n * n)
                dr, dg, db, da = self.px[py][px]
                oa = a + da * (1 - a)
                if oa <= 0:
                    continue
                nr = (r * a + dr * da * (1 - a)) / oa
                ng = (g * a + dg * da * (1 - a)) / oa
                nb = (b * a + db * da * (1 - a)) / oa
                self.px[py][px] = (nr, ng, nb, oa)

    # shapes -----------------------------------------------------------------------------
    def rect(self, x0, y0, x1, y1, colour, radius=0.0, alpha=1.0):
        def inside(x, y):
            if x < x0 or x > x1 or y < y0 or y > y1:
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius + 1e-9
        self.fill(inside, colour, alpha)

    def frame(self, x0, y0, x1, y1, width, colour, radius=0.0):
        def inside_box(x, y, a0, b0, a1, b1, r):
            if x < a0 or x > a1 or y < b0 or y > b1:
                return False
            cx = min(max(x, a0 + r), a1 - r)
            cy = min(max(y, b0 + r), b1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9
        inner_r = max(0.0, radius - width)
        self.fill(lambda x, y: inside_box(x, y, x0, y0, x1, y1, radius)
                  and not inside_box(x, y, x0 + width, y0 + width, x1 - width, y1 - width, inner_r),
                  colour)

    def circle(self, cx, cy, r, colour, alpha=1.0):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour, alpha)

    def ring(self, cx, cy, r, width, colour, start=0.0, span=360.0):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if d > r or d < r - width:
                return False
            ang = (math.degrees(math.atan2(cy - y, x - cx)) - start) % 360.0
            return ang <= span
        self.fill(inside, colour)

    def line(self, points, width, colour):
        half = width / 2.0

        def inside(x, y):
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                dx, dy = bx - ax, by - ay
                ll = dx * dx + dy * dy
                t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
                if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half * half:
                    return True
            return False
        self.fill(inside, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.fill(inside, colour)

    # output -----------------------------------------------------------------------------
    def png(self):
        raw = bytearray()
        for row in self.px:
            raw.append(0)
            for r, g, b, a in row:
                raw += bytes((int(round(r * 255)), int(round(g * 255)), int(round(b * 255)),
                              int(round(a * 255))))

        def chunk(tag, data):
            body = tag + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
        ihdr = struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
                + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(self.png())


# --------------------------------------------------------------------------- skins

# name: (background, text, accent). Everything else is derived from these three.
SKINS = {
    'silvery':    ('#F5F5F5', '#000000', '#3D7EBF'),
    'blue':       ('#CFDDEE', '#324C6C', '#386487'),
    'lightblue':  ('#EAF7FF', '#386487', '#2A8BD8'),
    'darkblue':   ('#0E1A32', '#BFCFE6', '#3C78C8'),
    'gray':       ('#F0F0F0', '#000000', '#6E8EAE'),
    'lightgray':  ('#F0F0F0', '#3C3C3C', '#8AA4C8'),
    'darkgray':   ('#EBECF0', '#000000', '#6A7080'),
    'black':      ('#464646', '#F0F0F0', '#8C8C8C'),
    'lightblack': ('#616F76', '#F0F0F0', '#98A3A8'),
    'darkblack':  ('#1F2026', '#CACAD0', '#3F8FD8'),
    'psblack':    ('#444444', '#DCDCDC', '#00BB9E'),
    'flatblack':  ('#2E2F30', '#C8C8C8', '#24A0E0'),
    'flatwhite':  ('#FFFFFF', '#57595B', '#24A0E0'),
    'bf':         ('#2A2C32', '#D8D8D8', '#3E7BDA'),
    'test':       ('#24243E', '#E0E0F0', '#5E5EC8'),
}


def skin_colours(bg, text, accent):
    dark = luminance(bg) < 0.5
    c = {'bg': bg, 'text': text, 'accent': accent}
    c['border'] = mix(bg, text, 0.35)
    c['panel'] = mix(bg, text, 0.07)
    c['base'] = mix(bg, '#000000', 0.22) if dark else mix(bg, '#FFFFFF', 0.75)
    c['alt'] = mix(c['base'], bg, 0.5)
    c['disabled'] = mix(text, bg, 0.55)
    c['hi'] = accent
    c['hi_text'] = '#FFFFFF' if luminance(accent) < 0.6 else '#000000'
    c['hover'] = mix(bg, accent, 0.25)
    c['btn1'] = mix(bg, '#FFFFFF', 0.12 if dark else 0.5)
    c['btn2'] = mix(bg, '#000000', 0.12 if dark else 0.06)
    c['pressed'] = mix(bg, accent, 0.45)
    c['title'] = mix(bg, accent, 0.6)
    c['title_text'] = '#FFFFFF' if luminance(c['title']) < 0.6 else '#000000'
    return c


IMAGE_NAMES = [
    'checkbox_unchecked', 'checkbox_unchecked_disable', 'checkbox_checked',
    'checkbox_checked_disable', 'checkbox_parcial', 'checkbox_parcial_disable',
    'radiobutton_unchecked', 'radiobutton_unchecked_disable', 'radiobutton_checked',
    'radiobutton_checked_disable', 'branch_open', 'branch_close',
    'calendar_prevmonth', 'calendar_nextmonth',
    'add_top', 'add_bottom', 'add_left', 'add_right',
]


def skin_images(folder, c):
    def box(disabled, mark):
        cv = Canvas(16, 16)
        border = mix(c['border'], c['bg'], 0.5) if disabled else c['border']
        inner = c['alt'] if disabled else c['base']
        markc = c['disabled'] if disabled else c['accent']
        cv.rect(1, 1, 15, 15, border, radius=2.5)
        cv.rect(2.2, 2.2, 13.8, 13.8, inner, radius=1.5)
        if mark == 'check':
            cv.line([(4.2, 8.2), (7.0, 11.0), (12.0, 5.0)], 2.0, markc)
        elif mark == 'part':
            cv.rect(4.5, 4.5, 11.5, 11.5, markc, radius=1.0)
        return cv

    def radio(disabled, dot):
        cv = Canvas(16, 16)
        border = mix(c['border'], c['bg'], 0.5) if disabled else c['border']
        cv.circle(8, 8, 7, border)
        cv.circle(8, 8, 5.8, c['alt'] if disabled else c['base'])
        if dot:
            cv.circle(8, 8, 3.2, c['disabled'] if disabled else c['accent'])
        return cv

    def tri(size, points, colour):
        cv = Canvas(*size)
        cv.polygon(points, colour)
        return cv

    t = c['text']
    images = {
        'checkbox_unchecked': box(False, None),
        'checkbox_unchecked_disable': box(True, None),
        'checkbox_checked': box(False, 'check'),
        'checkbox_checked_disable': box(True, 'check'),
        'checkbox_parcial': box(False, 'part'),
        'checkbox_parcial_disable': box(True, 'part'),
        'radiobutton_unchecked': radio(False, False),
        'radiobutton_unchecked_disable': radio(True, False),
        'radiobutton_checked': radio(False, True),
        'radiobutton_checked_disable': radio(True, True),
        'branch_open': tri((10, 10), [(1, 3), (9, 3), (5, 8)], t),
        'branch_close': tri((10, 10), [(3, 1), (8, 5), (3, 9)], t),
        'calendar_prevmonth': tri((16, 16), [(11, 3), (11, 13), (4, 8)], c['title_text']),
        'calendar_nextmonth': tri((16, 16), [(5, 3), (5, 13), (12, 8)], c['title_text']),
        'add_top': tri((10, 6), [(1, 5.5), (9, 5.5), (5, 0.5)], t),
        'add_bottom': tri((10, 6), [(1, 0.5), (9, 0.5), (5, 5.5)], t),
        'add_left': tri((6, 10), [(5.5, 1), (5.5, 9), (0.5, 5)], t),
        'add_right': tri((6, 10), [(0.5, 1), (0.5, 9), (5.5, 5)], t),
    }
    assert list(images) == IMAGE_NAMES
    for name, cv in images.items():
        cv.save(os.path.join(folder, name + '.png'))


SHEET = r'''QPalette{background:@bg;}
*{outline:0px;color:@text;}
QWidget{background:@bg;color:@text;selection-background-color:@hi;selection-color:@hi_text;}
QWidget:disabled{color:@disabled;}
QWidget[form="true"]{border:1px solid @border;border-radius:0px;}
QWidget[form="bottom"]{background:@panel;border-top:1px solid @border;}
QWidget[form="title"]{background:qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 @title,stop:1 @pressed);}
QWidget[form="title"] QLabel{background:transparent;color:@title_text;}
QWidget[form="title"] QAbstractButton{background:transparent;border:none;color:@title_text;}
QWidget[form="title"] QAbstractButton:hover{background:@hover;}
QWidget[nav="left"]{background:@panel;}
QWidget[nav="left"] QAbstractButton{background:transparent;border:none;border-left:3px solid transparent;padding:6px 10px;text-align:left;}
QWidget[nav="left"] QAbstractButton:hover{background:@hover;}
QWidget[nav="left"] QAbstractButton:checked,QWidget[nav="left"] QAbstractButton:pressed{background:@pressed;border-left:3px solid @accent;}
QWidget[nav="top"]{background:@panel;}
QWidget[nav="top"] QAbstractButton{background:transparent;border:none;border-bottom:3px solid transparent;padding:6px 12px;}
QWidget[nav="top"] QAbstractButton:hover{background:@hover;}
QWidget[nav="top"] QAbstractButton:checked,QWidget[nav="top"] QAbstractButton:pressed{background:@pressed;border-bottom:3px solid @accent;}
QWidget[video="true"]{background:#000000;color:#FFFFFF;border:1px solid @border;}
QWidget[video="true"] QLabel{background:transparent;color:#FFFFFF;}
QLabel{background:transparent;border:none;}
QLabel:disabled{color:@disabled;}
QFrame[frameShape="1"],QFrame[frameShape="2"],QFrame[frameShape="3"],QFrame[frameShape="6"]{border:1px solid @border;}
QFrame[frameShape="4"],QFrame[frameShape="5"]{color:@border;background:@border;max-height:1px;max-width:100000px;}
QDialog{background:@bg;}
QMainWindow{background:@bg;}
QMainWindow::separator{background:@border;width:2px;height:2px;}
QGroupBox{border:1px solid @border;border-radius:4px;margin-top:10px;padding-top:6px;}
QGroupBox::title{subcontrol-origin:margin;subcontrol-position:top left;left:8px;padding:0px 3px;color:@text;}
QGroupBox::indicator{width:16px;height:16px;}
QGroupBox::indicator:unchecked{image:url(:/qss/@name/checkbox_unchecked.png);}
QGroupBox::indicator:checked{image:url(:/qss/@name/checkbox_checked.png);}
QPushButton{border:1px solid @border;border-radius:3px;padding:4px 12px;min-height:16px;background:qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 @btn1,stop:1 @btn2);}
QPushButton:hover{background:@hover;border-color:@accent;}
QPushButton:pressed,QPushButton:checked{background:@pressed;}
QPushButton:default{border-color:@accent;}
QPushButton:disabled{color:@disabled;background:@panel;border-color:@disabled;}
QPushButton::menu-indicator{subcontrol-origin:padding;subcontrol-position:right center;image:url(:/qss/@name/add_bottom.png);right:4px;}
QToolButton{border:1px solid transparent;border-radius:3px;padding:2px;background:transparent;}
QToolButton:hover{background:@hover;border-color:@border;}
QToolButton:pressed,QToolButton:checked{background:@pressed;border-color:@accent;}
QToolButton:disabled{color:@disabled;}
QToolButton[popupMode="1"]{padding-right:14px;}
QToolButton::menu-button{border:none;width:12px;}
QToolButton::menu-arrow,QToolButton::menu-indicator{image:url(:/qss/@name/add_bottom.png);}
QCheckBox{spacing:4px;background:transparent;}
QCheckBox::indicator{width:16px;height:16px;}
QCheckBox::indicator:unchecked{image:url(:/qss/@name/checkbox_unchecked.png);}
QCheckBox::indicator:unchecked:disabled{image:url(:/qss/@name/checkbox_unchecked_disable.png);}
QCheckBox::indicator:checked{image:url(:/qss/@name/checkbox_checked.png);}
QCheckBox::indicator:checked:disabled{image:url(:/qss/@name/checkbox_checked_disable.png);}
QCheckBox::indicator:indeterminate{image:url(:/qss/@name/checkbox_parcial.png);}
QCheckBox::indicator:indeterminate:disabled{image:url(:/qss/@name/checkbox_parcial_disable.png);}
QRadioButton{spacing:4px;background:transparent;}
QRadioButton::indicator{width:16px;height:16px;}
QRadioButton::indicator:unchecked{image:url(:/qss/@name/radiobutton_unchecked.png);}
QRadioButton::indicator:unchecked:disabled{image:url(:/qss/@name/radiobutton_unchecked_disable.png);}
QRadioButton::indicator:checked{image:url(:/qss/@name/radiobutton_checked.png);}
QRadioButton::indicator:checked:disabled{image:url(:/qss/@name/radiobutton_checked_disable.png);}
QLineEdit,QTextEdit,QPlainTextEdit,QTextBrowser{background:@base;border:1px solid @border;border-radius:3px;padding:2px;}
QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus{border-color:@accent;}
QLineEdit:read-only{background:@alt;}
QLineEdit:disabled,QTextEdit:disabled,QPlainTextEdit:disabled{background:@panel;color:@disabled;}
QAbstractSpinBox{background:@base;border:1px solid @border;border-radius:3px;padding:2px 18px 2px 2px;}
QAbstractSpinBox:focus{border-color:@accent;}
QAbstractSpinBox:disabled{background:@panel;color:@disabled;}
QAbstractSpinBox::up-button{subcontrol-origin:border;subcontrol-position:top right;width:16px;border-left:1px solid @border;background:@panel;}
QAbstractSpinBox::down-button{subcontrol-origin:border;subcontrol-position:bottom right;width:16px;border-left:1px solid @border;background:@panel;}
QAbstractSpinBox::up-button:hover,QAbstractSpinBox::down-button:hover{background:@hover;}
QAbstractSpinBox::up-arrow{image:url(:/qss/@name/add_top.png);width:10px;height:6px;}
QAbstractSpinBox::down-arrow{image:url(:/qss/@name/add_bottom.png);width:10px;height:6px;}
QAbstractSpinBox::up-arrow:disabled,QAbstractSpinBox::up-arrow:off,QAbstractSpinBox::down-arrow:disabled,QAbstractSpinBox::down-arrow:off{image:none;}
QDateEdit::drop-down,QDateTimeEdit::drop-down{subcontrol-origin:padding;subcontrol-position:top right;width:16px;border-left:1px solid @border;}
QDateEdit::down-arrow,QDateTimeEdit::down-arrow{image:url(:/qss/@name/add_bottom.png);}
QComboBox{background:@base;border:1px solid @border;border-radius:3px;padding:2px 20px 2px 4px;min-height:16px;}
QComboBox:hover,QComboBox:focus{border-color:@accent;}
QComboBox:disabled{background:@panel;color:@disabled;}
QComboBox:editable{background:@base;}
QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:top right;width:18px;border-left:1px solid @border;background:@panel;}
QComboBox::down-arrow{image:url(:/qss/@name/add_bottom.png);width:10px;height:6px;}
QComboBox::down-arrow:on{image:url(:/qss/@name/add_top.png);}
QComboBox QAbstractItemView{background:@base;border:1px solid @accent;selection-background-color:@hi;selection-color:@hi_text;outline:0px;}
QAbstractItemView{background:@base;alternate-background-color:@alt;border:1px solid @border;selection-background-color:@hi;selection-color:@hi_text;}
QAbstractItemView:disabled{color:@disabled;}
QAbstractItemView::item{min-height:20px;}
QAbstractItemView::item:hover{background:@hover;}
QAbstractItemView::item:selected{background:@hi;color:@hi_text;}
QAbstractItemView::indicator{width:16px;height:16px;}
QAbstractItemView::indicator:unchecked{image:url(:/qss/@name/checkbox_unchecked.png);}
QAbstractItemView::indicator:checked{image:url(:/qss/@name/checkbox_checked.png);}
QAbstractItemView::indicator:indeterminate{image:url(:/qss/@name/checkbox_parcial.png);}
QTreeView::branch{background:transparent;}
QTreeView::branch:hover,QTreeView::branch:selected{background:transparent;}
QTreeView::branch:closed:has-children{image:url(:/qss/@name/branch_close.png);}
QTreeView::branch:open:has-children{image:url(:/qss/@name/branch_open.png);}
QTableView{gridline-color:@border;}
QTableView QTableCornerButton::section{background:@panel;border:1px solid @border;}
QHeaderView{background:@panel;border:none;}
QHeaderView::section{background:qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 @btn1,stop:1 @btn2);color:@text;padding:3px;border:none;border-right:1px solid @border;border-bottom:1px solid @border;}
QHeaderView::section:checked{background:@pressed;}
QHeaderView::down-arrow{image:url(:/qss/@name/add_bottom.png);width:10px;height:6px;}
QHeaderView::up-arrow{image:url(:/qss/@name/add_top.png);width:10px;height:6px;}
QTabWidget::pane{border:1px solid @border;top:-1px;background:@bg;}
QTabWidget::tab-bar{left:2px;}
QTabBar{background:transparent;}
QTabBar::tab{background:@panel;border:1px solid @border;padding:4px 12px;min-width:40px;}
QTabBar::tab:top{border-bottom:none;border-top-left-radius:3px;border-top-right-radius:3px;margin-right:1px;}
QTabBar::tab:bottom{border-top:none;border-bottom-left-radius:3px;border-bottom-right-radius:3px;margin-right:1px;}
QTabBar::tab:hover{background:@hover;}
QTabBar::tab:selected{background:@bg;border-color:@accent;}
QTabBar::tab:disabled{color:@disabled;}
QTabBar::close-button{subcontrol-position:right;}
QTabBar QToolButton{background:@panel;border:1px solid @border;}
QTabBar::scroller{width:20px;}
QTabBar QToolButton::left-arrow{image:url(:/qss/@name/add_left.png);}
QTabBar QToolButton::right-arrow{image:url(:/qss/@name/add_right.png);}
QScrollBar:horizontal{background:@panel;height:12px;margin:0px 12px 0px 12px;border:none;}
QScrollBar:vertical{background:@panel;width:12px;margin:12px 0px 12px 0px;border:none;}
QScrollBar::handle:horizontal{background:@border;min-width:24px;border-radius:4px;margin:2px;}
QScrollBar::handle:vertical{background:@border;min-height:24px;border-radius:4px;margin:2px;}
QScrollBar::handle:hover{background:@accent;}
QScrollBar::add-line:horizontal{subcontrol-position:right;subcontrol-origin:margin;width:12px;background:@panel;border:none;}
QScrollBar::sub-line:horizontal{subcontrol-position:left;subcontrol-origin:margin;width:12px;background:@panel;border:none;}
QScrollBar::add-line:vertical{subcontrol-position:bottom;subcontrol-origin:margin;height:12px;background:@panel;border:none;}
QScrollBar::sub-line:vertical{subcontrol-position:top;subcontrol-origin:margin;height:12px;background:@panel;border:none;}
QScrollBar::left-arrow:horizontal{image:url(:/qss/@name/add_left.png);}
QScrollBar::right-arrow:horizontal{image:url(:/qss/@name/add_right.png);}
QScrollBar::up-arrow:vertical{image:url(:/qss/@name/add_top.png);}
QScrollBar::down-arrow:vertical{image:url(:/qss/@name/add_bottom.png);}
QScrollBar::add-page,QScrollBar::sub-page{background:none;}
QSlider{background:transparent;}
QSlider::groove:horizontal{height:4px;background:@panel;border:1px solid @border;border-radius:2px;}
QSlider::groove:vertical{width:4px;background:@panel;border:1px solid @border;border-radius:2px;}
QSlider::sub-page:horizontal{background:@accent;border-radius:2px;}
QSlider::add-page:vertical{background:@accent;border-radius:2px;}
QSlider::handle:horizontal{width:12px;margin:-5px 0px;border-radius:6px;background:@btn1;border:1px solid @accent;}
QSlider::handle:vertical{height:12px;margin:0px -5px;border-radius:6px;background:@btn1;border:1px solid @accent;}
QSlider::handle:hover{background:@hover;}
QProgressBar{background:@base;border:1px solid @border;border-radius:3px;text-align:center;color:@text;}
QProgressBar::chunk{background:@accent;border-radius:2px;}
QMenuBar{background:@bg;border-bottom:1px solid @border;}
QMenuBar::item{background:transparent;padding:4px 10px;}
QMenuBar::item:selected{background:@hover;}
QMenuBar::item:pressed{background:@pressed;}
QMenu{background:@base;border:1px solid @border;padding:2px;}
QMenu::item{padding:4px 24px 4px 24px;background:transparent;}
QMenu::item:selected{background:@hi;color:@hi_text;}
QMenu::item:disabled{color:@disabled;}
QMenu::separator{height:1px;background:@border;margin:3px 6px;}
QMenu::indicator{width:16px;height:16px;left:4px;}
QMenu::indicator:non-exclusive:unchecked{image:url(:/qss/@name/checkbox_unchecked.png);}
QMenu::indicator:non-exclusive:checked{image:url(:/qss/@name/checkbox_checked.png);}
QMenu::indicator:exclusive:unchecked{image:url(:/qss/@name/radiobutton_unchecked.png);}
QMenu::indicator:exclusive:checked{image:url(:/qss/@name/radiobutton_checked.png);}
QMenu::right-arrow{image:url(:/qss/@name/add_right.png);}
QToolBar{background:@bg;border:none;spacing:2px;padding:1px;}
QToolBar::separator{background:@border;width:1px;height:1px;margin:3px;}
QToolBar::handle{background:@border;width:3px;height:3px;}
QStatusBar{background:@panel;border-top:1px solid @border;}
QStatusBar::item{border:none;}
QToolTip{background:@base;color:@text;border:1px solid @accent;padding:2px;}
QSplitter::handle{background:@border;}
QSplitter::handle:horizontal{width:2px;}
QSplitter::handle:vertical{height:2px;}
QDockWidget{color:@text;titlebar-close-icon:none;}
QDockWidget::title{background:@panel;padding:3px;border:1px solid @border;text-align:left;}
QDockWidget::close-button,QDockWidget::float-button{background:transparent;border:none;padding:0px;}
QDockWidget::close-button:hover,QDockWidget::float-button:hover{background:@hover;}
QScrollArea{border:1px solid @border;}
QScrollArea > QWidget > QWidget{background:transparent;}
QAbstractScrollArea::corner{background:@panel;border:none;}
QCalendarWidget QWidget#qt_calendar_navigationbar{background:@title;}
QCalendarWidget QToolButton{color:@title_text;background:transparent;border:none;padding:2px 6px;}
QCalendarWidget QToolButton:hover{background:@hover;}
QCalendarWidget QToolButton#qt_calendar_prevmonth{qproperty-icon:url(:/qss/@name/calendar_prevmonth.png);}
QCalendarWidget QToolButton#qt_calendar_nextmonth{qproperty-icon:url(:/qss/@name/calendar_nextmonth.png);}
QCalendarWidget QToolButton::menu-indicator{image:none;}
QCalendarWidget QSpinBox{background:@base;color:@text;}
QCalendarWidget QAbstractItemView{background:@base;selection-background-color:@hi;selection-color:@hi_text;}
QCalendarWidget QAbstractItemView:disabled{color:@disabled;}
QMessageBox{background:@bg;}
QMessageBox QLabel{background:transparent;}
QDialogButtonBox QPushButton{min-width:64px;}
QListView::item{padding:2px;}
QListWidget::item:selected,QListView::item:selected{background:@hi;color:@hi_text;}
QTreeWidget::item:selected,QTreeView::item:selected{background:@hi;color:@hi_text;}
QTableWidget::item:selected,QTableView::item:selected{background:@hi;color:@hi_text;}
QSizeGrip{image:none;width:8px;height:8px;}
QMdiArea{background:@panel;}
'''


def write_sheet(name, c):
    text = SHEET.replace('@name', name)
    # longest keys first, so that "@hi_text" is not eaten by "@hi"
    for key in sorted(c, key=len, reverse=True):
        text = text.replace('@' + key, c[key])
    assert '@' not in text, name
    first = text.split('\n', 1)[0]
    assert len(first) == 29 and first[20:27] == c['bg'], first
    path = os.path.join(HERE, 'qss', name + '.css')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', newline='\n') as f:
        f.write(text)
    return text.count('}')


# --------------------------------------------------------------------------- shared icons

ICON_NAMES = ['close', 'import', 'export', 'open', 'Remove', 'Toggle_On', 'Toggle_Off', 'no',
              'yes', 'add', 'add1', 'start', 'stop', 'update', 'checkupdate', 'save', 'saveas',
              'reset', 'clean', 'refresh', 'remove1', 'Language']

BLUE, GREEN, RED, GREY, ORANGE, DARK = '#2D7DD2', '#3BA55C', '#D64545', '#8A8F98', '#E8912D', '#3A3F47'


def arrow_circle(cv, colour, clockwise=True):
    cv.ring(12, 12, 9, 2.6, colour, start=60 if clockwise else 300, span=290)
    if clockwise:
        cv.polygon([(13.5, 1.0), (20.5, 4.5), (14.0, 9.5)], colour)
    else:
        cv.polygon([(10.5, 1.0), (3.5, 4.5), (10.0, 9.5)], colour)


def make_icons(folder):
    icons = {}

    cv = Canvas(24, 24)
    cv.line([(6, 6), (18, 18)], 3, RED)
    cv.line([(18, 6), (6, 18)], 3, RED)
    icons['close'] = cv

    for name, inward in (('import', True), ('export', False)):
        cv = Canvas(24, 24)
        cv.frame(3, 9, 21, 21, 2, GREY, radius=2)
        if inward:
            cv.line([(12, 2), (12, 14)], 2.6, BLUE)
            cv.polygon([(7, 11), (17, 11), (12, 17)], BLUE)
        else:
            cv.line([(12, 16), (12, 6)], 2.6, GREEN)
            cv.polygon([(7, 8), (17, 8), (12, 2)], GREEN)
        icons[name] = cv

    cv = Canvas(24, 24)
    cv.polygon([(2, 5), (9, 5), (11, 7), (20, 7), (20, 19), (2, 19)], '#C89B3C')
    cv.polygon([(4, 10), (22, 10), (20, 19), (2, 19)], '#F2C14E')
    icons['open'] = cv

    cv = Canvas(24, 24)
    cv.rect(5, 7, 19, 21, GREY, radius=2)
    cv.rect(3, 4, 21, 6.5, DARK, radius=1)
    cv.rect(9, 2, 15, 4.5, DARK, radius=1)
    for x in (9, 12, 15):
        cv.line([(x, 10), (x, 18)], 1.4, '#FFFFFF')
    icons['Remove'] = cv

    for name, on in (('Toggle_On', True), ('Toggle_Off', False)):
        cv = Canvas(40, 20)
        cv.rect(1, 2, 39, 18, GREEN if on else '#B8BCC4', radius=8)
        cv.circle(31 if on else 9, 10, 6.5, '#FFFFFF')
        icons[name] = cv

    cv = Canvas(24, 24)
    cv.circle(12, 12, 10, RED)
    cv.line([(7.5, 7.5), (16.5, 16.5)], 2.6, '#FFFFFF')
    cv.line([(16.5, 7.5), (7.5, 16.5)], 2.6, '#FFFFFF')
    icons['no'] = cv

    cv = Canvas(24, 24)
    cv.circle(12, 12, 10, GREEN)
    cv.line([(6.5, 12.5), (10.5, 16.5), (17.5, 8)], 2.6, '#FFFFFF')
    icons['yes'] = cv

    cv = Canvas(24, 24)
    cv.line([(12, 4), (12, 20)], 3, GREEN)
    cv.line([(4, 12), (20, 12)], 3, GREEN)
    icons['add'] = cv

    cv = Canvas(24, 24)
    cv.circle(12, 12, 10, BLUE)
    cv.line([(12, 6.5), (12, 17.5)], 2.6, '#FFFFFF')
    cv.line([(6.5, 12), (17.5, 12)], 2.6, '#FFFFFF')
    icons['add1'] = cv

    cv = Canvas(24, 24)
    cv.polygon([(6, 3), (21, 12), (6, 21)], GREEN)
    icons['start'] = cv

    cv = Canvas(24, 24)
    cv.rect(5, 5, 19, 19, RED, radius=2)
    icons['stop'] = cv

    cv = Canvas(24, 24)
    cv.circle(12, 12, 10, BLUE)
    cv.line([(12, 18), (12, 8)], 2.6, '#FFFFFF')
    cv.polygon([(7, 11), (17, 11), (12, 5)], '#FFFFFF')
    icons['update'] = cv

    cv = Canvas(24, 24)
    cv.ring(10, 10, 7.5, 2.4, BLUE)
    cv.line([(15.5, 15.5), (21, 21)], 3, DARK)
    cv.line([(10, 13), (10, 6.5)], 1.8, GREEN)
    cv.polygon([(7, 9), (13, 9), (10, 5)], GREEN)
    icons['checkupdate'] = cv

    def floppy(cv):
        cv.rect(3, 3, 21, 21, BLUE, radius=2)
        cv.rect(7, 3, 17, 9, '#FFFFFF')
        cv.rect(14, 4, 16, 8, BLUE)
        cv.rect(6, 13, 18, 21, '#E8EEF6')
    cv = Canvas(24, 24)
    floppy(cv)
    icons['save'] = cv
    cv = Canvas(24, 24)
    floppy(cv)
    cv.line([(13, 21), (22, 12)], 3.2, ORANGE)
    cv.polygon([(11, 23), (12, 19.5), (14.5, 22)], DARK)
    icons['saveas'] = cv

    cv = Canvas(24, 24)
    arrow_circle(cv, ORANGE, clockwise=False)
    icons['reset'] = cv

    cv = Canvas(24, 24)
    cv.line([(17, 2), (11, 12)], 2.4, '#9C6B3A')
    cv.polygon([(7, 11), (15, 14), (12, 22), (2, 18)], ORANGE)
    cv.line([(5, 17), (9, 19)], 1.2, '#9C6B3A')
    icons['clean'] = cv

    cv = Canvas(24, 24)
    arrow_circle(cv, GREEN, clockwise=True)
    icons['refresh'] = cv

    cv = Canvas(24, 24)
    cv.line([(4, 12), (20, 12)], 3, RED)
    icons['remove1'] = cv

    cv = Canvas(24, 24)
    cv.ring(12, 12, 10, 1.8, BLUE)
    cv.fill(lambda x, y: abs(((x - 12) / 4.5) ** 2 + ((y - 12) / 10) ** 2 - 1) < 0.2, BLUE)
    cv.line([(12, 2.5), (12, 21.5)], 1.6, BLUE)
    cv.line([(2.5, 12), (21.5, 12)], 1.6, BLUE)
    cv.line([(4.5, 7), (19.5, 7)], 1.4, BLUE)
    cv.line([(4.5, 17), (19.5, 17)], 1.4, BLUE)
    icons['Language'] = cv

    assert sorted(icons) == sorted(ICON_NAMES)
    for name, cv in icons.items():
        cv.save(os.path.join(folder, name + '.png'))


# --------------------------------------------------------------------------- qrc



def write_qrc():
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/common_images">']
    for name in ICON_NAMES:
        lines.append('    <file alias="%s.png">images/common/%s.png</file>' % (name, name))
    lines.append('  </qresource>')
    lines.append('  <qresource prefix="/qss">')
    for skin in SKINS:
        lines.append('    <file alias="%s.css">qss/%s.css</file>' % (skin, skin))
        for img in IMAGE_NAMES:
            lines.append('    <file alias="%s/%s.png">images/qss/%s/%s.png</file>' % (skin, img, skin, img))
    lines.append('  </qresource>')
    lines.append('</RCC>')
    with open(os.path.join(HERE, 'utilbase.qrc'), 'w', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    for name, (bg, text, accent) in SKINS.items():
        c = skin_colours(bg, text, accent)
        rules = write_sheet(name, c)
        skin_images(os.path.join(HERE, 'images', 'qss', name), c)
        print('%-10s %s %d rules' % (name, bg, rules))
    make_icons(os.path.join(HERE, 'images', 'common'))
    write_qrc()


if __name__ == '__main__':
    main()
