#!/usr/bin/env python3
"""How should vantorel schedule its ffmpeg runs on a pool of workers?

Runs the program's own ffmpeg command lines (the per-file chains of the media
pipeline) on synthetic media under several shell schedules and prints a table
of wall-time medians and CPU times:

  a  4 short 1280x720 videos (testsrc2 + sine, MPEG-4 in .mov, so they are
     converted): one at a time, 2 at a time and N at a time, all with
     ffmpeg's own threading, and N at a time with "-threads 1" on the encoder.
  b  100 pictures of 1600x1200 (JPEG): one at a time vs `xargs -P N`.
  c  a mixed project (pictures + two videos + two audio recordings):
     sequential vs pools of N workers fed in archive order or longest first,
     vs videos started in the background beside `xargs -P N` for the rest.
  s  (only when asked for: --only s) each step of one video of a, alone.

N is the number of usable cores (sched_getaffinity). Every job runs the chain
the pipeline runs for one file:
  picture  copy to the gallery (not taller than 1200 pixels) + thumbnail
           scale=-1:'min(400,ih)' -qscale 2
  video    libx264 -crf 19 -preset slow, AAC 192k stereo; the duration probe
           (decode to null with -stats); the poster frame at the seek time the
           probe gives
  audio    libmp3lame 44.1 kHz stereo 192k; the showwavespic waveform PNG

Rounds are interleaved (every schedule once per round) so that other work on
the machine spreads over all of them; the CPU that other processes used while
a part ran is reported beside it.

Usage: parallel_encodes.py [--reps 3] [--only a,b,c] [--work DIR] [--out FILE]
                           [--quiet-wait SECONDS] [--nice N]
Takes about 10 minutes on 2 idle cores. On a machine shared with other work,
--nice -15 (as root) keeps most of the cores for the runs (see own_sched_group);
the share the other processes still took is reported per run.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of __pycache__
import gen_archive  # noqa: E402

FF = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]

# The per-file chains, with the program's argument lists. X264_EXTRA holds
# extra encoder options (the "-threads 1" variant).
JOB_SH = r"""#!/bin/bash
# job.sh OUTDIR SOURCE: what the media pipeline runs for one file.
set -euo pipefail
out=$1; src=$2
base=$(basename "$src"); name=${base%.*}
case "$src" in
  *.jpg)
    cp "$src" "$out/gallery-$base"
    ffmpeg -y -hide_banner -loglevel 0 -nostats -i "$src" -vf "scale=-1:'min(400,ih)'" \
      -qscale 2 "$out/thumb-$base" </dev/null
    ;;
  *.mov)
    mp4=$out/$name.mp4
    # shellcheck disable=SC2086
    ffmpeg -y -hide_banner -loglevel 0 -nostats -i "$src" ${X264_EXTRA:-} -c:v libx264 \
      -pix_fmt yuv420p -crf 19 -preset slow -c:a aac -b:a 192k -ac 2 "$mp4" </dev/null
    probe=$(ffmpeg -hide_banner -loglevel 0 -stats -i "$mp4" -f null - </dev/null 2>&1)
    t=$(printf '%s' "$probe" | tr '\r' '\n' | grep -o 'time=[0-9:]*' | tail -n 1)
    t=${t#time=}
    m=${t:3:2}; s=${t:6:2}
    if [ "$t" = "00:00:00" ]; then seek=00:00:00.01
    elif [ "${m:0:1}" != 0 ]; then seek=00:05:00
    elif [ "${m:1:1}" != 0 ]; then seek=00:00:30
    elif [ "${s:0:1}" != 0 ]; then seek=00:00:05
    else seek=00:00:00.05
    fi
    ffmpeg -y -hide_banner -loglevel 0 -nostats -ss "$seek" -i "$mp4" -frames:v 1 \
      "$out/$name.jpg" </dev/null
    ;;
  *.wav)
    mp3=$out/$name.mp3
    ffmpeg -y -hide_banner -loglevel 0 -nostats -i "$src" -ar 44100 -ac 2 \
      -acodec libmp3lame -ab 192k "$mp3" </dev/null
    ffmpeg -y -hide_banner -nostats -loglevel 0 -i "$mp3" -filter_complex \
      "aformat=channel_layouts=mono,showwavespic=s=1000x300:colors=#333333" \
      -frames:v 1 "$out/$name.png" </dev/null
    ;;
esac
"""


def log(text):
    print(text, flush=True)


def ffmpeg(*args):
    subprocess.run([*FF, *args], check=True, stdin=subprocess.DEVNULL)


def make_video(path, size, seconds, freq):
    if not os.path.exists(path):
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={seconds}",
               "-f", "lavfi", "-i", f"sine=frequency={freq}:duration={seconds}:sample_rate=48000",
               "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "-ac", "2", path)


def make_audio(path, seconds, freq):
    if not os.path.exists(path):
        ffmpeg("-f", "lavfi", "-i", f"sine=frequency={freq}:duration={seconds}:sample_rate=48000",
               "-ac", "2", "-c:a", "pcm_s16le", path)


def make_pictures(folder, prefix, count):
    """`count` camera-like 1600x1200 JPEGs (test pattern + grain, about 0.5 MB),
    ten distinct pictures copied under distinct names."""
    os.makedirs(folder, exist_ok=True)
    distinct = []
    for i in range(10):
        path = os.path.join(folder, f"_distinct{i}.jpg")
        if not os.path.exists(path):
            gen_archive.make_grainy_photo(path, i)
        distinct.append(path)
    out = []
    for i in range(count):
        path = os.path.join(folder, f"{prefix}_{i:04d}.jpg")
        if not os.path.exists(path):
            shutil.copyfile(distinct[i % 10], path)
        out.append(path)
    return out


def busy_seconds():
    """CPU seconds the whole machine has been busy (all cores)."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return (sum(fields[:8]) - idle) / os.sysconf("SC_CLK_TCK")


def wait_for_quiet(limit, window=5.0, threshold=0.10):
    """Waits (at most `limit` seconds) until other processes use less than
    `threshold` of the machine over `window` seconds."""
    if limit <= 0:
        return
    deadline = time.perf_counter() + limit
    while True:
        b = busy_seconds()
        time.sleep(window)
        share = (busy_seconds() - b) / (window * os.cpu_count())
        if share < threshold or time.perf_counter() >= deadline:
            if share >= threshold:
                log(f"  machine still {share:.0%} busy; going on")
            return
        log(f"  machine {share:.0%} busy; waiting")


def own_sched_group(nice):
    """Moves this script into a new session, so that the kernel's automatic
    scheduling groups (one per session) give it a group of its own, and sets
    that group's nice value. The plain nice value would only weigh the runs
    against the other processes of the same session."""
    try:
        os.setsid()
    except PermissionError:  # already a process group leader: continue in a child
        pid = os.fork()
        if pid:
            _, status = os.waitpid(pid, 0)
            sys.exit(os.waitstatus_to_exitcode(status))
        os.setsid()
    with open("/proc/self/autogroup", "w") as f:
        f.write(str(nice))


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


class Bench:
    """Runs named schedules in interleaved rounds; keeps wall and CPU times."""

    def __init__(self, name, out_dir):
        self.name = name
        self.out_dir = out_dir
        self.rows = []  # (label, shell command, note)
        self.walls = {}
        self.cpus = {}
        self.other = 0.0
        self.others = {}  # label -> share of the machine other processes used, per run
        self.elapsed = 0.0

    def add(self, label, cmd, note=""):
        self.rows.append((label, cmd, note))
        self.walls[label] = []
        self.cpus[label] = []
        self.others[label] = []

    def run(self, reps, env, quiet_wait):
        b0, c0, t0 = busy_seconds(), children_cpu(), time.perf_counter()
        for r in range(reps):
            wait_for_quiet(quiet_wait)
            for label, cmd, _ in self.rows:
                shutil.rmtree(self.out_dir, ignore_errors=True)
                os.makedirs(self.out_dir)
                b1 = busy_seconds()
                c1 = children_cpu()
                t1 = time.perf_counter()
                subprocess.run(["bash", "-c", cmd], check=True, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
                wall = time.perf_counter() - t1
                cpu = children_cpu() - c1
                other = max(0.0, busy_seconds() - b1 - cpu) / (wall * os.cpu_count())
                self.walls[label].append(wall)
                self.cpus[label].append(cpu)
                self.others[label].append(other)
                log(f"  [{self.name} round {r + 1}] {label}: {wall:.2f} s "
                    f"(CPU {cpu:.1f} s, others {other:.0%})")
        self.elapsed = time.perf_counter() - t0
        ours = children_cpu() - c0
        # CPU other processes used meanwhile, as a share of all cores.
        self.other = max(0.0, busy_seconds() - b0 - ours) / (self.elapsed * os.cpu_count())
        shutil.rmtree(self.out_dir, ignore_errors=True)

    def table(self, cores, speedup=True):
        base = statistics.median(self.walls[self.rows[0][0]])
        lines = []
        for label, _, note in self.rows:
            w = statistics.median(self.walls[label])
            c = statistics.median(self.cpus[label])
            runs = " / ".join(f"{x:.1f}" if x >= 10 else f"{x:.2f}" for x in self.walls[label])
            note = (note + "; " if note else "") + "others " + " / ".join(
                f"{x:.0%}" for x in self.others[label])
            ratio = f"{base / w:.2f}x" if speedup else "-"
            lines.append(f"| {label} | {w:.2f} s | {ratio} | {c:.2f} s | "
                         f"{c / (w * cores):.0%} | {runs} | {note} |")
        return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--only", default="a,b,c")
    ap.add_argument("--work", default="/tmp/vantorel-parallel-encodes")
    ap.add_argument("--out", help="markdown file for the tables (also printed)")
    ap.add_argument("--quiet-wait", type=float, default=0,
                    help="before each round, wait up to this many seconds for the other "
                         "processes to leave the machine idle (below 10%% busy)")
    ap.add_argument("--nice", type=int, default=0,
                    help="run in a session of its own whose scheduling group gets this nice "
                         "value (negative needs root); on a machine shared with other sessions "
                         "it keeps the runs on the cores")
    args = ap.parse_args()
    if args.nice:
        own_sched_group(args.nice)
    only = set(args.only.split(","))

    n = len(os.sched_getaffinity(0))
    work = os.path.abspath(args.work)
    src = os.path.join(work, "src")
    out = os.path.join(work, "out")
    os.makedirs(src, exist_ok=True)
    job = os.path.join(work, "job.sh")
    with open(job, "w") as f:
        f.write(JOB_SH)
    env = dict(os.environ)
    env.pop("X264_EXTRA", None)
    started = time.perf_counter()
    load_start = os.getloadavg()[0]

    log("Making the sources ...")
    t = time.perf_counter()
    videos_a = []
    for i in range(4):
        path = os.path.join(src, f"a_video{i}_1280x720_8s.mov")
        make_video(path, "1280x720", 8, 300 + 110 * i)
        videos_a.append(path)
    pictures_b = make_pictures(os.path.join(src, "b"), "IMG", 100)
    pictures_c = make_pictures(os.path.join(src, "c"), "IMG", 30)
    audio_c = []
    for i in range(2):
        path = os.path.join(src, "c", f"REC_{i:04d}_60s.wav")
        make_audio(path, 60, 500 + 200 * i)
        audio_c.append(path)
    videos_c = []
    for i in range(2):
        path = os.path.join(src, "c", f"VID_{i:04d}_640x360_20s.mov")
        make_video(path, "640x360", 20, 700 + 100 * i)
        videos_c.append(path)
    log(f"  {time.perf_counter() - t:.1f} s")

    # ffmpeg start-up alone: a floor for every run of the pool.
    t = time.perf_counter()
    c = children_cpu()
    for _ in range(20):
        subprocess.run(["ffmpeg", "-hide_banner", "-version"], check=True,
                       stdout=subprocess.DEVNULL)
    startup_ms = (time.perf_counter() - t) / 20 * 1000
    startup_cpu_ms = (children_cpu() - c) / 20 * 1000

    def lst(paths):
        return " ".join(f"'{p}'" for p in paths)

    def seq(paths):
        return f"for f in {lst(paths)}; do bash '{job}' '{out}' \"$f\"; done"

    def pool(paths, p, extra=""):
        return (f"printf '%s\\n' {lst(paths)} | {extra}xargs -d '\\n' -n 1 -P {p} "
                f"bash '{job}' '{out}'")

    parts = []
    if "s" in only:
        # The steps of one video's chain, each alone: where the time goes.
        v = videos_a[0]
        mp4 = os.path.join(src, "steps.mp4")
        if not os.path.exists(mp4):
            subprocess.run(["bash", "-c", f"mkdir -p '{out}' && bash '{job}' '{out}' '{v}' && "
                            f"mv '{out}/{os.path.basename(v)[:-4]}.mp4' '{mp4}'"], check=True)
        quiet = "ffmpeg -y -hide_banner -loglevel 0 -nostats"
        x264 = ("-c:v libx264 -pix_fmt yuv420p -crf 19 -preset slow -c:a aac -b:a 192k -ac 2")
        s = Bench("s", out)
        s.add("ffmpeg start-up alone", "ffmpeg -hide_banner -version", "`ffmpeg -version`")
        s.add("decode the source only", f"{quiet} -i '{v}' -f null -")
        s.add("AAC audio only", f"{quiet} -i '{v}' -vn -c:a aac -b:a 192k -ac 2 '{out}/a.m4a'")
        s.add("H.264 conversion, ffmpeg's threads", f"{quiet} -i '{v}' {x264} '{out}/v.mp4'")
        s.add("H.264 conversion, -threads 1", f"{quiet} -i '{v}' -threads 1 {x264} '{out}/v.mp4'")
        s.add("duration probe", f"ffmpeg -hide_banner -loglevel 0 -stats -i '{mp4}' -f null - 2>&1")
        s.add("poster frame", f"{quiet} -ss 00:00:00.05 -i '{mp4}' -frames:v 1 '{out}/p.jpg'")
        parts.append((s, "(steps) one video of (a), each step alone",
                      "the H.264 conversion, duration probe and poster frame are the chain of "
                      "(a); decoding and AAC run inside the conversion too"))
    if "a" in only:
        a = Bench("a", out)
        a.add("1 at a time, ffmpeg's threads", seq(videos_a), "x264 threads=auto (1.5 x cores)")
        for p in sorted({2, n}):
            label = f"{p} at a time, ffmpeg's threads" + (" (= N)" if p == n else "")
            a.add(label, pool(videos_a, p))
        a.add(f"{n} at a time (= N), -threads 1", pool(videos_a, n, "X264_EXTRA='-threads 1' "),
              "\"-threads 1\" as an encoder option")
        parts.append((a, "(a) 4 videos, 8 s each, 1280x720 25 fps, MPEG-4 + PCM .mov sources",
                      "per video: H.264 conversion, duration probe, poster frame (3 ffmpeg runs)"))
    if "b" in only:
        b = Bench("b", out)
        b.add("1 at a time", seq(pictures_b))
        b.add(f"xargs -P {n} (= N)", pool(pictures_b, n))
        parts.append((b, "(b) 100 pictures 1600x1200 JPEG (about 0.5 MB each)",
                      "per picture: copy to the gallery (not above 1200 pixels high) + thumbnail "
                      "400 pixels high (1 ffmpeg run)"))
    if "c" in only:
        c = Bench("c", out)
        archive_order = pictures_c + audio_c + videos_c  # IMG_ < REC_ < VID_
        longest_first = videos_c + audio_c + pictures_c
        others = pictures_c + audio_c
        c.add("sequential, archive order", seq(archive_order))
        c.add(f"pool of {n}, archive order (videos last)", pool(archive_order, n))
        c.add(f"pool of {n}, videos first", pool(longest_first, n),
              "one queue, longest jobs first")
        c.add(f"videos in the background + xargs -P {n} for the rest",
              f"for f in {lst(videos_c)}; do bash '{job}' '{out}' \"$f\" & done; "
              f"{pool(others, n)}; wait",
              "videos do not take a pool slot")
        parts.append((c, "(c) mixed project: 30 pictures 1600x1200, 2 audio recordings of 60 s "
                         "(WAV), 2 videos of 20 s 640x360 25 fps (.mov)",
                      "jobs as above; audio: MP3 conversion + waveform (2 ffmpeg runs)"))

    for part, _, _ in parts:
        log(f"Bench {part.name} ...")
        part.run(args.reps, env, args.quiet_wait)

    total = time.perf_counter() - started
    lines = [
        f"{time.strftime('%Y-%m-%d %H:%M')}, {n} usable cores, {args.reps} rounds "
        f"(schedules interleaved), load average {load_start:.2f} at the start and "
        f"{os.getloadavg()[0]:.2f} at the end; whole run {total:.0f} s"
        + (f"; runs in a scheduling group of nice {args.nice}." if args.nice else "."),
        f"ffmpeg start-up alone (`ffmpeg -version`): {startup_ms:.0f} ms wall, "
        f"{startup_cpu_ms:.0f} ms CPU.",
        "",
        "Columns: median wall time; speed-up against the first row; median CPU (user+sys) "
        "of the schedule; CPU / (wall x cores), i.e. how busy the cores were kept; every run's "
        "wall time; notes end with the share of the machine other processes used during each "
        "run.",
    ]
    for part, title, jobs in parts:
        lines += ["", f"### {title}", "", f"{jobs}. Other processes used {part.other:.0%} "
                  f"of the machine while this part ran ({part.elapsed:.0f} s).", "",
                  "| schedule | wall (median) | speed-up | CPU | cores busy | runs (s) | notes |",
                  "|---|---:|---:|---:|---:|---|---|"]
        lines += part.table(n, speedup=part.name != "s")
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    main()
