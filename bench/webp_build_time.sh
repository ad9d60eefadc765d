#!/usr/bin/env bash
# First-build time of camera photos with and without the WebP copies:
#   bash bench/webp_build_time.sh [--reps N] [--camera-dir DIR]
# Makes the twelve 24 MP photos of bench/camera_archive.sh (kept between
# runs), then builds them from nothing with `vantorel build`, in turn with the
# default theme's templates and with the same templates stripped of the
# srcset placeholders (no copies made). Prints wall and CPU seconds (user +
# system, ffmpeg included) of each build and the ratio of the medians.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
reps=3
camera="$root/build-bench/page-weight/camera"
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift 2 ;;
    --camera-dir) camera="$2"; shift 2 ;;
    *) echo "usage: $0 [--reps N] [--camera-dir DIR]" >&2; exit 2 ;;
  esac
done
binary="${VANTOREL_BINARY:-$root/build/vantorel}"
[ -x "$binary" ] || { echo "no program at $binary (set VANTOREL_BINARY)" >&2; exit 1; }
bash "$here/camera_archive.sh" "$camera" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/works/Archives"
cp "$binary" "$work/prog/vantorel"
cp -r "$root/resources" "$work/prog/resources"
rm -f "$work/prog/resources/ffmpeg/ffmpeg"
printf '{"WorksPath": "%s", "ServicePort": "18199"}\n' "$work/works" >"$work/prog/vantorel.json"
ln -s "$camera" "$work/works/Archives/Camera"
templates="$work/prog/resources/build/asset-default/templates"
cp -r "$templates" "$work/with"
cp -r "$templates" "$work/without"
sed -i -e 's/(@_FILE_SRCSET_@)/(@_FILE_FALLBACK_SRCSET_@)/g' \
  -e 's/(@_PROJECT_IMAGE_SRCSET_@)/(@_PROJECT_IMAGE_FALLBACK_SRCSET_@)/g' "$work/without"/*.tpl

declare -A walls cpus
for rep in $(seq 1 "$reps"); do
  for kind in without with; do
    rm -rf "$work/prog/resources/build/archive" "$work/prog/resources/build/index.html"
    cp "$work/$kind"/*.tpl "$templates/"
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$work/prog/vantorel" build Camera >"$work/out" 2>&1
    read -r wall user sys <"$work/time"
    cpu=$(echo "$user + $sys" | bc)
    echo "$kind copies: wall ${wall} s, cpu ${cpu} s"
    walls[$kind]+="$wall "
    cpus[$kind]+="$cpu "
  done
done
median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for what in walls cpus; do
  declare -n m=$what
  w=$(echo "${m[with]}" | median)
  wo=$(echo "${m[without]}" | median)
  printf '%s median: without %s s, with %s s, ratio %.2f\n' "${what%s}" "$wo" "$w" \
    "$(echo "$w / $wo" | bc -l)"
done
