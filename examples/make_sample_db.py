#!/usr/bin/env python3
"""Makes the sample database of mergeloom: a small address book.

Writes, next to this script (or into the directory given as its one argument):
  SAMPLE.HDR           the header: for each field a name line and a length line (DOS text:
                       CR LF line ends, Ctrl-Z at the end)
  SAMPLE.DTA           the data: fixed-length records, each field padded with blanks to its
                       length, then one byte the converter never reads (a line feed here, so
                       that the file reads well); a Ctrl-Z at the end is a trailing part
                       shorter than a record, which is not converted
  expected/SAMPLE.WP   the merge file a conversion of SAMPLE into a new file must give,
                       computed here on its own from the field values

Text is in code page 437: the one value with a byte above 127 is b"M\\x81ller" (u with diaeresis).
Run it again to remake the three files; it writes the same bytes every time.
"""

import os
import sys

FIELDS = [("NAME", 20), ("STREET", 22), ("CITY", 14), ("STATE", 2), ("ZIP", 5), ("PHONE", 12)]

RECORDS = [
    (b"Alice Brown", b"12 Oak Street", b"Springfield", b"IL", b"62701", b"217-555-0101"),
    (b"Bob Carter", b"4 Elm Avenue", b"Riverton", b"WY", b"82501", b"307-555-0102"),
    (b"Carol Diaz", b"77 Pine Road", b"Lakeside", b"CA", b"92040", b""),
    (b"David Evans", b"301 Maple Lane", b"Fairview", b"OR", b"97024", b"503-555-0104"),
    (b"Erin Foster", b"9 Cedar Court", b"Greenville", b"SC", b"29601", b"864-555-0105"),
    (b"Frank Green", b"1200 Birch Boulevard", b"Hillsboro", b"TX", b"76645", b"254-555-0106"),
    (b"Grace Hall", b"58 Willow Way", b"Madison", b"WI", b"53703", b"608-555-0107"),
    (b"Hans M\x81ller", b"3 Linden Place", b"New Berlin", b"WI", b"53151", b"262-555-0108"),
    (b"Irene Jones", b"", b"Salem", b"MA", b"01970", b"978-555-0109"),
    (b"Jack King", b"66 Spruce Street", b"Dover", b"DE", b"19901", b"302-555-0110"),
    (b"Karen Lewis", b"20 Aspen Drive", b"Boulder", b"CO", b"80302", b"303-555-0111"),
    (b"Leo Moore", b"145 Poplar Street", b"Ashland", b"KY", b"41101", b"606-555-0112"),
]

RECORD_END = b"\n"  # the byte after each record, never read
END_OF_FILE = b"\x1a"
BLOCK = 128


def header_bytes():
    lines = []
    for name, length in FIELDS:
        lines.append(name.encode("ascii"))
        lines.append(str(length).encode("ascii"))
    return b"".join(line + b"\r\n" for line in lines) + END_OF_FILE


def data_bytes():
    out = bytearray()
    for record in RECORDS:
        for (_, length), value in zip(FIELDS, record):
            assert len(value) <= length, value
            out += value.ljust(length, b" ")
        out += RECORD_END
    return bytes(out + END_OF_FILE)


def merge_file_bytes():
    """Every field without its trailing blanks, Ctrl-R, LF; Ctrl-E, LF after each record; then
    Ctrl-Z, written in whole 128-byte blocks through one buffer that is never cleared."""
    stream = bytearray()
    for record in RECORDS:
        for value in record:
            stream += value.rstrip(b" ") + b"\x12\n"
        stream += b"\x05\n"
    stream += END_OF_FILE
    out = bytearray()
    buffer = bytearray(BLOCK)
    position = 0
    for byte in stream:
        if position == BLOCK:
            out += buffer
            position = 0
        buffer[position] = byte
        position += 1
    out += buffer
    return bytes(out)


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "expected"), exist_ok=True)
    for name, content in [
        ("SAMPLE.HDR", header_bytes()),
        ("SAMPLE.DTA", data_bytes()),
        (os.path.join("expected", "SAMPLE.WP"), merge_file_bytes()),
    ]:
        with open(os.path.join(here, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
