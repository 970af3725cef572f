#!/usr/bin/env python3
# Writes a Windows icon file (.ico) whose images are the given PNG files, as Windows Vista and later
# read them: the program's icon is the extension's mark, drawn once (scripts/gen-extension-icons).
# Usage: png_icon.py OUTPUT.ico IMAGE.png...
import struct
import sys


def size_of(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise SystemExit("png_icon: not a PNG file")
    return struct.unpack(">II", png[16:24])


def main(output, images):
    pngs = [open(path, "rb").read() for path in images]
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, data = b"", b""
    for png in pngs:
        width, height = size_of(png)
        # 0 stands for 256 pixels, the largest an entry can name.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(output, "wb") as out:
        out.write(header + entries + data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
