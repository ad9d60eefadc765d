#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing vantorel
# need. Safe to run again: it only installs what is missing.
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

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

