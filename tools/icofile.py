"""Writing and checking .ico files of 32-bit images: what the icon
generators share. Images are rows of (r, g, b, a) tuples, top row first.
"""
import struct
import zlib


def bmp_entry(rows, transparency_mask=True):
    """A 32-bit DIB image; the AND mask marks the fully transparent pixels
    (for readers that ignore alpha) unless transparency_mask is False."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, p in enumerate(row):
            if transparency_mask and p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def png_entry(rows):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path, images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, blobs = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(path, "wb") as f:
        f.write(head + directory + blobs)


def check_ico(path, sizes):
    """Re-reads a written .ico; raises if its directory or images are off."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind, count) != (0, 1, len(sizes)):
        raise ValueError(f"{path}: bad header {reserved} {kind} {count}")
    for i, size in enumerate(sizes):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (w or 256, h or 256, colours, planes, bits) != (size, size, 0, 1, 32):
            raise ValueError(f"{path}: entry {i} is {w}x{h} {bits} bpp, expected {size}")
        blob = data[offset:offset + length]
        if len(blob) != length:
            raise ValueError(f"{path}: entry {i} runs past the file")
        if size >= 256:
            if blob[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack_from(">II", blob, 16) != (size, size):
                raise ValueError(f"{path}: entry {i} is not a {size} px PNG")
        else:
            hsize, bw, bh, _, bbits = struct.unpack_from("<IiiHH", blob, 0)
            mask_row = ((size + 31) // 32) * 4
            if (hsize, bw, bh, bbits) != (40, size, 2 * size, 32) or \
                    length != 40 + size * size * 4 + mask_row * size:
                raise ValueError(f"{path}: entry {i} is not a {size} px 32-bit DIB")
