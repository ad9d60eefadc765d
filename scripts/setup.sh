#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing vantorel
# need. Safe to run again: it only installs what is missing.
# With the argument "tests" it then checks that the Node.js it finds can run
# the browser tests, and stops at once, saying what to do, when it cannot.
set -euo pipefail

packages=(
  g++ cmake make pkg-config git
  libre2-dev nlohmann-json3-dev libcpp-httplib-dev libcurl4-openssl-dev
  zlib1g-dev libexpat1-dev libssl-dev libutf8proc-dev
  libexiv2-dev libheif-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-dev clang-tidy
  ffmpeg xdg-utils libimage-exiftool-perl libheif-examples
  chromium nodejs
  dpkg-dev lintian
  python3 python3-feedparser
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's own nodejs comes without npm; other builds of nodejs bring it along.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' packages (tests/browser/package-lock.json) need Node.js
# 20.19 or later: Debian 13 ships it; Debian 12 ships 18.
if [ "${1:-}" = tests ]; then
  need_major=20 need_minor=19
  version="$(node --version 2>/dev/null || echo v0.0.0)"
  IFS=. read -r major minor _ <<<"${version#v}"
  if [ "$major" -lt "$need_major" ] || { [ "$major" -eq "$need_major" ] && [ "$minor" -lt "$need_minor" ]; }; then
    echo "setup: the browser tests need Node.js $need_major.$need_minor or later; this machine has $version." >&2
    echo "setup: Debian 13 (trixie) ships it as the package nodejs; on Debian 12 install Node.js 20 or 22" >&2
    echo "setup: from another source that provides Debian packages, then run the tests again." >&2
    exit 1
  fi
fi
