#!/usr/bin/env python3
"""Kills the program with SIGKILL at random moments of a first build (real
ffmpeg), starts it again, and checks that the site it ends with is whole:
every output that build.json lists exists, decodes, and was made from the
source as it is now; no temporary file and no journal is left.

With --release it kills releases instead, then makes one more, and checks
that every folder under a release name is whole (each file of its checksum
list is there with that checksum, and nothing else) and that no temporary
release folder is left.

Usage: tests/probe/kill_probe.py BUILD_DIR [--rounds N] [--seed S] [--release]
Not part of the test command: a round takes about as long as a first build.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from datetime import datetime


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_program(build, root):
    prog = os.path.join(root, "program")
    os.makedirs(prog)
    shutil.copy2(os.path.join(build, "vantorel"), prog)
    shutil.copytree(os.path.join(build, "resources"), os.path.join(prog, "resources"))
    shutil.rmtree(os.path.join(prog, "resources", "build", "archive"), ignore_errors=True)
    for page in ("[View].html", "[Readme].html"):
        if os.path.exists(os.path.join(build, page)):
            shutil.copy2(os.path.join(build, page), prog)
    ff = os.path.join(prog, "resources", "ffmpeg", "ffmpeg")
    os.makedirs(os.path.dirname(ff), exist_ok=True)
    with open(ff, "w") as f:
        f.write('#!/bin/sh\nexec ffmpeg "$@"\n')
    os.chmod(ff, 0o755)
    return prog


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def make_archive(archives):
    project = os.path.join(archives, "Probe", "01 Trips", "Rome")
    os.makedirs(project)
    for i in range(8):
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=s=1600x1200:d=1", "-frames:v", "1",
               os.path.join(project, f"photo{i}.jpg"))
    for i in range(3):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4", "-c:v", "mpeg4",
               os.path.join(project, f"clip{i}.avi"))
    for i in range(2):
        ffmpeg("-f", "lavfi", "-i", "sine=d=5", os.path.join(project, f"tune{i}.wav"))
    with open(os.path.join(project, "notes.pdf"), "w") as f:
        f.write("%PDF-1.4 notes")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=s=800x600:d=1", "-frames:v", "1",
           os.path.join(archives, "Probe", "home.jpg"))


def decodes(path):
    if path.endswith((".pdf",)):
        return os.path.getsize(path) > 0
    r = subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"],
                       capture_output=True)
    return r.returncode == 0 and not r.stderr.strip()


def mtime_text_matches(entry_time, path):
    # build.json times are RFC 3339 with nanoseconds; compare as instants.
    st = os.stat(path)
    text = entry_time
    frac = "0"
    main = text
    zone = "Z"
    if text.endswith("Z"):
        main = text[:-1]
    else:
        main, zone = text[:-6], text[-6:]
    if "." in main:
        main, frac = main.split(".")
    base = datetime.fromisoformat(main + ("+00:00" if zone == "Z" else zone))
    ns = int(base.timestamp()) * 10**9 + int(frac.ljust(9, "0")[:9])
    return ns == st.st_mtime_ns


def check_site(prog):
    problems = []
    build = os.path.join(prog, "resources", "build")
    site = os.path.join(build, "archive")
    log_path = os.path.join(site, "build.json")
    if not os.path.exists(log_path):
        return ["no build.json"]
    log = json.load(open(log_path))
    for e in log["Data"]:
        if e["DataType"] == "directory":
            continue
        if not mtime_text_matches(e["SourceTime"], e["SourcePath"]):
            problems.append("stale entry " + e["SourcePath"])
        for key in ("BuildPath", "BuildThunbPath", "BuildPosterPath", "BuildWaveformPath"):
            p = e.get(key)
            if p and (not os.path.exists(p) or not decodes(p)):
                problems.append(f"{key} broken: {p}")
    for dirpath, _, files in os.walk(build):
        for f in files:
            if f.startswith(".") and ".tmp-" in f:
                problems.append("temporary file " + os.path.join(dirpath, f))
    if os.path.exists(os.path.join(build, "build.journal")):
        problems.append("journal left")
    return problems


def check_releases(works):
    problems = []
    releases = os.path.join(works, "Releases")
    for name in sorted(os.listdir(releases)) if os.path.isdir(releases) else []:
        path = os.path.join(releases, name)
        if name.startswith(".") and ".tmp-" in name:
            problems.append("temporary release left: " + name)
            continue
        log_path = os.path.join(path, "archive", "logrelease.json")
        if not os.path.exists(log_path):
            problems.append("release without its checksum list: " + name)
            continue
        listed = set()
        for item in json.load(open(log_path)):
            listed.add(item["path"])
            full = os.path.join(path, item["path"])
            if item["md5f"] == "":
                if not os.path.isdir(full):
                    problems.append(f"{name}: folder missing {item['path']}")
                continue
            if not os.path.isfile(full):
                problems.append(f"{name}: file missing {item['path']}")
            elif hashlib.md5(open(full, "rb").read()).hexdigest() != item["md5f"]:
                problems.append(f"{name}: checksum differs {item['path']}")
        for dirpath, dirs, files in os.walk(path):
            for f in dirs + files:
                rel = os.path.relpath(os.path.join(dirpath, f), path)
                if rel not in listed and rel != os.path.join("archive", "logrelease.json"):
                    problems.append(f"{name}: not listed {rel}")
    return problems


def kill_after(exe, env, answers, seconds):
    """Starts the program, types `answers`, and kills it with SIGKILL after `seconds`."""
    p = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, env=env)
    p.stdin.write(answers)
    p.stdin.flush()
    time.sleep(seconds)
    p.send_signal(signal.SIGKILL)
    p.wait()


def release_rounds(exe, env, works, rounds, rnd):
    # A release asks nothing more for an archive without private items; it
    # ends the program after Enter. How long one takes sets the moments.
    start = time.monotonic()
    subprocess.run([exe], input=b"\nr\n\n", env=env, capture_output=True, timeout=900)
    full = time.monotonic() - start
    print(f"a whole start with a release takes {full:.1f} s")
    failures = 0
    for round_no in range(rounds):
        when = rnd.uniform(0.1, full)
        kill_after(exe, env, b"\nr\n", when)
        problems = check_releases(works)
        r = subprocess.run([exe], input=b"\nr\n\n", env=env, capture_output=True, timeout=900)
        if r.returncode != 0:
            problems.append(f"next release ended {r.returncode}")
        problems += check_releases(works)
        status = "ok" if not problems else "FAILED: " + "; ".join(problems)
        print(f"round {round_no + 1}: killed at {when:.2f} s, next release {status}")
        failures += bool(problems)
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--release", action="store_true")
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    root = tempfile.mkdtemp(prefix="kill-probe-")
    home = os.path.join(root, "home")
    works = os.path.join(home, "vantorelWorks")
    os.makedirs(os.path.join(works, "Archives"))
    prog = make_program(os.path.abspath(args.build), root)
    with open(os.path.join(prog, "vantorel.json"), "w") as f:
        json.dump({"WorksPath": works, "ServicePort": str(free_port())}, f)
    make_archive(os.path.join(works, "Archives"))
    env = dict(os.environ, HOME=home, VANTOREL_JOBS="2")
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env["PATH"] = bin_dir + ":" + env["PATH"]
    exe = os.path.join(prog, "vantorel")

    # A full first build, timed, to know where the random moments may fall.
    start = time.monotonic()
    subprocess.run([exe], input=b"\nq\n", env=env, capture_output=True, timeout=900)
    full = time.monotonic() - start
    print(f"seed {args.seed}; a whole first build takes {full:.1f} s")
    failures = 0
    if args.release:
        failures = release_rounds(exe, env, works, args.rounds, rnd)
    for round_no in range(0 if args.release else args.rounds):
        shutil.rmtree(os.path.join(prog, "resources", "build", "archive"), ignore_errors=True)
        for name in ("time.json", "build.json", "build.journal", "index.html"):
            try:
                os.remove(os.path.join(prog, "resources", "build", name))
            except FileNotFoundError:
                pass
        when = rnd.uniform(0.2, full * 0.95)
        kill_after(exe, env, b"\n", when)
        time.sleep(0.5)
        r = subprocess.run([exe], input=b"\nq\n", env=env, capture_output=True, timeout=900)
        problems = check_site(prog) if r.returncode == 0 else [f"restart ended {r.returncode}"]
        status = "ok" if not problems else "FAILED: " + "; ".join(problems)
        print(f"round {round_no + 1}: killed at {when:.2f} s, restart {status}")
        failures += bool(problems)
    shutil.rmtree(root, ignore_errors=True)
    print(f"{args.rounds - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
