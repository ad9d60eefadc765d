#!/usr/bin/env python3
"""Generates a synthetic vantorel archive for the benchmarks.

Shapes (files counted without the "archive.json" the program adds):
  S       4 sections x  5 projects                          ~1,000 files
  L      20 sections x 50 projects                         ~50,000 files
  photos  1 section  x  4 projects x 50 real-size photos   200 images, for the real ffmpeg

Every project of S and L holds 22 tiny JPEG images, a caption file beside each
image ("<name>.txt"; every third one has text, the others are empty
placeholders), two documents with empty captions, a "[text].html" page and a
"[tags].txt" list: 50 files. Each section has a "[text].html"; the archive root
has a "[text].html" and a home figure with its caption.

Images are made once with ffmpeg into a cache folder and hard-linked into the
archive, so generating L takes seconds. Every media file has a caption file, so
the program's placeholder captions leave the archive as it is.

Usage: gen_archive.py SHAPE ARCHIVE_DIR CACHE_DIR
"""

import os
import shutil
import subprocess
import sys

WORDS = ["Alpha", "Harbour", "Winter", "Market", "Garden", "Bridge", "Summit",
         "Forest", "River", "Island", "Desert", "Canyon", "Valley", "Coast"]

SHAPES = {
    # sections, projects per section, images per project, real photos
    "S": (4, 5, 22, False),
    "L": (20, 50, 22, False),
    "photos": (1, 4, 50, True),
}

TINY_COLORS = ["red", "green", "blue", "orange"]
PHOTO_COUNT = 8


def section_folder(s):
    return f"{s + 1:02d} Section {WORDS[s % 14]}"


def project_folder(p):
    return f"{p + 1:03d} Project {WORDS[p % 14]} {WORDS[(p // 14) % 14]}"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args],
                   check=True, stdin=subprocess.DEVNULL)


def make_images(cache, photos):
    """Returns the list of source pictures to link from, made on first use."""
    os.makedirs(cache, exist_ok=True)
    out = []
    if photos:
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


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generate(shape, archive, cache):
    sections, projects, images, photos = SHAPES[shape]
    pictures = make_images(cache, photos)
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
        sdir = os.path.join(archive, section_folder(s))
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
