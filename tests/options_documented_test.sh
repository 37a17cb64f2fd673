#!/usr/bin/env bash
# Each program's table of options (printed by BIN_DIR/PROGRAM_option_table) against its
# documents: every option is in the manual page's synopsis, each synopsis line names only options
# of its mode (and with the options they need), both shell completions offer every option and
# take a value after exactly the options that take one, and the README names every long option.
# No completion, no synopsis line and no --help names an option the table does not know.
#   options_documented_test.sh SOURCE_DIR BIN_DIR
set -u
source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
failures=0
checked=0

fail() {
  echo "$*"
  failures=$((failures + 1))
}

# has WORD TEXT: whether TEXT holds WORD as a word of an option ("--name" not inside "--names").
has() {
  grep -qE -- "(^|[^a-z0-9-])$1([^a-z0-9-]|\$)" <<<"$2"
}

# The double-dash words of a text, one a line.
long_words() {
  grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

# The synopsis of a manual page as plain text, its lines (one a form of the command) split at
# .br onto lines of their own.
synopsis_of() {
  sed -n '/^\.SH SYNOPSIS/,/^\.SH /{/^\.SH/d;p}' "$1" | sed 's/\\-/-/g' |
    awk '/^\.br/ { print line; line = ""; next } { line = line " " $0 } END { print line }'
}

for program in mergeloom text; do
  table=$("$bin_dir/${program}_option_table") || {
    fail "${program}_option_table failed"
    continue
  }
  page=$source_dir/man/$program.1
  bash_file=$(cat "$source_dir/completions/bash/$program")
  zsh_file=$(cat "$source_dir/completions/zsh/_$program")
  readme=$(cat "$source_dir/README.md")
  synopsis=$(synopsis_of "$page")
  declare -A known=() modes=() needs=() openers=()
  default_mode=
  while read -r kind name rest; do
    case $kind in
      mode)
        if [ "$rest" = - ]; then default_mode=$name; else openers[$rest]=$name; fi
        ;;
      option)
        read -r short value allowed need <<<"$rest"
        known[$name]=1
        [ "$short" = - ] || known[$short]=1
        modes[$name]=$allowed
        needs[$name]=$need
        [ "$short" = - ] || { modes[$short]=$allowed; needs[$short]=-; }
        checked=$((checked + 1))
        names=("$name")
        [ "$short" = - ] || names+=("$short")
        for word in "${names[@]}"; do
          has "$word" "$synopsis" || fail "$program: $word is not in the synopsis of man/$program.1"
          has "$word" "$bash_file" || fail "$program: completions/bash/$program lacks $word"
          if [ "$value" = none ]; then
            grep -qE -- "$word(\\[|[,}])" <<<"$zsh_file" ||
              fail "$program: completions/zsh/_$program lacks $word as an option without a value"
          fi
        done
        has "$name" "$readme" || fail "$program: README.md lacks $name"
        # After an option that takes a value, bash completes its value (a case of its own) and
        # zsh knows it takes one ("--name=[", "--name=-[" for a value only after '=').
        case $value in
          required) zsh_form="$name=[" ;;
          optional) zsh_form="$name=-[" ;;
          *) zsh_form= ;;
        esac
        if [ -n "$zsh_form" ]; then
          grep -qF -- "$zsh_form" <<<"$zsh_file" ||
            fail "$program: completions/zsh/_$program lacks $zsh_form"
        else
          grep -qF -- "$name=" <<<"$zsh_file" &&
            fail "$program: completions/zsh/_$program gives $name a value"
        fi
        if [ "$value" = required ]; then
          grep -qE -- "^ *$name\\)" <<<"$bash_file" ||
            fail "$program: completions/bash/$program does not complete the value of $name"
        elif [ "$value" = none ]; then
          grep -qE -- "^ *$name\\)" <<<"$bash_file" &&
            fail "$program: completions/bash/$program completes a value after $name"
        fi
        ;;
    esac
  done <<<"$table"

  # Each form of the synopsis is in the mode of the option that asks for one (else in the mode
  # of a command line without one), and names only options of that mode and the ones they need.
  while IFS= read -r form; do
    [ -n "${form// /}" ] || continue
    mode=$default_mode
    for opener in "${!openers[@]}"; do
      has "$opener" "$form" && mode=${openers[$opener]}
    done
    for word in "${!known[@]}"; do
      has "$word" "$form" || continue
      [[ ,${modes[$word]}, == *,$mode,* ]] ||
        fail "$program: the synopsis gives $word in the $mode mode:$form"
      need=${needs[$word]}
      if [ "$need" != - ] && ! has "$need" "$form"; then
        fail "$program: the synopsis gives $word without $need:$form"
      fi
    done
  done <<<"$synopsis"

  # No document names an option the table does not know (the completions' comments aside).
  help=$("$bin_dir/$program" --help) || fail "$program --help failed"
  for place in "completions/bash/$program" "completions/zsh/_$program" "--help" "synopsis"; do
    case $place in
      --help) words=$(long_words <<<"$help") ;;
      synopsis) words=$(long_words <<<"$synopsis") ;;
      *) words=$(sed -E 's/(^|[[:space:]])#.*//' "$source_dir/$place" | long_words) ;;
    esac
    for word in $words; do
      [ -n "${known[$word]:-}" ] || fail "$program: $place names $word, which is no option"
    done
  done
  unset known modes needs openers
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
  echo "$failures faults between the $checked options and their documents"
  exit 1
fi
echo "all $checked options documented as their tables have them"
