#!/usr/bin/env bash
# Chooses the WebP quality of the copies a lightbox shows, by measurement:
#   bash bench/lightbox_quality.sh PICTURE...
# Each picture is made into its gallery JPEG as the program makes it (at most
# 1200 pixels high, quality scale 2). For each copy height above the
# thumbnail's (600, 720 and the gallery's own), the reference is the gallery
# JPEG scaled to that height and kept lossless; each WebP candidate is made
# from the gallery JPEG as the program makes its copies (effort 1) and
# compared on brightness (the Y plane) by ffmpeg's ssim filter.
# Prints one line per height and candidate: mean bytes against the gallery
# JPEG's, mean SSIM (Y) and the lowest SSIM of any picture.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PICTURE..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ssim_y() { # reference candidate -> "Y" value
  ffmpeg -hide_banner -nostats -i "$1" -i "$2" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.* Y:\([0-9.]*\).*/\1/p' | tail -1
}

declare -A bytes ssim low count
for pic in "$@"; do
  gallery="$work/gallery.jpg"
  ffmpeg -v error -y -i "$pic" -vf "scale=-2:'min(1200,ih)'" -qscale 2 "$gallery"
  gh=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$gallery")
  gbytes=$(stat -c %s "$gallery")
  for h in 600 720 "$gh"; do
    [ "$h" -le "$gh" ] || continue
    label=$h; [ "$h" = "$gh" ] && label=gallery
    ref="$work/ref.png"
    ffmpeg -v error -y -i "$gallery" -vf "scale=-2:$h" -pix_fmt yuv420p "$ref"
    for q in 50 75 80 85 90 95; do
      ffmpeg -v error -y -i "$gallery" -vf "scale=-2:$h" -c:v libwebp -quality $q \
        -compression_level 1 -pix_fmt yuv420p "$work/w.webp"
      k="$label q$q"
      s=$(ssim_y "$ref" "$work/w.webp")
      b=$(stat -c %s "$work/w.webp")
      bytes[$k]=$(echo "${bytes[$k]:-0} + $b / $gbytes" | bc -l)
      ssim[$k]=$(echo "${ssim[$k]:-0} + $s" | bc -l)
      if [ -z "${low[$k]:-}" ] || [ "$(echo "$s < ${low[$k]}" | bc -l)" = 1 ]; then low[$k]=$s; fi
      count[$k]=$(( ${count[$k]:-0} + 1 ))
    done
  done
done
printf '%s\n' "${!count[@]}" | sort -k1,1V -k2,2V | while read -r h q; do
  k="$h $q"
  n=${count[$k]}
  printf '%s\t%s\t%5.1f %% of the gallery JPEG\tSSIM Y %.4f\tlowest %.4f\n' "$h" "$q" \
    "$(echo "100 * ${bytes[$k]} / $n" | bc -l)" "$(echo "${ssim[$k]} / $n" | bc -l)" "${low[$k]}"
done
