#!/usr/bin/env bash
# Chooses the WebP quality of the picture copies by measurement:
#   bash bench/webp_quality.sh PICTURE...
# For each picture and each height (the thumbnail's 400 and the 800 copy), the
# reference is the picture scaled as the program scales it and kept lossless,
# so that only the encoding differs; every candidate (the JPEG thumbnail at
# quality scale 2, WebP at several qualities) is compared with it by ffmpeg's
# ssim filter.
# Prints one line per candidate: height, kind, mean bytes, mean SSIM (All)
# and its dB form.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PICTURE..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ssim_of() { # reference candidate -> "All" value
  ffmpeg -hide_banner -nostats -i "$1" -i "$2" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

declare -A bytes ssim count
for h in 400 800; do
  for pic in "$@"; do
    ref="$work/ref.png"
    ffmpeg -v error -y -i "$pic" -vf "scale=-1:'min($h,ih)'" -pix_fmt rgb24 "$ref"
    cand() { # key file
      local b s
      b=$(stat -c %s "$2")
      s=$(ssim_of "$ref" "$2")
      bytes[$1]=$(( ${bytes[$1]:-0} + b ))
      ssim[$1]=$(echo "${ssim[$1]:-0} + $s" | bc -l)
      count[$1]=$(( ${count[$1]:-0} + 1 ))
    }
    ffmpeg -v error -y -i "$pic" -vf "scale=-1:'min($h,ih)'" -qscale 2 "$work/q2.jpg"
    cand "$h jpeg-q2" "$work/q2.jpg"
    for q in 50 60 70 75 80 85 90; do
      ffmpeg -v error -y -i "$pic" -vf "scale=-1:'min($h,ih)'" -c:v libwebp -quality $q \
        -compression_level 4 -pix_fmt yuv420p "$work/w.webp"
      cand "$h webp-q$q" "$work/w.webp"
    done
  done
done
printf '%s\n' "${!bytes[@]}" | sort -k1,1n -k2,2V | while read -r h kind; do
  k="$h $kind"
  n=${count[$k]}
  mean=$(echo "${ssim[$k]} / $n" | bc -l)
  db=$(echo "-10 * l(1 - $mean) / l(10)" | bc -l)
  printf '%s\t%-9s\t%7.1f KB\tSSIM %.4f\t%.2f dB\n' "$h" "$kind" \
    "$(echo "${bytes[$k]} / $n / 1024" | bc -l)" "$mean" "$db"
done
