#!/usr/bin/env bash
# Makes a small archive of camera-like photos for the page-weight benchmark:
#   bash bench/camera_archive.sh ARCHIVE_DIR
# Twelve 24-megapixel JPEGs (6000x4000, two of them 4000x6000) full of grain,
# so that they and their reduced copies weigh what a camera's files weigh
# (about 11 MB; about 1 MB at 1800x1200), named and tagged as a camera names
# and tags them (exiftool). The first one lies at the archive root and becomes
# the home figure; the others fill two projects of one section. Photos made
# before are kept, so a second run only builds the archive.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 ARCHIVE_DIR" >&2
  exit 2
fi
out="$1"
for tool in ffmpeg exiftool; do
  command -v "$tool" >/dev/null || { echo "camera_archive: $tool is missing" >&2; exit 1; }
done

coast="$out/01 # Travel/01 # Coast"
harbour="$out/01 # Travel/02 # Harbour"
mkdir -p "$coast" "$harbour"

types=(linear radial circular spiral)
for i in $(seq 1 12); do
  name=$(printf 'IMG_%04d.JPG' "$((4100 + i))")
  if [ "$i" -eq 1 ]; then dir="$out"; elif [ "$i" -le 8 ]; then dir="$coast"; else dir="$harbour"; fi
  file="$dir/$name"
  [ -s "$file" ] && continue

  w=6000 h=4000
  if [ "$i" -eq 6 ] || [ "$i" -eq 11 ]; then w=4000 h=6000; fi
  # Soft colour fields under grain at every scale: grain added at 1/16 of
  # the size and enlarged, again at 1/8, 1/4, 1/2 and full size. A photo has
  # detail at every scale, so its reduced copies (gallery pictures,
  # thumbnails) stay heavy too; grain at full size alone would melt away.
  chain=""
  for div in 8 4 2 1; do
    chain="$chain,scale=$((w / div))x$((h / div)):flags=bicubic,noise=alls=$((16 + 6 * div)):allf=u"
  done
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=$((w / 16))x$((h / 16)):seed=$i:n=6:type=${types[$((i % 4))]}" \
    -vf "noise=alls=60:allf=u$chain,format=yuvj420p" -frames:v 1 -q:v 2 "$file.tmp.jpg"

  minute=$(printf '%02d' "$((i * 3))")
  exiftool -q -overwrite_original \
    -Make=Canon -Model="Canon EOS R6" -LensModel="RF24-105mm F4 L IS USM" \
    -DateTimeOriginal="2024:06:14 09:$minute:00" -CreateDate="2024:06:14 09:$minute:00" \
    -ExposureTime=1/250 -FNumber=8 -ISO=100 -FocalLength=35 -Orientation#=1 \
    -GPSLatitude=43.2965 -GPSLatitudeRef=N -GPSLongitude=5.3698 -GPSLongitudeRef=E \
    "$file.tmp.jpg"
  mv "$file.tmp.jpg" "$file"
done
echo "camera_archive: 12 photos in $out"
