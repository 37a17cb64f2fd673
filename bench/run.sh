#!/usr/bin/env bash
# Benchmarks of text and mergeloom against the tools a user would reach for instead.
#
# Run after the README's build (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
# cmake --build build -j), from anywhere:
#
#   bash bench/run.sh
#
# It generates its own inputs in a scratch directory, times each pair of commands in one run,
# alternating the two commands of the pair round by round after one untimed warm-up of each,
# and prints Markdown tables: the median wall time of each side, the ratio ours/theirs, the
# target for that ratio and whether it is met; then the peak memory of text and mergeloom.
#
#   text, file mode, on a DOS text file of at least 256 MiB (CR LF lines, blanks, tabs, quotes,
#   some high bytes):
#     text -u   vs tr a-z A-Z                text -d   vs tr -d ' \t'
#     text -r   vs sed 's/[ \t]\+/ /g'       text -lt  vs sed 's/^[ \t]*//;s/[ \t]*$//'
#     text -dq  vs awk '{gsub(/[ \t]+/, ""); print}'
#     text -u   vs cat in > out               (the cost of the I/O alone)
#   text -fu as a filter vs tr a-z A-Z, each in the pipe  cat in | ... | cat > out
#   unix: text --unix vs dos2unix -n on the big file; text -q (the cheapest pass) vs unix2dos -n
#     on it as Unix text; text --in-place --unix vs dos2unix over 1000 files of 16 KiB in the
#     tmpfs (TMPFS_DIR), and the same in place on the scratch disk against the tmpfs (the cost of
#     the syncs); text -fu < in > out vs text -u in out (filter mode against file mode). Each row
#     against Debian's dos2unix package skips with a line when the tool is missing.
#   mergeloom scripted, converting the largest database (32767 records of 255 characters in
#     ten fields), screen printouts to /dev/null, vs bench/reference_convert.py (the two merge
#     files are compared with cmp), and vs copying its data file with
#     dd if=BENCH.DTA of=copy bs=128K conv=fsync; the mergeloom rows run in a tmpfs (see
#     TMPFS_DIR), so that neither the disk's speed nor the sync at the close of the merge file
#     enter the ratios
#   mergeloom --batch on the same database vs bench/reference_convert.py, likewise compared, and
#     vs the dd copy of its data file
#   mergeloom --batch --format csv vs --format wp on that database and on two more of its size
#     whose rows have other shapes: every field full of ASCII, and a first field that needs
#     quotes and decoding with the other fields blank
#   mergeloom --batch --format jsonl vs --format wp on the same three shapes of rows
#   mergeloom --batch of 2000 copies of the sample database in one directory, in one call, vs cp
#     of their data files into one directory; and of 4000 copies vs of the 2000 (the time grows
#     with the number of databases, not with its square)
#   mergeloom in a terminal (a tmux pane of 80x25, keys typed ahead as soon as the title screen
#     shows, timed from the first key to the end of the program) vs mergeloom scripted
#   start-up: 1000 starts of mergeloom --version and of text --version vs 1000 of /bin/true
#   peak resident memory (/usr/bin/time -f %M) of text -u and text -fu on 1 MiB and on the big
#     file (at most 4 MiB), and of mergeloom on a 100-record and on the largest database (at
#     most 8 MiB); flat: the large input takes at most 256 KiB more than the small one
#
# For text -u, -d and -r the outputs are also compared with those of tr and sed (text's output
# is theirs plus the end-of-file mark): the column "same bytes" says whether they agree.
# The tools run with LC_ALL=C (plain bytes, their fastest setting), except GNU awk's first row,
# which runs it in a UTF-8 locale as a user's shell would.
#
# Settings (environment):
#   BUILD_DIR  the build to measure (default: build beside this folder)
#   BENCH_DIR  where the scratch directory is made (default: /tmp); it is removed at the end
#              unless KEEP=1
#   TMPFS_DIR  where the databases and merge files of the mergeloom rows are kept (default:
#              /dev/shm when it is a tmpfs, else the scratch directory); removed at the end too
#   ROUNDS     timed rounds of each command (default 5)
#   TEXT_MIB   size of the big text file in MiB (default 256)
#   RECORDS    records of the database (default 32767, the most mergeloom accepts)
#   ONLY       run only these groups, blank-separated, of: text filter unix memory mergeloom many
#              terminal startup microbench (default: all; microbench runs BUILD_DIR/bin/transform_bench and
#              text_run_bench when a build with -DDOSTOOLS_BENCHMARKS=ON left them there)
# A program that is not built yet, or that fails, shows as "missing" or "failed" in its rows.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH=$ROOT/bench
BUILD=${BUILD_DIR:-$ROOT/build}
BUILD=$(cd "$BUILD" 2>/dev/null && pwd || echo "$BUILD") # absolute: the runs happen elsewhere
TEXT=$BUILD/bin/text
MERGELOOM=$BUILD/bin/mergeloom
ROUNDS=${ROUNDS:-5}
TEXT_MIB=${TEXT_MIB:-256}
RECORDS=${RECORDS:-32767}
ONLY=${ONLY:-text filter unix memory mergeloom many terminal startup microbench}
export LC_ALL=C
# The programs as words of the command strings below, which bash -c runs in the scratch
# directory (so the scratch files are named relative to it).
QTEXT=$(printf '%q' "$TEXT")
QMERGELOOM=$(printf '%q' "$MERGELOOM")
QBENCH=$(printf '%q' "$BENCH")

if ! SCRATCH=$(mktemp -d "${BENCH_DIR:-/tmp}/bench.XXXXXX"); then
  echo "bench: cannot make a scratch directory in ${BENCH_DIR:-/tmp}" >&2
  exit 2
fi
if [ -z "${TMPFS_DIR:-}" ] && [ -w /dev/shm ] &&
  [ "$(df -T /dev/shm 2>/dev/null | awk 'NR == 2 { print $2 }')" = tmpfs ]; then
  TMPFS_DIR=/dev/shm
fi
MLDIR=$SCRATCH # the mergeloom rows' files
if [ -n "${TMPFS_DIR:-}" ] && ! MLDIR=$(mktemp -d "$TMPFS_DIR/bench-mergeloom.XXXXXX"); then
  echo "bench: cannot make a directory in $TMPFS_DIR" >&2
  rm -rf "$SCRATCH"
  exit 2
fi
TMUX_SOCKET=bench-$$
cleanup() {
  tmux -L "$TMUX_SOCKET" kill-server >/dev/null 2>&1
  [ "${KEEP:-0}" = 1 ] || rm -rf "$SCRATCH"
  [ "${KEEP:-0}" = 1 ] || [ "$MLDIR" = "$SCRATCH" ] || rm -rf "$MLDIR"
}
trap cleanup EXIT
cd "$SCRATCH" || exit 1

log() { echo "bench: $*" >&2; }
LOAD_AT_START=$(cut -d' ' -f1 /proc/loadavg)
[ "${LOAD_AT_START%%.*}" -lt 2 ] || log "the load average is $LOAD_AT_START: other work will distort the timings"
wanted() { [[ " $ONLY " == *" $1 "* ]]; }

# --- timing -------------------------------------------------------------------------------

# seconds COMMAND: runs COMMAND in bash, prints its wall time in seconds, or "failed".
seconds() {
  local t0 t1
  t0=$EPOCHREALTIME
  if ! bash -c "$1" >"$SCRATCH/stdout" 2>"$SCRATCH/stderr"; then
    log "failed: $1: $(head -c 300 "$SCRATCH/stdout") $(head -c 300 "$SCRATCH/stderr")"
    echo failed
    return
  fi
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# median VALUE...: the median of numbers (to 0.1 ms: a row of ~10 ms rounded to whole
# milliseconds would move its ratio by a tenth), or "failed" when any is not a number.
median() {
  local v
  for v in "$@"; do [[ $v =~ ^[0-9.]+$ ]] || { echo failed; return; }; done
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) printf "%.4f\n", v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# verdict OURS THEIRS TARGET [LABEL]: prints "ratio | ≤ target | yes/no" (LABEL in place of
# "≤ target" when given).
verdict() {
  local label=${4:-≤ $3}
  if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]]; then
    awk -v o="$1" -v t="$2" -v g="$3" -v l="$label" 'BEGIN {
      r = (t > 0) ? o / t : 0; printf "%.3f | %s | %s\n", r, l, (r <= g) ? "yes" : "**no**" }'
  else
    echo "– | $label | **no**"
  fi
}

TABLE=$SCRATCH/table.md
printf '| Benchmark | ours (s) | theirs (s) | ratio ours/theirs | target | met | same bytes |\n' >"$TABLE"
printf '|---|---:|---:|---:|---|---|---|\n' >>"$TABLE"

# pair NAME TARGET OURS THEIRS PREPARE_OURS PREPARE_THEIRS [CHECK]: times OURS and THEIRS
# alternately, ROUNDS each after one warm-up of each, running the PREPARE command of a side
# (untimed; it removes the side's old output) before each of its runs; CHECK, run afterwards,
# prints what goes into the "same bytes" column.
pair() {
  local name=$1 target=$2 ours=$3 theirs=$4 prep_a=$5 prep_b=$6 check=${7:-} a=() b=() i
  local same="–"
  log "$name"
  bash -c "$prep_a"; seconds "$ours" >/dev/null
  bash -c "$prep_b"; seconds "$theirs" >/dev/null
  for ((i = 0; i < ROUNDS; i++)); do
    bash -c "$prep_a"; a+=("$(seconds "$ours")")
    bash -c "$prep_b"; b+=("$(seconds "$theirs")")
  done
  [ -z "$check" ] || same=$(bash -c "$check")
  local ma mb
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  log "  ours ${a[*]}; theirs ${b[*]}"
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$ma" "$mb" "$(verdict "$ma" "$mb" "$target")" \
    "$same" >>"$TABLE"
}

# missing NAME TARGET WHAT: a row for a pair whose program is not there.
missing() {
  printf '| %s | missing | – | – | ≤ %s | **no** | %s |\n' "$1" "$2" "$3" >>"$TABLE"
}

# same_plus_mark OURS THEIRS: "yes" when OURS is THEIRS followed by one Ctrl-Z.
same_plus_mark() {
  cat <<EOF
if [ "\$(tail -c 1 '$1' | od -An -tu1 | tr -d ' ')" = 26 ] &&
   cmp -s -n "\$(stat -c %s '$2')" '$1' '$2' &&
   [ \$(stat -c %s '$1') -eq \$((\$(stat -c %s '$2') + 1)) ]; then echo yes; else echo '**no**'; fi
EOF
}

# --- inputs -------------------------------------------------------------------------------

have() { [ -x "$1" ]; }
ensure_time() {
  [ -x /usr/bin/time ] && return 0
  log "installing time"
  { apt-get install -y time || { apt-get update && apt-get install -y time; }; } >/dev/null 2>&1
  [ -x /usr/bin/time ]
}

if wanted text || wanted filter || wanted unix || wanted memory; then
  log "generating the text files (1 MiB and $TEXT_MIB MiB)"
  python3 "$BENCH/generate.py" text 1 small.txt
  python3 "$BENCH/generate.py" text "$TEXT_MIB" big.txt
  BIG_BYTES=$(stat -c %s big.txt)
  log "big.txt: $BIG_BYTES bytes"
fi
if wanted mergeloom || wanted terminal || wanted memory; then
  # The directories of the mergeloom rows, in MLDIR (a tmpfs), named from the scratch directory.
  for d in db small wp py tw copy bw bc bj aw; do
    mkdir -p "$MLDIR/$d"
    [ "$MLDIR" = "$SCRATCH" ] || ln -sfn "$MLDIR/$d" "$d"
  done
  log "generating the database ($RECORDS records)"
  python3 "$BENCH/generate.py" database BENCH db "$RECORDS"
  python3 "$BENCH/generate.py" database BENCH small 100
fi
if wanted mergeloom; then
  # The same size of database in the two other shapes of rows for CSV against WP.
  for shape in full quoted; do
    mkdir -p "$MLDIR/db-$shape"
    [ "$MLDIR" = "$SCRATCH" ] || ln -sfn "$MLDIR/db-$shape" "db-$shape"
    python3 "$BENCH/generate.py" database BENCH "db-$shape" "$RECORDS" "$shape"
  done
fi

# --- text ---------------------------------------------------------------------------------

T=$SCRATCH
if wanted text; then
  # flags, target, the other command (IN and OUT stand for the files), compare the outputs?
  text_pairs=(
    -u 1.0 'tr a-z A-Z < IN > OUT' yes
    -d 0.5 "tr -d ' \\t' < IN > OUT" yes
    -r 0.2 "sed 's/[ \\t]\\+/ /g' IN > OUT" yes
    -lt 0.3 "sed 's/^[ \\t]*//;s/[ \\t]*\$//' IN > OUT" no
    -dq 0.3 "awk '{gsub(/[ \\t]+/, \"\"); print}' IN > OUT" no
    -u 2.0 'cat IN > OUT' no
  )
  for ((p = 0; p < ${#text_pairs[@]}; p += 4)); do
    flags=${text_pairs[p]} target=${text_pairs[p + 1]} other=${text_pairs[p + 2]}
    label=${other//IN/in}
    name="text $flags vs \`${label//OUT/out}\`"
    theirs=${other//IN/big.txt}
    theirs=${theirs//OUT/theirs.out}
    if ! have "$TEXT"; then missing "$name" "$target" "–"; continue; fi
    c=""
    [ "${text_pairs[p + 3]}" = yes ] && c=$(same_plus_mark ours.out theirs.out)
    pair "$name" "$target" "$QTEXT $flags big.txt ours.out" "$theirs" \
      "rm -f ours.out" "rm -f theirs.out" "$c"
  done
fi

if wanted filter; then
  name='text -fu vs `tr a-z A-Z`, each as the filter in `cat in \| … \| cat > out`'
  if have "$TEXT"; then
    pair "$name" 1.0 "cat big.txt | $QTEXT -fu | cat > ours.out" \
      "cat big.txt | tr a-z A-Z | cat > theirs.out" "rm -f ours.out" "rm -f theirs.out"
  else
    missing "$name" 1.0 "–"
  fi
fi

# --- text against dos2unix and unix2dos, in place, and filter mode against file mode ------

# in_place_files DIR: 1000 files of DOS text, 16 KiB each, cut from the big file, as a master
# copy; restore_files MASTER DIR then puts a fresh copy of them in DIR (untimed).
in_place_files() {
  mkdir -p "$1" && head -c $((1000 * 16384)) big.txt | (cd "$1" && split -a 3 -d -b 16384 - f)
}
restore_files() { echo "rm -rf '$2' && cp -r '$1' '$2'"; }

if wanted unix; then
  name='text --unix vs `dos2unix` on DOS text'
  if ! have "$TEXT"; then
    missing "$name" 1.0 "–"
  elif ! command -v dos2unix >/dev/null 2>&1; then
    log "dos2unix is missing (Debian's dos2unix package): its rows are skipped"
    printf '| %s | – | missing | – | ≤ 1.0 | skipped: no dos2unix | – |\n' "$name" >>"$TABLE"
  else
    pair "$name" 1.0 "$QTEXT --unix big.txt ours.out" "dos2unix -q -n big.txt theirs.out" \
      "rm -f ours.out" "rm -f theirs.out" "cmp -s ours.out theirs.out && echo yes || echo '**no**'"
  fi

  name='text -q (the cheapest pass) vs `unix2dos` on Unix text'
  if have "$TEXT" && command -v unix2dos >/dev/null 2>&1; then
    [ -f unix.txt ] || tr -d '\r\032' < big.txt > unix.txt
    pair "$name" 1.0 "$QTEXT -q unix.txt ours.out" "unix2dos -q -n unix.txt theirs.out" \
      "rm -f ours.out" "rm -f theirs.out" "$(same_plus_mark ours.out theirs.out)"
  elif have "$TEXT"; then
    printf '| %s | – | missing | – | ≤ 1.0 | skipped: no unix2dos | – |\n' "$name" >>"$TABLE"
  else
    missing "$name" 1.0 "–"
  fi

  name='text --in-place --unix vs `dos2unix`, 1000 files of 16 KiB (tmpfs)'
  if have "$TEXT" && command -v dos2unix >/dev/null 2>&1; then
    in_place_files "$MLDIR/master"
    pair "$name" 1.0 "cd '$MLDIR/ours' && $QTEXT --in-place --unix f*" \
      "cd '$MLDIR/theirs' && dos2unix -q f*" \
      "$(restore_files "$MLDIR/master" "$MLDIR/ours")" \
      "$(restore_files "$MLDIR/master" "$MLDIR/theirs")" \
      "diff -rq '$MLDIR/ours' '$MLDIR/theirs' >/dev/null && echo yes || echo '**no**'"
    # The syncs on a disk: the same conversion in the scratch directory (BENCH_DIR), against the
    # tmpfs; informational, as a disk's sync time is the disk's.
    in_place_files "$SCRATCH/master"
    pair 'text --in-place --unix, 1000 files: on the scratch disk vs on tmpfs (the syncs)' 1000 \
      "cd '$SCRATCH/disk' && $QTEXT --in-place --unix f*" \
      "cd '$MLDIR/ours' && $QTEXT --in-place --unix f*" \
      "$(restore_files "$SCRATCH/master" "$SCRATCH/disk")" \
      "$(restore_files "$MLDIR/master" "$MLDIR/ours")"
  elif have "$TEXT"; then
    printf '| %s | – | missing | – | ≤ 1.0 | skipped: no dos2unix | – |\n' "$name" >>"$TABLE"
  else
    missing "$name" 1.0 "–"
  fi

  name='text -fu < in > out (filter mode) vs text -u in out (file mode)'
  if have "$TEXT"; then
    pair "$name" 1.2 "$QTEXT -fu < big.txt > ours.out" "$QTEXT -u big.txt theirs.out" \
      "rm -f ours.out" "rm -f theirs.out" "cmp -s ours.out theirs.out && echo yes || echo '**no**'"
  else
    missing "$name" 1.2 "–"
  fi
fi

# --- mergeloom ----------------------------------------------------------------------------

# The keys of a conversion: the title and instruction screens, the three answers, the field
# listing and the long-record warning.
KEYS='xxBENCH\rA\rB\rxx'
scripted() { # scripted DATADIR OUTDIR
  echo "printf '$KEYS' | $QMERGELOOM --drive A=$1 --drive B=$2 >/dev/null"
}

if wanted mergeloom; then
  name="mergeloom scripted vs reference_convert.py ($RECORDS records)"
  if have "$MERGELOOM"; then
    pair "$name" 0.1 "$(scripted db wp)" \
      "python3 $QBENCH/reference_convert.py db/BENCH.HDR db/BENCH.DTA py/BENCH.WP" \
      "rm -f wp/BENCH.WP" "rm -f py/BENCH.WP" \
      "cmp -s wp/BENCH.WP py/BENCH.WP && echo yes || echo '**no**'"
    if ! cmp -s "$T/wp/BENCH.WP" "$T/py/BENCH.WP"; then
      log "the merge files differ: $(cmp "$T/wp/BENCH.WP" "$T/py/BENCH.WP" 2>&1 | head -c 300)"
    fi
  else
    missing "$name" 0.1 "–"
  fi
  name="mergeloom --batch vs reference_convert.py ($RECORDS records)"
  if have "$MERGELOOM"; then
    mkdir -p bw
    pair "$name" 0.1 "$QMERGELOOM --batch --quiet --output-dir bw db/BENCH" \
      "python3 $QBENCH/reference_convert.py db/BENCH.HDR db/BENCH.DTA py/BENCH.WP" \
      "rm -f bw/BENCH.WP" "rm -f py/BENCH.WP" \
      "cmp -s bw/BENCH.WP py/BENCH.WP && echo yes || echo '**no**'"
  else
    missing "$name" 0.1 "–"
  fi
  name="mergeloom --batch vs \`dd if=BENCH.DTA of=copy bs=128K conv=fsync\` ($RECORDS records)"
  if have "$MERGELOOM"; then
    pair "$name" 1.5 "$QMERGELOOM --batch --quiet --output-dir bw db/BENCH" \
      "dd if=db/BENCH.DTA of=copy/BENCH.DTA bs=128K conv=fsync status=none" \
      "rm -f bw/BENCH.WP" "rm -f copy/BENCH.DTA"
  else
    missing "$name" 1.5 "–"
  fi
  name="mergeloom --batch --format csv vs --format wp ($RECORDS records)"
  if have "$MERGELOOM"; then
    pair "$name" 1.2 "$QMERGELOOM --batch --quiet --format csv --output-dir bc db/BENCH" \
      "$QMERGELOOM --batch --quiet --output-dir bw db/BENCH" \
      "rm -f bc/BENCH.csv" "rm -f bw/BENCH.WP"
  else
    missing "$name" 1.2 "–"
  fi
  for shape in full quoted; do
    case $shape in
      full) rows="every field full of ASCII" ;;
      quoted) rows="a first field in quotes and decoded, the rest blank" ;;
    esac
    name="mergeloom --batch --format csv vs --format wp, $rows ($RECORDS records)"
    if have "$MERGELOOM"; then
      pair "$name" 1.2 "$QMERGELOOM --batch --quiet --format csv --output-dir bc db-$shape/BENCH" \
        "$QMERGELOOM --batch --quiet --output-dir bw db-$shape/BENCH" \
        "rm -f bc/BENCH.csv" "rm -f bw/BENCH.WP"
    else
      missing "$name" 1.2 "–"
    fi
  done
  # JSON Lines beside the merge file, on the same three shapes of rows.
  for shape in mixed full quoted; do
    case $shape in
      mixed) rows="the bench's rows" dir=db ;;
      full) rows="every field full of ASCII" dir=db-full ;;
      quoted) rows="a first field in quotes and decoded, the rest blank" dir=db-quoted ;;
    esac
    name="mergeloom --batch --format jsonl vs --format wp, $rows ($RECORDS records)"
    if have "$MERGELOOM"; then
      pair "$name" 1.3 "$QMERGELOOM --batch --quiet --format jsonl --output-dir bj $dir/BENCH" \
        "$QMERGELOOM --batch --quiet --output-dir bw $dir/BENCH" \
        "rm -f bj/BENCH.jsonl" "rm -f bw/BENCH.WP"
    else
      missing "$name" 1.3 "–"
    fi
  done
  # The same fixed-width records cut into comma-separated fields by GNU awk (no quoting, no
  # trailing blanks removed, the bytes left as they are): the least a user could do instead.
  name="mergeloom --batch --format csv vs GNU awk with FIELDWIDTHS ($RECORDS records)"
  if ! have "$MERGELOOM"; then
    missing "$name" 0.2 "–"
  elif ! command -v gawk >/dev/null; then
    log "no GNU awk (gawk): its row is skipped"
    printf '| %s | – | missing | – | ≤ 0.2 | skipped: no gawk | – |\n' "$name" >>"$TABLE"
  else
    widths=$(awk 'NR % 2 == 0 { sub(/\r$/, ""); w = w (w == "" ? "" : " ") $0 } END { print w }' db/BENCH.HDR)
    # In the UTF-8 locale a user's shell has (C.UTF-8 here): the row with the target.
    pair "$name, in a UTF-8 locale" 0.2 \
      "$QMERGELOOM --batch --quiet --format csv --output-dir bc db/BENCH" \
      "LC_ALL=C.UTF-8 gawk -v RS='\\r' -v OFS=, -v FIELDWIDTHS='$widths' '{ \$1 = \$1; print }' db/BENCH.DTA > aw/BENCH.csv" \
      "rm -f bc/BENCH.csv" "rm -f aw/BENCH.csv"
    # Under LC_ALL=C awk cuts bytes and nothing else (no decoding, quoting or trimming), in less
    # time than a fifth of a copy of the file takes: this row only tells, its bound is awk itself.
    pair "$name, under LC_ALL=C" 1 "$QMERGELOOM --batch --quiet --format csv --output-dir bc db/BENCH" \
      "gawk -v RS='\\r' -v OFS=, -v FIELDWIDTHS='$widths' '{ \$1 = \$1; print }' db/BENCH.DTA > aw/BENCH.csv" \
      "rm -f bc/BENCH.csv" "rm -f aw/BENCH.csv"
  fi
  # csvkit's in2csv -f fixed, given the fields as a schema and the database's code page (437),
  # when it is there.
  name="mergeloom --batch --format csv vs csvkit \`in2csv -f fixed\` ($RECORDS records)"
  if ! have "$MERGELOOM"; then
    missing "$name" 0.05 "–"
  elif ! command -v in2csv >/dev/null; then
    log "no csvkit (in2csv): its row is skipped"
    printf '| %s | – | missing | – | ≤ 0.05 | skipped: no csvkit | – |\n' "$name" >>"$TABLE"
  else
    awk 'BEGIN { print "column,start,length"; at = 0 } NR % 2 { sub(/\r$/, ""); name = $0 }
      NR % 2 == 0 { sub(/\r$/, ""); print name "," at "," $0; at += $0 }' db/BENCH.HDR >schema.csv
    pair "$name" 0.05 "$QMERGELOOM --batch --quiet --format csv --output-dir bc db/BENCH" \
      "in2csv -e cp437 -f fixed --schema schema.csv db/BENCH.DTA > aw/in2csv.csv" \
      "rm -f bc/BENCH.csv" "rm -f aw/in2csv.csv"
  fi
  name="mergeloom scripted vs \`dd if=BENCH.DTA of=copy bs=128K conv=fsync\` ($RECORDS records)"
  if have "$MERGELOOM"; then
    pair "$name" 4 "$(scripted db wp)" \
      "dd if=db/BENCH.DTA of=copy/BENCH.DTA bs=128K conv=fsync status=none" \
      "rm -f wp/BENCH.WP" "rm -f copy/BENCH.DTA"
  else
    missing "$name" 4 "–"
  fi
fi

if wanted many; then
  # Copies of the sample database: 2000 in many2k, 4000 in many4k.
  for d in many2k many4k mo mo4 co; do
    mkdir -p "$MLDIR/$d"
    [ "$MLDIR" = "$SCRATCH" ] || ln -sfn "$MLDIR/$d" "$d"
  done
  log "copying the sample database 2000 and 4000 times"
  python3 - "$ROOT/examples" <<'PYTHON'
import shutil, sys
for count, folder in ((2000, "many2k"), (4000, "many4k")):
    for i in range(count):
        for extension in ("HDR", "DTA"):
            shutil.copyfile(f"{sys.argv[1]}/SAMPLE.{extension}", f"{folder}/S{i:04d}.{extension}")
PYTHON
  name="mergeloom --batch of 2000 small databases in one call vs \`cp many/*.DTA o/\`"
  if have "$MERGELOOM"; then
    pair "$name" 5 "$QMERGELOOM --batch --quiet --output-dir mo many2k/*.HDR" \
      "cp many2k/*.DTA co/" "rm -f mo/*" "rm -f co/*" \
      "cmp -s mo/S1999.WP $(printf '%q' "$ROOT/examples/expected/SAMPLE.WP") && echo yes || echo '**no**'"
  else
    missing "$name" 5 "–"
  fi
  name="mergeloom --batch of 4000 small databases in one call vs of 2000"
  if have "$MERGELOOM"; then
    pair "$name" 2.2 "$QMERGELOOM --batch --quiet --output-dir mo4 many4k/*.HDR" \
      "$QMERGELOOM --batch --quiet --output-dir mo many2k/*.HDR" "rm -f mo4/*" "rm -f mo/*"
  else
    missing "$name" 2.2 "–"
  fi
fi

# terminal_seconds: one conversion in a fresh 80x25 tmux pane; prints the seconds from the first
# key to the end of the program, or "failed".
terminal_seconds() {
  local sock=$TMUX_SOCKET t0 i
  rm -f "$T/tw/BENCH.WP" "$T/done"
  printf 'set -g status off\nset -g default-terminal xterm\n' >"$T/tmux.conf"
  printf '%s\n' "cd $(printf '%q' "$T")" "$QMERGELOOM --drive A=db --drive B=tw" \
    'echo "$EPOCHREALTIME" > done' >"$T/terminal.sh"
  tmux -L "$sock" -f "$T/tmux.conf" new-session -d -s conv -x 80 -y 25 \
    "bash $(printf '%q' "$T/terminal.sh")" || {
    echo failed
    return
  }
  for ((i = 0; i < 500; i++)); do # the title screen, so the keys are not typed too early
    tmux -L "$sock" capture-pane -p -t conv 2>/dev/null | grep -q MERGELOOM && break
    sleep 0.01
  done
  t0=$EPOCHREALTIME
  tmux -L "$sock" send-keys -t conv x x B E N C H Enter A Enter B Enter x x
  for ((i = 0; i < 6000; i++)); do
    [ -s "$T/done" ] && break
    sleep 0.01
  done
  if [ ! -s "$T/done" ]; then
    log "terminal run did not end; last screen:"
    tmux -L "$sock" capture-pane -p -t conv >&2
    tmux -L "$sock" kill-server
    echo failed
    return
  fi
  tmux -L "$sock" kill-server >/dev/null 2>&1
  awk -v a="$t0" -v b="$(cat "$T/done")" 'BEGIN { printf "%.4f\n", b - a }'
}

if wanted terminal; then
  name="mergeloom in a tmux terminal (80x25) vs scripted"
  if have "$MERGELOOM" && command -v tmux >/dev/null; then
    log "$name"
    a=() b=()
    terminal_seconds >/dev/null
    for ((i = 0; i < ROUNDS; i++)); do
      a+=("$(terminal_seconds)")
      rm -f "$T/wp/BENCH.WP"
      b+=("$(seconds "$(scripted db wp)")")
    done
    log "  terminal ${a[*]}; scripted ${b[*]}"
    ma=$(median "${a[@]}")
    mb=$(median "${b[@]}")
    same="–"
    [ -f "$T/tw/BENCH.WP" ] && { cmp -s "$T/tw/BENCH.WP" "$T/wp/BENCH.WP" && same=yes || same='**no**'; }
    printf '| %s | %s | %s | %s | %s |\n' "$name" "$ma" "$mb" "$(verdict "$ma" "$mb" 2)" \
      "$same" >>"$TABLE"
  else
    missing "$name" 2 "–"
  fi
fi

if wanted startup; then
  # Each side starts its program 1000 times in one shell loop: what a loop over files pays.
  starts() { echo "for i in {1..1000}; do $1 >/dev/null; done"; }
  for program in "$MERGELOOM" "$TEXT"; do
    name="\`$(basename "$program") --version\` vs \`/bin/true\`, 1000 starts"
    if have "$program"; then
      pair "$name" 1.3 "$(starts "$(printf '%q' "$program") --version")" "$(starts /bin/true)" \
        ":" ":"
    else
      missing "$name" 1.3 "–"
    fi
  done
fi

echo "## Machine"
echo
echo "- CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "- memory: $(free -h | awk '/^Mem:/ { print $2 }'), kernel $(uname -sr), scratch on $(df -T "$SCRATCH" | awk 'NR == 2 { print $2 }'), the mergeloom rows' files on $(df -T "$MLDIR" | awk 'NR == 2 { print $2 }')"
commit=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$ROOT" diff --quiet HEAD -- text mergeloom 2>/dev/null || commit="$commit (with uncommitted changes in text/ or mergeloom/)"
echo "- programs: $BUILD at commit $commit"
echo "- load average (1 min) at the start: $LOAD_AT_START, at the end of the timings: $(cut -d' ' -f1 /proc/loadavg)"
echo "- tools: $(tr --version | head -n 1), $(sed --version | head -n 1), $(awk -W version 2>&1 | head -n 1 | cut -d' ' -f1-2), Python $(python3 -c 'import sys; print(sys.version.split()[0])'), tmux $(tmux -V 2>/dev/null | cut -d' ' -f2)"
echo
if [ -n "${BIG_BYTES:-}" ]; then
  echo "## Timings (median of $ROUNDS alternated rounds; big text file $((BIG_BYTES / 1048576)) MiB)"
else
  echo "## Timings (median of $ROUNDS alternated rounds)"
fi
echo
cat "$TABLE"
echo

# --- memory -------------------------------------------------------------------------------

peak() { # peak COMMAND: prints the peak resident set in KiB, or "failed"
  rm -f "$T/ours.out" "$T/wp/BENCH.WP" "$T/small/BENCH.WP"
  # time itself runs the program (the redirections apply to it), so the shell is not counted
  if bash -c "/usr/bin/time -f %M -o peak $1" >/dev/null 2>&1; then
    tail -n 1 "$T/peak"
  else
    echo failed
  fi
}

if wanted memory && ensure_time; then
  echo "## Peak memory (maximum resident set, KiB; target: flat in the input and within the limit)"
  echo
  echo "| Program | small input | large input | flat | limit (KiB) | within |"
  echo "|---|---:|---:|---|---:|---|"
  memory_row() { # memory_row NAME LIMIT SMALLCMD LARGECMD
    local s l
    s=$(peak "$3")
    l=$(peak "$4")
    awk -v n="$1" -v m="$2" -v s="$s" -v l="$l" 'BEGIN {
      ok = (s ~ /^[0-9]+$/ && l ~ /^[0-9]+$/)
      flat = ok && (l - s <= 256) ? "yes" : "**no**"
      within = ok && (s <= m && l <= m) ? "yes" : "**no**"
      printf "| %s | %s | %s | %s | %s | %s |\n", n, s, l, flat, m, within }'
  }
  if have "$TEXT"; then
    memory_row "text -u (1 MiB / $TEXT_MIB MiB)" 4096 "$QTEXT -u small.txt ours.out" \
      "$QTEXT -u big.txt ours.out"
    memory_row "text -fu (1 MiB / $TEXT_MIB MiB)" 4096 "$QTEXT -fu < small.txt > ours.out" \
      "$QTEXT -fu < big.txt > ours.out"
  fi
  if have "$MERGELOOM"; then
    memory_row "mergeloom scripted (100 / $RECORDS records)" 8192 \
      "$QMERGELOOM --drive A=small --drive B=small < <(printf '$KEYS')" \
      "$QMERGELOOM --drive A=db --drive B=wp < <(printf '$KEYS')"
  fi
  echo
fi

# --- micro-benchmark ----------------------------------------------------------------------

if wanted microbench; then
  for program in transform_bench text_run_bench; do
    [ -x "$BUILD/bin/$program" ] || continue
    echo "## $program (bench/$program.cpp)"
    echo
    echo '```'
    "$BUILD/bin/$program" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(BM_.*_median|-|Benchmark)'
    echo '```'
    echo
  done
fi
