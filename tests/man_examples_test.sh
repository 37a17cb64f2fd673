#!/usr/bin/env bash
# Renders both manual pages, which must give no warning, and runs every command of their
# EXAMPLES sections as written, each in a fresh
# directory set up as the pages say, with the programs of BIN_DIR first on the PATH: each must
# end with the status it is shown to have (0, or 1 for the usage screen of text).
#   man_examples_test.sh SOURCE_DIR BIN_DIR
set -u
source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$bin_dir:$PATH"
failures=0
ran=0

# The command lines of a page's EXAMPLES: the lines of its .EX blocks that begin with a program
# (the others show texts), with the page's escapes read as the shell's characters.
commands_of() {
  awk '/^\.SH EXAMPLES/ { on = 1; next } /^\.SH / { on = 0 }
       on && /^\.EX/ { ex = 1; next } on && /^\.EE/ { ex = 0; next }
       on && ex && /^(mergeloom|text|od|mkdir) / { print }
       on && ex && /^mergeloom$/ { print }' "$1" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\e/\\/g'
}

# A fresh directory as the pages describe it: the sample database here and in old/, an empty
# merge/, and the DOS text files the text examples name.
set_up() {
  local dir=$scratch/run$ran
  mkdir -p "$dir/old" "$dir/merge"
  cp "$source_dir"/examples/SAMPLE.HDR "$source_dir"/examples/SAMPLE.DTA "$dir/"
  cp "$source_dir"/examples/SAMPLE.HDR "$source_dir"/examples/SAMPLE.DTA "$dir/old/"
  for name in LETTER.TXT NAMES.TXT REPORT.TXT a.txt b.txt; do
    cp "$source_dir/examples/sample.txt" "$dir/$name"
  done
  printf 'a note\nwith Unix lines\n' >"$dir/notes.txt"
  echo "$dir"
}

# The status a command is shown to end with.
expected_status() {
  case $1 in
    "text '-?'") echo 1 ;;
    *) echo 0 ;;
  esac
}

# Each page renders without a warning (where man is installed).
if command -v man >/dev/null 2>&1; then
  for page in mergeloom text; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source_dir/man/$page.1" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "man $page warns: $warnings"
      failures=$((failures + 1))
    fi
  done
fi

for page in mergeloom text; do
  while IFS= read -r command; do
    ran=$((ran + 1))
    dir=$(set_up)
    # The dialog's examples read their keys from standard input: the sample's answers.
    (cd "$dir" && printf '\n\nSAMPLE\nA\nB\n\n\n' | bash -c "$command" >"$dir.out" 2>&1)
    status=$?
    wanted=$(expected_status "$command")
    if [ "$status" -ne "$wanted" ]; then
      echo "man $page: '$command' ended with status $status, not $wanted:"
      head -c 600 "$dir.out"
      echo
      failures=$((failures + 1))
    fi
  done < <(commands_of "$source_dir/man/$page.1")
done

if [ "$ran" -eq 0 ]; then
  echo "no example found in the manual pages"
  exit 1
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures of $ran examples failed"
  exit 1
fi
echo "all $ran examples ran as written"
