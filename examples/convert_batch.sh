#!/usr/bin/env bash
# Converts one database into the word processor's merge file without anyone at the keyboard:
# mergeloom runs in scripted mode, with its keys piped into standard input, and the last screen
# it prints is kept.
#
#   convert_batch.sh [NAME [DATA_DIR [OUT_DIR]]]
#
# NAME      the database name, without extension (default SAMPLE)
# DATA_DIR  the directory holding NAME.HDR and NAME.DTA, drive A (default: this directory)
# OUT_DIR   the directory for NAME.WP, drive B (default: ./out, created when missing)
#
# The program is $MERGELOOM when set, else the build tree's build/bin/mergeloom, else mergeloom
# on the PATH. An existing OUT_DIR/NAME.WP is appended to, as mergeloom always does: remove it
# first for a fresh file. The last screen (25 rows) is kept in OUT_DIR/NAME.screen and printed;
# the exit status is 0 only when that screen is the completion report.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
name=${1:-SAMPLE}
data_dir=${2:-$here}
out_dir=${3:-out}

if [ -n "${MERGELOOM:-}" ]; then
  mergeloom=$MERGELOOM
elif [ -x "$here/../build/bin/mergeloom" ]; then
  mergeloom=$here/../build/bin/mergeloom
else
  mergeloom=mergeloom
fi

if [ ! -d "$data_dir" ]; then
  echo "convert_batch: no directory $data_dir" >&2
  exit 2
fi
mkdir -p "$out_dir"
if compgen -G "$out_dir/$name.[Ww][Pp]" >/dev/null; then
  echo "convert_batch: appending to the existing merge file in $out_dir" >&2
fi

# The keys, one line each: Enter at the title screen and at the instructions, the name, drive A
# for the data, drive B for the output, Enter at the field listing, and Enter at the long-record
# warning (never read when the records hold 128 characters or fewer). When the keys run out
# anywhere else, mergeloom takes it as Break and ends.
# Every printout begins with a line holding a single form feed; keep the rows of the last one.
printf '\n\n%s\nA\nB\n\n\n' "$name" |
  "$mergeloom" --drive "A=$data_dir" --drive "B=$out_dir" |
  awk '$0 == "\f" { n = 0; next } { row[++n] = $0 } END { for (i = 1; i <= n; i++) print row[i] }' \
    >"$out_dir/$name.screen"

# Shown without the empty rows below the last line of text.
awk 'NF { last = NR } { row[NR] = $0 } END { for (i = 1; i <= last; i++) print row[i] }' \
  "$out_dir/$name.screen"
if grep -q 'is now completed\.' "$out_dir/$name.screen"; then
  echo "convert_batch: $name converted into $out_dir" >&2
else
  echo "convert_batch: $name was not converted; the last screen is above" >&2
  exit 1
fi
