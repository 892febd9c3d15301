#!/usr/bin/env python3
"""What the chart tests ask of an SVG file and of the PNG it renders to, with Python's own
library alone.

    chart_check.py xml FILE   parses FILE as XML; prints the root's tag, then every text of
                              a <title> or <text> element, one a line
    chart_check.py png FILE   decodes FILE (8-bit RGB or RGBA, not interlaced); prints its
                              width, height, the number of distinct colours, and the share
                              of pixels (per thousand) that differ from the top left one
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib


def show_xml(path):
    root = ElementTree.parse(path).getroot()
    print(root.tag)
    for element in root.iter():
        if element.tag.rsplit("}", 1)[-1] in ("title", "text"):
            print(element.text or "")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(path):
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"bit depth {depth}, colour type {colour}, interlace {interlace}: not decoded here")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        rows.append(bytes(line))
        previous = line
    pixels = [row[i:i + step] for row in rows for i in range(0, stride, step)]
    return width, height, pixels


def show_png(path):
    width, height, pixels = decode_png(path)
    corner = pixels[0]
    other = sum(1 for pixel in pixels if pixel != corner)
    print(width, height, len(set(pixels)), other * 1000 // len(pixels))


if __name__ == "__main__":
    {"xml": show_xml, "png": show_png}[sys.argv[1]](sys.argv[2])
