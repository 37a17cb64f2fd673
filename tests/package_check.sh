#!/usr/bin/env bash
# Builds the programs for /usr in BUILD_DIR with Debian's build flags, makes the Debian package
# and the tarball there, unpacks the Debian package into a scratch root (dpkg -x, no root needed)
# and checks it: its file list, its programs, the licence where --version says it is, and its
# manual pages; then lintian's errors and warnings, where lintian is installed.
# With a built page (DOSTOOLS_WEB_PAGE, default build-web/page), the package holds it as well.
#   tests/package_check.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
web_page=${DOSTOOLS_WEB_PAGE:-$source_dir/build-web/page}
cmake -S "$source_dir" -B "$1" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DDOSTOOLS_TESTS=OFF -DDOSTOOLS_DPKG_BUILDFLAGS=ON -DDOSTOOLS_WEB_PAGE="$web_page" >/dev/null
cmake --build "$1" -j "$(nproc)" >/dev/null
build=$(cd "$1" && pwd)
(cd "$build" && cpack -G "DEB;TGZ" >/dev/null 2>&1)
deb=$(ls -t "$build"/dostools_*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

status=0
for file in usr/bin/mergeloom usr/bin/text usr/share/man/man1/mergeloom.1.gz \
  usr/share/man/man1/text.1.gz usr/share/bash-completion/completions/mergeloom \
  usr/share/bash-completion/completions/text usr/share/zsh/vendor-completions/_mergeloom \
  usr/share/zsh/vendor-completions/_text usr/share/doc/dostools/README.md \
  usr/share/doc/dostools/LICENSE usr/share/doc/dostools/copyright \
  usr/share/doc/dostools/changelog.gz usr/share/doc/dostools/examples/SAMPLE.HDR \
  usr/share/doc/dostools/examples/SAMPLE.DTA usr/share/doc/dostools/examples/sample.txt; do
  [ -e "$root/$file" ] || { echo "package: $file is missing" >&2; status=1; }
done
if [ -f "$web_page/index.html" ]; then
  for file in index.html dostools.mjs; do
    cmp -s "$web_page/$file" "$root/usr/share/dostools/page/$file" ||
      { echo "package: the page's $file is missing or not the one built" >&2; status=1; }
  done
fi
"$root/usr/bin/mergeloom" --version >/dev/null || { echo "package: mergeloom does not run" >&2; status=1; }
"$root/usr/bin/text" --version >/dev/null || { echo "package: text does not run" >&2; status=1; }
# At run time the programs bind the C library alone: the C++ runtime and the maths library's few
# functions are inside them, which keeps a start near that of a bare process.
if command -v readelf >/dev/null 2>&1; then
  for program in mergeloom text; do
    needed=$(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
      grep -v -e '^libc\.so' -e '^ld-linux' || true)
    [ -z "$needed" ] ||
      { echo "package: $program needs $(echo $needed) at run time besides the C library" >&2; status=1; }
    # Debian's build flags: the stack protector, and the C library's checked copies of the
    # functions that _FORTIFY_SOURCE guards.
    symbols=$(readelf --dyn-syms -W "$root/usr/bin/$program")
    grep -q '__stack_chk_fail' <<<"$symbols" && grep -q -E '__[a-z_]+_chk(@| |$)' <<<"$symbols" ||
      { echo "package: $program is not built with dpkg-buildflags' hardening" >&2; status=1; }
  done
fi
licence=$("$root/usr/bin/mergeloom" --version | sed -n 's/^MIT License: //p')
[ "$licence" = /usr/share/doc/dostools/LICENSE ] && [ -f "$root$licence" ] ||
  { echo "package: --version names the licence at '$licence', which the package lacks" >&2; status=1; }
scratch=$(mktemp -d)
trap 'rm -rf "$root" "$scratch"' EXIT
"$root/usr/bin/mergeloom" --batch --quiet --output-dir "$scratch" \
  "$root/usr/share/doc/dostools/examples/SAMPLE" &&
  cmp -s "$scratch/SAMPLE.WP" "$source_dir/examples/expected/SAMPLE.WP" ||
  { echo "package: mergeloom does not convert the example as expected" >&2; status=1; }
if command -v man >/dev/null 2>&1; then
  for page in mergeloom text; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || { echo "package: man $page warns: $warnings" >&2; status=1; }
  done
fi
if command -v lintian >/dev/null 2>&1; then
  lintian --allow-root --fail-on error,warning "$deb" >&2 || { echo "package: lintian finds errors or warnings" >&2; status=1; }
else
  echo "package: lintian is not installed: Debian's checks of the package skipped" >&2
fi
[ "$status" -ne 0 ] || echo "package: $(basename "$deb") holds what it should, and its programs run"
exit "$status"
