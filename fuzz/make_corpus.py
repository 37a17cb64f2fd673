#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The targets read their inputs with libFuzzer's FuzzedDataProvider: texts are taken from the
front of the input (a backslash followed by anything but a backslash ends one), numbers and
flags from the back, one byte for a range below 256, so the seeds are laid out the same way.
"""
import base64
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def text(b):
    """A text as ConsumeRandomLengthString reads it, ended."""
    return b.replace(b"\\", b"\\\\") + b"\\;"


def back(*values):
    """Numbers in the order the target takes them, each (value, low, high)."""
    out = b""
    for value, low, high in values:
        span = high - low
        width = 1 if span < 256 else 2
        v = value - low
        out = bytes([v & 0xFF]) + out if width == 1 else bytes([v & 0xFF, v >> 8]) + out
    return out


def flag(b):
    return (1 if b else 0, 0, 255)


SEEDS = {}


def seed(target, name, data):
    SEEDS.setdefault(target, {})[name] = data


# text's passes: flags, line-end byte, the line.
seed("text_transform", "quoted_blanks", bytes([0x11, 0]) + b"say 'a b' now")
seed("text_transform", "reduce_tabs", bytes([0x08, 0]) + b"  a \t b  ")
seed("text_transform", "every_pass", bytes([0x7F, 1]) + b"  It's \"don't\" \t x  \n")
seed("text_transform", "high_bytes", bytes([0x66, 1]) + b"aBc \x80\xff \t\n")
seed("text_transform", "open_quote", bytes([0x39, 0]) + b"a  'b  c  d")

# text's readers: reader, read size, failure, where, choices; then the bytes.
def readers(reader, read_size, fails, after, content, choices=b""):
    return (choices + content + back((reader, 0, 5), (read_size, 1, 1100), flag(fails),
                                     (after, 0, 2000), (len(choices), 0, 64)))


seed("text_readers", "file_lines", readers(0, 7, False, 0, b"ab\r\ncd\r\n\x1aafter"))
seed("text_readers", "in_place", readers(1, 512, False, 0,
                                         b"x" * 600 + b"\r\n" + b"y" * 510 + b"\r\r\n",
                                         b"\x01\x00\x01\x01"))
seed("text_readers", "standard_input", readers(2, 3, True, 9, b"a\nb\x00c\r\n\rz\r"))
seed("text_readers", "keyboard", readers(3, 5, False, 0, b"ab\rcd\r\x1axy", b"\x01\x00"))
seed("text_readers", "auxiliary", readers(5, 4, False, 0, b"ab\rcd\r\rx\x1ayz"))
seed("text_readers", "console", readers(4, 2, False, 0, b"ab\r\ncd\r\x00e\x8d\x8a\x9a"))

# text's whole run: a command line of the program's shape, or arbitrary words.
def shaped(version, file_mode, argument, content, read_fails=False, write_fails=False, after=0):
    return (text(argument) + content +
            back((1, 0, 7), (version, 0, 5), flag(False), flag(False), flag(False),
                 (64, 1, 1100), flag(file_mode), flag(read_fails), flag(write_fails),
                 (after, 0, 3000)))


seed("text_driver", "file_mode", shaped(5, True, b"dlq", b"  say 'a b'  \r\nnext\tline \r\n\x1a"))
seed("text_driver", "file_mode_full_disk",
     shaped(5, True, b"r", b"a  b\r\n" * 40, write_fails=True, after=100))
seed("text_driver", "filter_dos2", shaped(5, False, b"frtu", b"ab  cd\r\n ef\r\ngh\x1a"))
seed("text_driver", "filter_dos1", shaped(0, False, b"FS", b"Ab\rCD\r\x1a"))
seed("text_driver", "usage", shaped(5, True, b"?xyz", b""))
seed("text_driver", "words",
     text(b"-dt") + text(b"in") + text(b"out") + text(b">o") + text(b"<i") + text(b"=x") +
     text(b"a\r\n") + b"keys\r\n" +
     back((0, 0, 7), (2, 0, 5), flag(False), flag(False), flag(False), (100, 1, 1100),
          (6, 0, 8)))

# Inputs that once broke an invariant, as the fuzzer found them (base64), kept so that they run
# again at every start.
seed("text_driver", "found_help_alone",  # the single word --help: the help, status 0
     base64.b64decode("LWhlbHBcAVwAAFxcAAAAAP8b6AgAFMBPVT8="))

# The converter's header reading: a failing call and its error, then the header.
seed("mergeloom_header", "sample", b"\x00NAME\r\n10\r\nCITY\r\n15\r\n")
seed("mergeloom_header", "odd_lines",
     b"\x23 A NAME \r\n 12 X\r\nB\n\r\n1.5E1,\r\nC\x00\r\n-3\r\n\x1a")
seed("mergeloom_header", "chunks", b"\x41" + b"".join(
    b"F%d\r\n%d\r\n" % (i, n) for i, n in enumerate([100, 100, 56, 1, 300, 255, 2])))
seed("mergeloom_header", "past_the_end", b"\x00NAME\r\n10\r\n\r\n")

# The conversion: a header of chosen lengths, an old merge file, a failing call, the data.
def conversion(lengths, data, old=None, failing=0):
    values = [flag(True), (len(lengths), 0, 14)]
    for n in lengths:
        values += [(n, 0, 40), (7, 0, 7)] if n <= 40 else [(0, 0, 40), (0, 0, 7)]
    front = b""
    values.append(flag(old is not None))
    if old is not None:
        front += text(old)
    values.append(flag(failing != 0))
    if failing:
        values.append((failing, 1, 80))
    values.append((0, 0, 7))
    tail = back(*values)
    # lengths above 40 come from their own range, taken right after the choice of range
    return front + data + tail


seed("mergeloom_convert", "sample",
     conversion([10, 15], b"SMITH     BOSTON         \nJONES     NEW YORK       \n"
                b"\\         x              \n"))
seed("mergeloom_convert", "append", conversion([3, 2], b"abc de\nfgh  \n",
                                               old=b"old\x12\n\x05\n\x1a" + b"\x00" * 20))
seed("mergeloom_convert", "failing_disk", conversion([4], b"abcd\n" * 40, failing=12))
seed("mergeloom_convert", "raw_header",
     text(b"NAME\r\n10\r\nCITY\r\n15\r\n") + b"SMITH     BOSTON         \n" * 3 +
     back(flag(False), flag(False), flag(False), (0, 0, 7)))

# The whole run: header, data, no failing call, then the keys.
HEADER = b"NAME\r\n10\r\nCITY\r\n15\r\n"
DATA = b"SMITH     BOSTON         \nJONES     NEW YORK       \n"
seed("mergeloom_run", "conversion", text(HEADER) + text(DATA) + b"xxSALES\rA\rB\rxx" + b"\x00")
seed("mergeloom_run", "not_found",
     text(HEADER) + text(DATA) + b"xxNONE\rA\rB\rfSALES\rA\rB\rx" + b"\x00")
seed("mergeloom_run", "improper_name",
     text(HEADER) + text(DATA) + b"xxA/B\r\"SALES\"\rA\rB\rx" + b"\x00")
seed("mergeloom_run", "full_disk",
     text(HEADER) + text(DATA) + b"xxSALES\rA\rB\rxxxxx" + back(flag(True), (20, 1, 60), (1, 0, 7)))

# The typed answers: where the line begins, a whole question or one line, the keys.
def typed(row, column, ask, keys, question=b""):
    return text(question) + keys + back((row, 1, 25), (column, 1, 80), flag(ask))


seed("mergeloom_line_input", "editing",
     typed(5, 16, False, b"abc\x1b[D\x1b[Dx\x1b[2~yz\x7f\x1b[3~\x1b[H\x1b[F\r"))
seed("mergeloom_line_input", "full_line", typed(24, 79, False, b"q" * 300 + b"\r"))
seed("mergeloom_line_input", "bottom_row", typed(25, 40, False, b"w" * 90 + b"\x1b[H\r"))
seed("mergeloom_line_input", "redo", typed(3, 1, True, b"  a, b\r\"q,x\"  \r", b"What is it"))

# The screen: operations from the back, texts from the front.
seed("mergeloom_screen", "mixed", text(b"Hello, world") + text(b"x" * 90) +
     back((4, 0, 9), (2, 0, 9), (65, 0, 255), (1, 0, 9), (27, -2, 28), (80, -2, 83),
          (3, 0, 9), (4, 0, 9), (6, 0, 9), (40, -5, 90), (8, 0, 9), (0, 0, 9)))

# DOS paths from the answers.
seed("mergeloom_paths", "proper", b"B:X.HDR")
seed("mergeloom_paths", "other_case", b"b:x.hdr")
seed("mergeloom_paths", "climbing", b"A:../X.WP")
seed("mergeloom_paths", "odd_bytes", b"@:\xe9\xff\x01 x.WP")

# The key decoder: how the bytes arrive, then the bytes.
seed("mergeloom_keys", "sequences",
     b"\x03ab\r\n\r\r\n\x1b[D\x1b[C\x1bOD\x1b[2~\x1b[3~\x1b[1~\x1b[4~\x1b[[A\x1bx"
     b"\x1b[12;5H\x03\x7f\x08\x1b[123456789012345678~")
seed("mergeloom_keys", "utf8",
     b"\x15" + "é─♪€😀".encode() + b"\xc3x\xe2\x94\xed\xa0\x80\x1b[D\xc3")

# CSV rows: the settings byte (delimiter, formula guard, code page), then length-prefixed fields.
def fields(*values):
    return b"".join(bytes([len(v)]) + v for v in values)


seed("mergeloom_csv", "plain", b"\x00" + fields(b"SMITH", b"", b"a b c d e f g h i j"))
seed("mergeloom_csv", "quotes_formulas_high_bytes",
     b"\x1d" + fields(b"=1+2", b"x;y,z", b'say "hi"', b"\x84\xe1\xd0", b"\tx", b"\r\n",
                      b"abcdefgh\"ijklmnop"))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    for target, seeds in SEEDS.items():
        directory = os.path.join(root, target)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
