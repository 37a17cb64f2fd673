#!/usr/bin/env python3
"""A straightforward conversion of a fixed-record database into a merge file, the yardstick
that bench/run.sh times mergeloom's scripted mode against.

  reference_convert.py NAME.HDR NAME.DTA NAME.WP

The header is a DOS text file of entries, a name line and a length line each.  The data file is
a run of records of the sum of the field lengths plus one byte.  The merge file gets, for every
record, each field with its trailing blanks removed followed by Ctrl-R and LF, then Ctrl-E and
LF; then the end-of-file mark Ctrl-Z, and the last 128-byte block filled up with what the block
before it held at the same positions (zero bytes when there is none).  A record whose first
byte is a backslash (when the first chunk holds characters) ends the conversion.  The merge
file is always written new; appending to an old one is not done here.  Like mergeloom, it syncs
the file (fsync) before closing it.
"""

import os
import re
import sys

CR, LF, EOF_MARK, NUL = 13, 10, 26, 0
FIELD_MARK = b"\x12\n"
RECORD_MARK = b"\x05\n"
BLOCK = 128
CHUNK_LIMIT = 256
MAX_CHUNKS = 11
MAX_FIELDS = 200
MAX_RECORDS = 32767
NAME_LIMIT = 255
NUMBER = re.compile(rb"[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?")


class Header:
    """The header's bytes with NULs dropped, cut at the first Ctrl-Z, and a read position."""

    def __init__(self, data):
        data = data.split(bytes([EOF_MARK]), 1)[0].replace(bytes([NUL]), b"")
        self.data = data
        self.pos = 0

    def at_end(self):
        return self.pos >= len(self.data)

    def peek(self):
        return self.data[self.pos] if self.pos < len(self.data) else None

    def take_line_end(self):
        self.pos += 1  # the CR
        if self.peek() == LF:
            self.pos += 1

    def read_name(self):
        start = self.pos
        while self.peek() not in (None, CR) and self.pos - start < NAME_LIMIT:
            self.pos += 1
        name = self.data[start:self.pos]
        if self.peek() == CR:
            self.take_line_end()
        return name

    def read_length(self):
        if self.at_end():
            sys.exit("reference_convert.py: the header ends before a length (error 62)")
        while self.peek() in (32, 9):
            self.pos += 1
        start = self.pos
        while self.peek() not in (None, 32, 44, CR):
            self.pos += 1
        item = self.data[start:self.pos]
        if self.peek() == 32:
            while self.peek() == 32:
                self.pos += 1
            if self.peek() == 44:
                self.pos += 1
            elif self.peek() == CR:
                self.take_line_end()
        elif self.peek() == 44:
            self.pos += 1
        elif self.peek() == CR:
            self.take_line_end()
        match = NUMBER.match(item)
        if not match:
            return 0
        return int(float(match.group(0).replace(b"d", b"e").replace(b"D", b"e")))


def read_header(path):
    with open(path, "rb") as f:
        header = Header(f.read())
    lengths = []
    chunks = [0] * MAX_CHUNKS
    current = 0
    while not header.at_end():
        header.read_name()
        length = header.read_length()
        if len(lengths) == MAX_FIELDS:
            sys.exit("reference_convert.py: more than 200 fields")
        if chunks[current] + length > CHUNK_LIMIT:
            current += 1
            if current == MAX_CHUNKS:
                sys.exit("reference_convert.py: more than 11 chunks")
        chunks[current] += length
        lengths.append(length)
    return lengths, chunks[0]


def convert(lengths, first_chunk, data_path, out):
    """Writes the records; returns the count of bytes written and the last 128 of them."""
    record_length = sum(lengths) + 1
    written = 0
    tail = b""
    with open(data_path, "rb") as data:
        for _ in range(MAX_RECORDS):
            record = data.read(record_length)
            if len(record) < record_length:
                break
            if first_chunk > 0 and record[0] == ord("\\"):
                break
            parts = []
            offset = 0
            for length in lengths:
                parts.append(record[offset:offset + length].rstrip(b" "))
                parts.append(FIELD_MARK)
                offset += length
            parts.append(RECORD_MARK)
            chunk = b"".join(parts)
            out.write(chunk)
            written += len(chunk)
            tail = (tail + chunk)[-BLOCK:]
        else:
            if len(data.read(record_length)) == record_length:
                sys.exit("reference_convert.py: more than 32767 records (error 6)")
    return written, tail


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    lengths, first_chunk = read_header(argv[1])
    with open(argv[3], "wb") as out:
        written, tail = convert(lengths, first_chunk, argv[2], out)
        out.write(bytes([EOF_MARK]))
        used = (written + 1) % BLOCK
        if used:  # the rest of the last block still holds the block before it
            out.write(tail[1:BLOCK + 1 - used] if written >= BLOCK else bytes(BLOCK - used))
        out.flush()
        os.fsync(out.fileno())  # mergeloom too asks the disk to hold the file before it closes


if __name__ == "__main__":
    main(sys.argv)
