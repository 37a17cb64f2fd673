#!/usr/bin/env bash
# Every option a program's --help lists is also in its manual page, in both shell completions
# and (the long ones) in the README, so that no option is known to one of them alone.
#   options_documented_test.sh SOURCE_DIR BIN_DIR
set -u
source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
failures=0
checked=0

# The options of a help text: the first words of its option lines ("  --name ...",
# "  -x, --name ...", "  --name[=VALUE] ..."), one a line.
options_of() {
  grep -E '^  +-' | grep -oE '^ +(-[a-z], )?--?[a-z][a-z0-9-]*' | grep -oE -- '--?[a-z][a-z0-9-]*'
}

# missing OPTION FILE WHAT [ESCAPED]: says so when FILE does not hold OPTION as a word.
missing() {
  if ! grep -qE -- "(^|[^a-z0-9\\\\-])$2([^a-z0-9-]|\$)" "$3"; then
    echo "$1 --help lists $4, $5 lacks it"
    failures=$((failures + 1))
  fi
}

for program in mergeloom text; do
  help=$("$bin_dir/$program" --help) || {
    echo "$program --help failed"
    failures=$((failures + 1))
    continue
  }
  options=$(options_of <<<"$help")
  if [ -z "$options" ]; then
    echo "$program --help lists no option"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r option; do
    checked=$((checked + 1))
    # The page writes every hyphen as \- .
    escaped=${option//-/\\\\-}
    missing "$program" "$escaped" "$source_dir/man/$program.1" "$option" "man/$program.1"
    plain=${option//-/\\-}
    missing "$program" "$plain" "$source_dir/completions/bash/$program" "$option" \
      "completions/bash/$program"
    missing "$program" "$plain" "$source_dir/completions/zsh/_$program" "$option" \
      "completions/zsh/_$program"
    case $option in
      --*) missing "$program" "$plain" "$source_dir/README.md" "$option" README.md ;;
    esac
  done <<<"$options"
done

# The formats mergeloom --help names after --format (wp|csv|...): each in the manual page (as
# "\-\-format NAME"), in both completions' lists of formats and in the README.
formats=$("$bin_dir/mergeloom" --help | grep -oE -- '--format [a-z|]+' | head -n 1 | cut -d' ' -f2 |
  tr '|' '\n')
if [ -z "$formats" ]; then
  echo "mergeloom --help names no format after --format"
  failures=$((failures + 1))
fi
for format in $formats; do
  checked=$((checked + 1))
  if ! grep -qF -- "\\-\\-format $format" "$source_dir/man/mergeloom.1"; then
    echo "mergeloom --help names --format $format, man/mergeloom.1 lacks it"
    failures=$((failures + 1))
  fi
  if ! grep -E -- '--format' "$source_dir/completions/bash/mergeloom" | grep -qw -- "$format"; then
    echo "mergeloom --help names --format $format, completions/bash/mergeloom lacks it"
    failures=$((failures + 1))
  fi
  if ! grep -E -- '--format' "$source_dir/completions/zsh/_mergeloom" | grep -qw -- "$format"; then
    echo "mergeloom --help names --format $format, completions/zsh/_mergeloom lacks it"
    failures=$((failures + 1))
  fi
  if ! grep -qF -- "--format $format" "$source_dir/README.md"; then
    echo "mergeloom --help names --format $format, README.md lacks it"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures of $checked options undocumented somewhere"
  exit 1
fi
echo "all $checked options of --help documented"
