#!/usr/bin/env bash
# Makes the Debian package vantorel_<version>_<arch>.deb: the program, its
# resources and its two pages in /usr/lib/vantorel, /usr/bin/vantorel linked
# to it, the manual page, the copyright and changelog files and the lintian
# overrides (packaging/).
# Usage: scripts/package.sh [--build-dir DIR] [--out DIR]
#   --build-dir  package an existing build (stripped) instead of making a
#                Release build in build-release
#   --out        where the package goes (default: the repository root)
# Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
out="$PWD"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: scripts/package.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  # Debian's hardening flags: fortified functions, read-only relocations
  # bound at start, and the rest dpkg-buildflags gives.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  build=build-release
  scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
fi

# The Debian version is the changelog's; its upstream part must be the
# project's version, and the manual page must name it.
upstream="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
version="$(sed -n '1s/^vantorel (\([^)]*\)).*/\1/p' packaging/changelog.Debian)"
if [ "${version%-*}" != "$upstream" ]; then
  echo "packaging/changelog.Debian is at $version, the project at $upstream" >&2
  exit 1
fi
if ! grep -q "^\.TH VANTOREL 1 .* \"vantorel $upstream\"" docs/vantorel.1; then
  echo "docs/vantorel.1 does not name version $upstream in its .TH line" >&2
  exit 1
fi
arch="$(dpkg --print-architecture)"
maintainer="vantorel developers <developers@vantorel.invalid>"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
lib="$root/usr/lib/vantorel"
doc="$root/usr/share/doc/vantorel"

cmake --install "$build" --prefix "$lib" >/dev/null
# As Debian strips its programs: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$lib/vantorel"
install -d "$root/usr/bin" "$root/usr/share/man/man1" "$doc" "$root/usr/share/lintian/overrides"
# /proc/self/exe resolves the link, so the program still finds its files.
ln -s ../lib/vantorel/vantorel "$root/usr/bin/vantorel"
gzip -9n <docs/vantorel.1 >"$root/usr/share/man/man1/vantorel.1.gz"
cp packaging/copyright "$doc/copyright"
gzip -9n <packaging/changelog.Debian >"$doc/changelog.Debian.gz"
cp packaging/lintian-overrides "$root/usr/share/lintian/overrides/vantorel"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$lib/vantorel"

# dpkg-shlibdeps reads the source package's name from debian/control.
mkdir -p "$stage/debian"
printf 'Source: vantorel\n\nPackage: vantorel\nArchitecture: any\n' >"$stage/debian/control"
depends="$(cd "$stage" && dpkg-shlibdeps -O root/usr/lib/vantorel/vantorel 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
if [ -z "$depends" ]; then
  echo "dpkg-shlibdeps found no dependencies for the program" >&2
  exit 1
fi

mkdir -p "$root/DEBIAN"
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
cat >"$root/DEBIAN/control" <<EOF
Package: vantorel
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: ffmpeg, xdg-utils
Section: graphics
Priority: optional
Description: static website builder for archives of photos, videos and sounds
 vantorel turns a folder of photos, videos, sounds and notes (an archive)
 into a static website. It converts the media with ffmpeg, converts only
 what changed since the last build, and keeps a local preview service
 running so that the pages reload while the archive is edited.
 .
 The program can use the system's ffmpeg or download a static one.
EOF
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/vantorel_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
