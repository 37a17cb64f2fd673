#!/usr/bin/env bash
# The shell completions, called as bash calls them: COMP_WORDS and COMP_CWORD set, then the
# function; its answers in COMPREPLY are checked against what the options take, and against each
# program's table of options (printed by BIN_DIR/PROGRAM_option_table).
#   completions_test.sh SOURCE_DIR BIN_DIR
set -u
source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p dbs/old out
: >SAMPLE.HDR
: >lower.hdr
: >SAMPLE.DTA
: >notes.txt
failures=0

# answers PROGRAM WORD...: the completion of the last word, one answer a line, sorted.
answers() {
  local program=$1
  shift
  bash -c '
    source "$1/completions/bash/$2"
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    "_$(basename "${COMP_WORDS[0]}")"
    printf "%s\n" "${COMPREPLY[@]}" | sort' completion "$source_dir" "$program" "$program" "$@"
}

# expect "EXPECTED ANSWERS" PROGRAM WORD...: the completion of the last WORD (blank-separated
# answers, in any order).
expect() {
  local wanted got
  wanted=$(printf '%s\n' $1 | sort | tr '\n' ' ')
  shift
  got=$(answers "$@" | tr '\n' ' ')
  if [ "$got" != "$wanted" ]; then
    echo "completion of '$*': got '$got', expected '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "csv jsonl wp" mergeloom --format ""
expect "csv" mergeloom --format c
expect "jsonl" mergeloom --format j
expect "csv jsonl wp" mergeloom --format = ""
expect "out" mergeloom --output-dir o
expect "SAMPLE.HDR dbs lower.hdr out" mergeloom --batch ""
expect "dbs/old" mergeloom dbs/
expect "--version" mergeloom --ver
expect "850 852" mergeloom --codepage 85
expect "--escape-formulas" mergeloom --esc
expect "--clean-end" mergeloom --batch --cle
expect "--replace" mergeloom --rep
expect "--help" text --he
expect "notes.txt" text -t n
expect "--follow-symlinks --force" text --in-place --f
expect "notes.txt" text --in-place -t n
expect "-h" mergeloom -h
expect "850 852" text --codepage 85
expect "437" text --codepage = 4
expect "--backup --backup=" text --backup
expect "" text --backup = ""
expect "notes.txt" text --in-place --backup n
expect "notes.txt" text --in-place --backup=.bak -t n
expect "SAMPLE.DTA SAMPLE.HDR" text --in-place -t S

# Every long option of a table completes from its own name (text leaves single-dash words, its
# letters, alone), and after one that takes a value the completion offers no option in the
# value's place.
for program in mergeloom text; do
  table=$("$bin_dir/${program}_option_table") || {
    echo "${program}_option_table failed"
    failures=$((failures + 1))
    continue
  }
  while read -r kind name _ value _; do
    [ "$kind" = option ] || continue
    if ! answers "$program" "$name" | grep -qxF -- "$name"; then
      echo "completion of '$program $name' does not offer $name"
      failures=$((failures + 1))
    fi
    if [ "$value" = required ] && answers "$program" "$name" "" | grep -q '^-'; then
      echo "completion of '$program $name ...' offers options in the place of its value"
      failures=$((failures + 1))
    fi
  done <<<"$table"
done

# The zsh functions at least parse; zsh is not needed for the rest.
if command -v zsh >/dev/null 2>&1; then
  for file in "$source_dir"/completions/zsh/_*; do
    zsh -n "$file" || { echo "$file does not parse in zsh"; failures=$((failures + 1)); }
  done
else
  echo "no zsh here: the zsh completions not parsed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures completion(s) wrong"
  exit 1
fi
echo "every completion as expected"
