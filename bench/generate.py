#!/usr/bin/env python3
"""Input generators for bench/run.sh.

  generate.py text MIB OUT
      A DOS text file of a little more than MIB MiB: CR LF lines of words, leading,
      inner and trailing runs of blanks and tabs, quoted text in apostrophes and double quotes,
      empty lines and some high bytes.  A block of varied lines, just over 1 MiB, is built once and written
      again and again, so 256 MiB take about a second.  No line is longer than 400 bytes (so no
      line is cut into pieces by the 511-byte line buffer), and the file holds no NUL, no Ctrl-Z
      and no CR outside a CR LF.  The high bytes avoid 138, 141 and 154, which the filter path
      reads as LF, CR and the end-of-file mark once their top bit is cleared.

  generate.py database NAME DIR RECORDS [SHAPE]
      DIR/NAME.HDR and DIR/NAME.DTA: ten fields of 255 characters in all (record length 256),
      RECORDS records (at most 32767), no record starting with a backslash. The shape of the
      records:
        mixed   (the default) words padded with trailing blanks, some fields of blanks only,
                some high bytes and tabs;
        full    every field full to its last byte of printable ASCII words, none needing quotes;
        quoted  the first field words in double quotes with a comma and a high byte (a CSV field
                that needs quotes and decoding), every other field blank.
"""

import os
import random
import sys

MIB = 1 << 20
MAX_RECORDS = 32767
FIELDS = [("NAME", 30), ("FIRST", 25), ("STREET", 30), ("CITY", 25), ("STATE", 20),
          ("ZIP", 25), ("PHONE", 25), ("COMPANY", 30), ("TITLE", 20), ("NOTES", 25)]
HIGH_BYTES = bytes([0x80, 0x81, 0x82, 0x84, 0x87, 0x94, 0x99, 0xA4, 0xB0, 0xC4, 0xDB, 0xE1,
                    0xF8, 0xFC, 0xFF])
WORDS = [b"the", b"Quick", b"brown", b"FOX", b"jumps", b"over", b"lazy", b"dog", b"DOS",
         b"record", b"Field", b"merge", b"line", b"Text", b"1987", b"a", b"of", b"and",
         b"Filter", b"BLANK", b"tab", b"end", b"it's", b"don't", b"x=1;", b"(note)", b"--"]


def blanks(rng, low, high):
    return bytes(rng.choice(b"    \t") for _ in range(rng.randint(low, high)))


def word(rng):
    w = rng.choice(WORDS)
    roll = rng.random()
    if roll < 0.05:
        return w + bytes([rng.choice(HIGH_BYTES)])
    if roll < 0.09:
        return b"'" + w + b" " + rng.choice(WORDS) + b"'"
    if roll < 0.13:
        return b'"' + w + b"  " + rng.choice(WORDS) + b'"'
    return w


def text_line(rng):
    if rng.random() < 0.06:
        return b"" if rng.random() < 0.5 else blanks(rng, 1, 6)
    parts = [blanks(rng, 0, 8) if rng.random() < 0.4 else b""]
    for i in range(rng.randint(1, 18)):
        if i:
            parts.append(b" " if rng.random() < 0.7 else blanks(rng, 2, 5))
        parts.append(word(rng))
    if rng.random() < 0.3:
        parts.append(blanks(rng, 1, 6))
    return b"".join(parts)[:400]


def text_block(rng):
    lines = []
    size = 0
    while size < MIB:
        line = text_line(rng) + b"\r\n"
        lines.append(line)
        size += len(line)
    return b"".join(lines)


def write_text(mib, out):
    rng = random.Random(1987)
    blocks = [text_block(rng) for _ in range(4)]
    with open(out, "wb") as f:
        for i in range(mib):
            f.write(blocks[i % len(blocks)])


def field_value(rng, length):
    roll = rng.random()
    if roll < 0.1:
        return b" " * length
    text = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
    if roll < 0.15:
        text = b"\t" + text
    if roll > 0.95:
        text += bytes([rng.choice(HIGH_BYTES)])
    text = text[:length]
    return text + b" " * (length - len(text))


def full_value(rng, length):
    text = b""
    while len(text) < length:
        text += (b" " if text else b"") + rng.choice(WORDS)
    text = text[:length]
    return text if text[-1:] != b" " else text[:-1] + b"x"


def quoted_value(rng, length):
    text = (b'"' + rng.choice(WORDS) + b", " + rng.choice(WORDS) + b'" ' + rng.choice(WORDS) +
            bytes([rng.choice(HIGH_BYTES)]))[:length]
    return text + b" " * (length - len(text))


def shaped_values(shape, rng):
    if shape == "full":
        return [full_value(rng, length) for _, length in FIELDS]
    if shape == "quoted":
        return [quoted_value(rng, FIELDS[0][1])] + [b" " * length for _, length in FIELDS[1:]]
    return [field_value(rng, length) for _, length in FIELDS]


def write_database(name, directory, records, shape="mixed"):
    if records > MAX_RECORDS:
        sys.exit(f"generate.py: at most {MAX_RECORDS} records")
    if shape not in ("mixed", "full", "quoted"):
        sys.exit(f"generate.py: no shape {shape}")
    rng = random.Random(2025)
    with open(os.path.join(directory, name + ".HDR"), "wb") as f:
        for field, length in FIELDS:
            f.write(field.encode() + b"\r\n" + str(length).encode() + b"\r\n")
    with open(os.path.join(directory, name + ".DTA"), "wb") as f:
        for _ in range(records):
            record = b"".join(shaped_values(shape, rng))
            f.write(record + b"\r")  # the last byte of a record is never read


def main(argv):
    if len(argv) == 4 and argv[1] == "text":
        write_text(int(argv[2]), argv[3])
    elif len(argv) in (5, 6) and argv[1] == "database":
        write_database(argv[2], argv[3], int(argv[4]), *argv[5:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
