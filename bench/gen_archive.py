#!/usr/bin/env python3
"""Generates a synthetic vantorel archive for the benchmarks.

Shapes (files counted without the "archive.json" the program adds):
  S           4 sections x  5 projects                        ~1,000 files
  L          20 sections x 50 projects                       ~50,000 files
  XL        100 sections x 100 projects                     ~500,000 files
  photos      1 section  x  4 projects x 50 camera-size photos  200 images, for the real ffmpeg
  photos1600  1 section  x  2 projects x 50 photos 1600x1200    100 images, for the real ffmpeg
  mixed       1 section  x  2 projects x 30 photos 1600x1200, three videos (90 s, 30 s,
              60 s of 640x360 MPEG-4 + PCM in .mov, so they are converted) and two WAV
              recordings (60 s, 120 s), named as a camera does (IMG_*, VID_*, REC_*)

Every project of S, L and XL holds 22 tiny JPEG images, a caption file beside each
image ("<name>.txt"; every third one has text, the others are empty
placeholders), two documents with empty captions, a "[text].html" page and a
"[tags].txt" list: 50 files. Each section has a "[text].html"; the archive root
has a "[text].html" and a home figure with its caption.

Images are made once with ffmpeg into a cache folder and hard-linked into the
archive, so generating L takes seconds (XL about a minute). Every media file has
a caption file, so the program's placeholder captions leave the archive as it is.

BENCH_XL_SIZE=SECTIONSxPROJECTS (e.g. "2x3", about 300 files) makes XL that
small, to try the XL scenarios of bench.py quickly; bench.py reads it too.

Usage: gen_archive.py SHAPE ARCHIVE_DIR CACHE_DIR
"""

import os
import shutil
import subprocess
import sys

WORDS = ["Alpha", "Harbour", "Winter", "Market", "Garden", "Bridge", "Summit",
         "Forest", "River", "Island", "Desert", "Canyon", "Valley", "Coast"]

SHAPES = {
    # sections, projects per section, images per project, picture kind
    "S": (4, 5, 22, "tiny"),
    "L": (20, 50, 22, "tiny"),
    "XL": (100, 100, 22, "tiny"),
    "photos": (1, 4, 50, "camera"),
    "photos1600": (1, 2, 50, "1600"),
    "mixed": (1, 2, 30, "1600"),
}

# Seconds of the videos and sound recordings of each project, by shape.
VIDEOS = {"mixed": [[90, 30], [60]]}
RECORDINGS = {"mixed": [[60], [120]]}

if os.environ.get("BENCH_XL_SIZE"):
    _sections, _projects = (int(n) for n in os.environ["BENCH_XL_SIZE"].split("x"))
    SHAPES["XL"] = (_sections, _projects, *SHAPES["XL"][2:])

TINY_COLORS = ["red", "green", "blue", "orange"]
PHOTO_COUNT = 8


def section_folder(s, sections=0):
    """Folder of section `s` of `sections`: numbered with as many digits as the
    count needs (two at least), so that the folders sort in their order."""
    return f"{s + 1:0{max(2, len(str(sections)))}d} Section {WORDS[s % 14]}"


def project_folder(p):
    return f"{p + 1:03d} Project {WORDS[p % 14]} {WORDS[(p // 14) % 14]}"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args],
                   check=True, stdin=subprocess.DEVNULL)


def make_grainy_photo(path, i):
    """Writes picture `i` of a series of distinct 1600x1200 JPEGs of about
    0.5 MB: a test pattern with grain, which costs a codec what a photo does."""
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=1600x1200:rate=1:duration={i + 1},"
           "noise=alls=12:allf=u", "-vf", f"select=eq(n\\,{i})",
           "-frames:v", "1", "-q:v", "2", path)


def make_images(cache, kind):
    """Returns the list of source pictures to link from, made on first use."""
    os.makedirs(cache, exist_ok=True)
    out = []
    if kind == "1600":
        # Not above the 1200-pixel gallery height: copied, and a thumbnail made.
        for i in range(PHOTO_COUNT):
            path = os.path.join(cache, f"photo1600-{i}.jpg")
            if not os.path.exists(path):
                make_grainy_photo(path, i)
            out.append(path)
    elif kind == "camera":
        # Camera-sized test pictures, taller than the 1200-pixel gallery
        # height, so the program resizes them and makes a thumbnail.
        for i in range(PHOTO_COUNT):
            path = os.path.join(cache, f"photo{i}.jpg")
            if not os.path.exists(path):
                ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=2048x1536:rate=1:duration={i + 1}",
                       "-vf", f"select=eq(n\\,{i})", "-frames:v", "1", "-q:v", "3", path)
            out.append(path)
    else:
        for color in TINY_COLORS:
            path = os.path.join(cache, f"tiny-{color}.jpg")
            if not os.path.exists(path):
                ffmpeg("-f", "lavfi", "-i", f"color=c={color}:size=64x48", "-frames:v", "1", path)
            out.append(path)
    return out


def make_video(cache, seconds):
    path = os.path.join(cache, f"video-{seconds}s.mov")
    if not os.path.exists(path):
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=640x360:rate=25:duration={seconds}",
               "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}:sample_rate=48000",
               "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "-ac", "2", path)
    return path


def make_recording(cache, seconds):
    path = os.path.join(cache, f"recording-{seconds}s.wav")
    if not os.path.exists(path):
        ffmpeg("-f", "lavfi", "-i", f"sine=frequency=330:duration={seconds}:sample_rate=48000",
               "-ac", "2", "-c:a", "pcm_s16le", path)
    return path


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generate(shape, archive, cache):
    sections, projects, images, kind = SHAPES[shape]
    photos = kind != "tiny"
    pictures = make_images(cache, kind)
    if os.path.exists(archive):
        shutil.rmtree(archive)
    os.makedirs(archive)
    count = 0

    write(os.path.join(archive, "[text].html"),
          "<p>The home page of a generated archive for the benchmarks.</p>\n")
    count += 1
    if not photos:
        os.link(pictures[0], os.path.join(archive, "homefigure.jpg"))
        write(os.path.join(archive, "homefigure.jpg.txt"), "Home\nThe generated archive.\n")
        count += 2

    n = 0
    for s in range(sections):
        sdir = os.path.join(archive, section_folder(s, sections))
        os.makedirs(sdir)
        write(os.path.join(sdir, "[text].html"),
              f"<p>Section {s + 1}: an introduction of a few lines.</p>\n")
        count += 1
        for p in range(projects):
            pdir = os.path.join(sdir, project_folder(p))
            os.makedirs(pdir)
            title = project_folder(p)[4:]
            write(os.path.join(pdir, "[text].html"),
                  f"<h2>{title}</h2>\n<p>" + "Notes about the project and the places it shows. " * 6
                  + "</p>\n")
            write(os.path.join(pdir, "[tags].txt"), f"#travel #{WORDS[p % 14].lower()} #archive\n")
            count += 2
            for i in range(images):
                name = f"IMG_{i + 1:04d}.jpg"
                os.link(pictures[n % len(pictures)], os.path.join(pdir, name))
                n += 1
                caption = ""
                if i % 3 == 0 and not photos:
                    caption = (f"Image {i + 1} of {title}\n"
                               "Taken on a bright day near the old harbour.\n"
                               "Second line of notes for this picture.\n")
                write(os.path.join(pdir, name + ".txt"), caption)
                count += 2
            extras = [(f"VID_{i + 1:04d}.mov", make_video(cache, seconds))
                      for i, seconds in enumerate(VIDEOS.get(shape, [[]] * projects)[p])]
            extras += [(f"REC_{i + 1:04d}.wav", make_recording(cache, seconds))
                       for i, seconds in enumerate(RECORDINGS.get(shape, [[]] * projects)[p])]
            for name, source in extras:
                os.link(source, os.path.join(pdir, name))
                write(os.path.join(pdir, name + ".txt"), "")
                count += 2
            if not photos:
                write(os.path.join(pdir, "Report.pdf"), "%PDF-1.4\n% a generated report\n")
                write(os.path.join(pdir, "Budget.csv"), "item,amount\nrent,100\nfood,50\n")
                write(os.path.join(pdir, "Report.pdf.txt"), "")
                write(os.path.join(pdir, "Budget.csv.txt"), "")
                count += 4
    return count


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES:
        sys.exit(__doc__)
    count = generate(sys.argv[1], sys.argv[2], sys.argv[3])
    print(f"{sys.argv[1]}: {count} files in {sys.argv[2]}")


if __name__ == "__main__":
    main()
