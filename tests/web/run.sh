#!/usr/bin/env bash
# The browser edition's tests, for CI: installs emscripten, Chromium, Node and the locked npm
# packages when they are missing, builds the page (cmake --preset web), and runs the comparisons
# of dostools.mjs and of the page with the native programs in NATIVE_BIN.
#   bash tests/web/run.sh NATIVE_BIN [WEB_BUILD_DIR]
# When something cannot be installed, it says so and skips (status 0).
set -euo pipefail
cd "$(dirname "$0")/../.."
native_bin=$(realpath "${1:?the directory of the native mergeloom and text}")
web_build=$(realpath -m "${2:-build-web}")

skip() {
  echo "web: $1: the browser edition's tests skipped"
  exit 0
}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo -n)
need=()
command -v emcc >/dev/null 2>&1 || need+=(emscripten)
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || need+=(chromium)
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
if [ "${#need[@]}" -ne 0 ]; then
  echo "web: installing ${need[*]}"
  { "${sudo_cmd[@]}" apt-get update -y && DEBIAN_FRONTEND=noninteractive \
      "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"; } </dev/null >/dev/null 2>&1 ||
    skip "${need[*]} could not be installed"
fi
# The test drives the browser with playwright-core, pointed at the system's Chromium.
(cd web && npm ci --no-audit --no-fund >/dev/null) || skip "the npm packages could not be installed"

export NODE_PATH=/usr/share/nodejs  # Debian's emscripten runs on Debian's node modules
cmake --preset web -B "$web_build" >/dev/null
cmake --build "$web_build" -j "$(nproc 2>/dev/null || echo 2)"

export DOSTOOLS_BIN="$native_bin" DOSTOOLS_PAGE="$web_build/page"
node --test tests/web/dostools_mjs_test.mjs tests/web/page_test.mjs
