#!/usr/bin/env bash
# Tests the Debian package as a user meets it: builds it from a build folder,
# runs lintian on it, unpacks it into a throwaway root, runs the installed
# program there as an ordinary user with a fresh home folder (the install
# folder read-only to it) to build the tutorial archive through the console
# and with "vantorel build", finds the site in the user's data folder, and
# checks that installing and removing the package with dpkg in a private root
# leaves nothing behind.
# Usage: tests/package/install_test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"

work="$(mktemp -d /tmp/vantorel-package-XXXXXX)"
cleanup() {
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 0755 "$work"
fail() {
  echo "package test: $*" >&2
  exit 1
}

echo "== package"
deb="$(scripts/package.sh --build-dir "$build" --out "$work/out" | tail -n 1)"
[ -f "$deb" ] || fail "no package made"
case "$(basename "$deb")" in
  vantorel_*_"$(dpkg --print-architecture)".deb) ;;
  *) fail "unexpected package name $(basename "$deb")" ;;
esac
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "Depends lacks the shared libraries"
[ "$(dpkg-deb --field "$deb" Recommends)" = "ffmpeg, xdg-utils" ] || fail "wrong Recommends"

echo "== lintian"
# Errors and warnings fail; the overrides in packaging/lintian-overrides say
# why each remaining one is accepted.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb"

echo "== the installed program, run by an ordinary user"
root="$work/root"
dpkg -x "$deb" "$root"
[ -L "$root/usr/bin/vantorel" ] || fail "/usr/bin/vantorel is not a link"
[ -x "$root/usr/lib/vantorel/vantorel" ] || fail "no program in /usr/lib/vantorel"
zcat "$root/usr/share/man/man1/vantorel.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "no manual page"
chmod -R a-w "$root"

home="$work/home"
bin="$work/bin"
mkdir -p "$home" "$bin"
# The program opens the site in the browser: no browser is wanted here.
printf '#!/bin/sh\nexit 0\n' >"$bin/xdg-open"
chmod 0755 "$bin/xdg-open"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # Root may write anywhere; the program runs as "nobody" instead.
  chown -R nobody:"$(id -gn nobody)" "$home"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
# The ffmpeg menu comes first (no ffmpeg in the resources: "s", the
# system's), then the name of the first archive, made from the tutorial.
out="$work/console.txt"
status=0
printf 's\nTour\n' | timeout 180 "${as_user[@]}" env -i HOME="$home" PATH="$bin:/usr/bin:/bin" \
  LANG=C.UTF-8 "$root/usr/bin/vantorel" >"$out" 2>&1 || status=$?
[ "$status" -ne 124 ] || fail "the program did not end within 180 seconds: $(cat "$out")"
grep -q "^ Build 'Tour'$" "$out" || fail "no build of the tutorial archive: $(cat "$out")"
if grep -q "Error" "$out"; then fail "the console reported an error: $(cat "$out")"; fi
data="$home/.local/share/vantorel"
[ -f "$data/resources/build/archive/index.html" ] || fail "no site in $data/resources/build/archive"
[ -f "$data/vantorel.json" ] || fail "no vantorel.json in the data folder"
[ -f "$data/installed.json" ] || fail "no installed.json in the data folder"
[ -f "$home/vantorelWorks/Archives/Tour/archive.json" ] || fail "no Tour archive"
[ ! -e "$root/usr/lib/vantorel/vantorel.json" ] || fail "the program wrote beside itself"
# A scripted build of the same archive works from the same data folder.
status=0
timeout 120 "${as_user[@]}" env -i HOME="$home" PATH="$bin:/usr/bin:/bin" LANG=C.UTF-8 \
  "$root/usr/bin/vantorel" build Tour </dev/null >"$out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "vantorel build Tour ended with status $status: $(cat "$out")"
grep -q "^ Build 'Tour'$" "$out" || fail "vantorel build Tour did not build: $(cat "$out")"
# Its last line is the home page to open, in the data folder.
[ "$(tail -n 1 "$out")" = "$data/resources/build/index.html" ] ||
  fail "vantorel build Tour did not end with the home page's path: $(tail -n 1 "$out")"
echo "site built in $data/resources/build/archive"

echo "== dpkg -i and dpkg -r in a private root"
inst="$work/instroot"
admin="$inst/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
# The private root holds no other package, so the dependencies cannot be met
# there; nothing runs from it, so they are not needed.
dpkg_root=(dpkg --root="$inst" --log=/dev/null --force-depends --force-script-chrootless
  --force-not-root)
# Its complaints about the missing dependencies are shown only when it fails.
"${dpkg_root[@]}" -i "$deb" >"$work/dpkg.txt" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.txt")"
[ -x "$inst/usr/lib/vantorel/vantorel" ] || fail "dpkg -i did not install the program"
[ "$(readlink "$inst/usr/bin/vantorel")" = "../lib/vantorel/vantorel" ] || fail "no /usr/bin link"
"${dpkg_root[@]}" -r vantorel >"$work/dpkg.txt" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg.txt")"
left="$(cd "$inst" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)"
[ -z "$left" ] || fail "dpkg -r left files behind: $left"
for dir in usr/lib/vantorel usr/share/doc/vantorel; do
  [ ! -e "$inst/$dir" ] || fail "dpkg -r left $dir behind"
done
echo "package test passed"
