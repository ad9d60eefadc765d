#!/usr/bin/env python3
"""Runs vantorel's benchmarks and prints a table of medians beside baselines.

Called by bench/run.sh after the release build; see the README's "Benchmarks".

Each archive gets a private program folder (a copy of the built program and its
resources), a private HOME, a "vantorel.json" naming its works folder and a free
service port, a browser opener that does nothing, and an ffmpeg in
resources/ffmpeg/ffmpeg:
  - the fake one (bench/fake_ffmpeg.cpp) for S, L and XL, so that media conversion
    stays out of the measurement;
  - the real one for the 200 photos, recorded once through a wrapper that logs
    its arguments, so that the baselines run the very same command lines.

The program is driven through its standard input as a person would: Enter at
the archive menu builds (or updates) the archive, Enter at the live options
updates it, "q" quits. Times are taken from the moment the program starts (or
Enter is sent) to the moment its " Build done" / " Update done" line arrives.
"""

import argparse
import json
import os
import re
import resource
import select
import shlex
import shutil
import socket
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of __pycache__
import gen_archive  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DONE_RE = re.compile(rb" (Build|Update) done")
LIVE_PROMPT = b"or just press Enter to update"
CHANGED_TEXT = b"The Archive has been modified"
# Longer than any pattern looked for in the output: a search resumes this far
# before the end of what it had seen, so that the output is scanned once.
OVERLAP = 64


def log(text):
    print(text, flush=True)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def median(values):
    return statistics.median(values) if values else float("nan")


def children_cpu():
    """CPU seconds (user + system) of all finished child processes so far."""
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def timed(cmd, cpu=None, **kw):
    """Seconds that `cmd` (run through bash) takes; output discarded. When
    `cpu` is a list, the CPU seconds the command used are appended to it."""
    c0 = children_cpu()
    t0 = time.perf_counter()
    subprocess.run(["bash", "-c", cmd], check=True, stdout=subprocess.DEVNULL, **kw)
    wall = time.perf_counter() - t0
    if cpu is not None:
        cpu.append(children_cpu() - c0)
    return wall


def drop_site(program_dir):
    build = os.path.join(program_dir, "resources", "build")
    shutil.rmtree(os.path.join(build, "archive"), ignore_errors=True)
    index = os.path.join(build, "index.html")
    if os.path.exists(index):
        os.unlink(index)


class Sandbox:
    """A program folder, a home folder and one archive, under `root`."""

    def __init__(self, root, build_dir, archive_name):
        self.root = root
        self.program = os.path.join(root, "program")
        self.home = os.path.join(root, "home")
        self.works = os.path.join(self.home, "vantorelWorks")
        self.archive = os.path.join(self.works, "Archives", archive_name)
        self.bin = os.path.join(root, "bin")
        self.ffmpeg = os.path.join(self.program, "resources", "ffmpeg", "ffmpeg")
        self.site = os.path.join(self.program, "resources", "build", "archive")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(self.program)
        os.makedirs(os.path.join(self.works, "Archives"))
        os.makedirs(self.bin)
        shutil.copy2(os.path.join(build_dir, "vantorel"), self.program)
        shutil.copytree(os.path.join(build_dir, "resources"),
                        os.path.join(self.program, "resources"), symlinks=True)
        for page in ("[View].html", "[Readme].html"):
            if os.path.exists(os.path.join(build_dir, page)):
                shutil.copy2(os.path.join(build_dir, page), self.program)
        drop_site(self.program)
        if os.path.lexists(self.ffmpeg):
            os.unlink(self.ffmpeg)
        with open(os.path.join(self.program, "vantorel.json"), "w") as f:
            json.dump({"WorksPath": self.works, "ServicePort": str(free_port())}, f)
        self.write_script(os.path.join(self.bin, "xdg-open"), "#!/bin/sh\nexit 0\n")
        self.env = dict(os.environ, HOME=self.home, PATH=self.bin + ":" + os.environ["PATH"])

    @staticmethod
    def write_script(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def use_ffmpeg(self, kind, fake=None, record_log=None):
        """Puts the fake, the real or a recording ffmpeg in place; the recording
        one logs its command line and runs the fake when one is given, else the
        real one."""
        if os.path.lexists(self.ffmpeg):
            os.unlink(self.ffmpeg)
        real = fake if kind == "record" and fake else shutil.which("ffmpeg")
        if kind == "fake":
            shutil.copy2(fake, self.ffmpeg)
        elif kind == "real":
            os.symlink(real, self.ffmpeg)
        elif kind == "record":
            self.write_script(self.ffmpeg,
                              "#!/bin/bash\n"
                              f"{{ printf ffmpeg; printf ' %q' \"$@\"; printf '\\n'; }} >> '{record_log}'\n"
                              f"exec '{real}' \"$@\"\n")

    def run(self, stdin_text="\nq\n", timeout=1800):
        """Starts the program once with `stdin_text`; returns (seconds to the
        done line, seconds to the end, peak RSS in KiB, output). The peak RSS is
        GNU time's "Maximum resident set size", which is the largest of the
        program and of the processes it ran (ffmpeg); the program's own peak
        (VmHWM, read while it runs) is kept in self.own_peak_kb."""
        time_file = os.path.join(self.root, "time-v.txt")
        argv = ["/usr/bin/time", "-v", "-o", time_file, os.path.join(self.program, "vantorel")]
        t0 = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, cwd=self.root, env=self.env)
        proc.stdin.write(stdin_text.encode())
        proc.stdin.close()
        out = bytearray()  # a first build of XL prints megabytes
        scanned = 0
        t_done = None
        fd = proc.stdout.fileno()
        self.own_peak_kb = 0
        child = None
        polled = 0.0
        while True:
            now = time.perf_counter()
            if now - polled > 0.05:  # the peak only grows: a look every 50 ms will do
                polled = now
                if child is None:
                    child = child_pid(proc.pid)
                if child is not None:
                    self.own_peak_kb = max(self.own_peak_kb, vm_hwm_kb(child))
            if time.perf_counter() - t0 > timeout:
                proc.kill()
                raise RuntimeError("vantorel did not finish:\n" + out[-3000:].decode(errors="replace"))
            ready, _, _ = select.select([fd], [], [], 1.0)
            if not ready:
                continue
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            out += chunk
            if t_done is None and DONE_RE.search(out, scanned):
                t_done = time.perf_counter() - t0
            scanned = max(0, len(out) - OVERLAP)
        proc.wait()
        t_end = time.perf_counter() - t0
        rss = None
        with open(time_file) as f:
            m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
            if m:
                rss = int(m.group(1))
        text = out.decode(errors="replace")
        if t_done is None:
            raise RuntimeError("no done line in the output:\n" + text[-3000:])
        return t_done, t_end, rss, text


def child_pid(pid):
    """A child process of process `pid`, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            return int(entry)
    return None


def vm_hwm_kb(pid):
    """Peak resident set size of process `pid` so far (KiB), 0 when gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            m = re.search(r"VmHWM:\s+(\d+) kB", f.read())
        return int(m.group(1)) if m else 0
    except OSError:
        return 0


class Live:
    """The program left running at its live options. `timeout` bounds the
    first build (or update) and each wait for the program."""

    def __init__(self, sb, timeout=600):
        self.proc = subprocess.Popen([os.path.join(sb.program, "vantorel")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     cwd=sb.root, env=sb.env)
        self.timeout = timeout
        self.out = bytearray()
        self.send("\n")
        self.wait_for(LIVE_PROMPT, 0)

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def wait_for(self, pattern, start, timeout=None):
        """Seconds (perf_counter) at which `pattern` (bytes or regex) showed up
        after offset `start`, and the offset after it."""
        deadline = time.perf_counter() + (timeout or self.timeout)
        fd = self.proc.stdout.fileno()
        while True:
            if isinstance(pattern, bytes):
                at = self.out.find(pattern, start)
                end = at + len(pattern)
            else:
                m = pattern.search(self.out, start)
                at, end = (m.start(), m.end()) if m else (-1, -1)
            if at >= 0:
                return time.perf_counter(), end
            start = max(start, len(self.out) - OVERLAP)
            left = deadline - time.perf_counter()
            if left <= 0:
                raise RuntimeError("timed out waiting for %r:\n%s" %
                                   (pattern, self.out[-3000:].decode(errors="replace")))
            ready, _, _ = select.select([fd], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(fd, 1 << 16)
                if not chunk:
                    raise RuntimeError("vantorel ended:\n" + self.out[-3000:].decode(errors="replace"))
                self.out += chunk

    def update(self, before=None):
        """Presses Enter at the live options; returns the seconds to " Update done".
        `before` runs first (an edit of the archive), and then the watcher's
        notice is awaited, as a person would see it before pressing Enter."""
        start = len(self.out)
        if before is not None:
            before()
            _, start = self.wait_for(CHANGED_TEXT, start, timeout=self.timeout / 10)
        t0 = time.perf_counter()
        self.send("\n")
        t1, end = self.wait_for(DONE_RE, start)
        self.wait_for(LIVE_PROMPT, end)
        return t1 - t0

    def quit(self):
        self.send("q\n")
        self.proc.stdin.close()
        self.proc.wait(timeout=self.timeout)


def files_written_since(folder, since):
    """Relative paths of the files below `folder` modified at or after `since`."""
    out = []
    for dirpath, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(dirpath, name)
            if os.stat(path).st_mtime >= since:
                out.append(os.path.relpath(path, folder))
    return out


def stage_written(sb, since, stage, skip=frozenset()):
    """Copies what the last run wrote (pages, search data, logs) into `stage`,
    less the paths (relative to the build folder) in `skip`; returns (file
    count, bytes)."""
    build = os.path.join(sb.program, "resources", "build")
    shutil.rmtree(stage, ignore_errors=True)
    count = size = 0
    for rel in files_written_since(build, since):
        if rel in skip:
            continue
        dst = os.path.join(stage, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(os.path.join(build, rel), dst)
        count += 1
        size += os.path.getsize(dst)
    return count, size


def start_recording(sb, fake=None):
    """Puts the recording ffmpeg in place with an empty log; returns the log."""
    record = os.path.join(sb.root, "ffmpeg-calls.txt")
    if os.path.exists(record):
        os.unlink(record)
    sb.use_ffmpeg("record", fake=fake, record_log=record)
    return record


def recorded_calls(record):
    """The command lines (bash-quoted) of the conversions in a recording, in
    the order they ran."""
    if not os.path.exists(record):  # nothing was converted
        return []
    with open(record) as f:
        return [line.rstrip("\n") for line in f if " -i " in line]


def record_calls(sb, fake=None, timeout=3600):
    """Builds the archive once through the recording ffmpeg; returns the
    command lines (bash-quoted) of the conversions, in the order they ran."""
    record = start_recording(sb, fake)
    drop_site(sb.program)
    sb.run(timeout=timeout)  # also warms the caches
    return recorded_calls(record)


def argv_paths(argv):
    """The input and the output of a command line (output None for a probe
    that writes nothing)."""
    source = argv[argv.index("-i") + 1]
    out = argv[-1]
    return source, (None if out in ("-", source) else out)


def call_paths(line):
    """The input and the output of a recorded command line."""
    return argv_paths(shlex.split(line))


def chains(calls):
    """Groups the recorded command lines into the chains of one file each: a
    run that reads what an earlier one wrote belongs to that one's chain.
    Returns (source, [lines]) in order of first appearance."""
    key_of_output = {}
    groups = {}
    for line in calls:
        source, out = call_paths(line)
        key = key_of_output.get(source, source)
        groups.setdefault(key, []).append(line)
        if out:
            key_of_output[out] = key
    return list(groups.items())


def xargs(list_file, jobs):
    return f"xargs -d '\\n' -P {jobs} -I CMD bash -c CMD < '{list_file}'"


def spawn_back_to_back(program, argvs):
    """Runs `program` with each argument vector, one after another."""
    for argv in argvs:
        pid = os.posix_spawn(program, argv, os.environ)
        _, status = os.waitpid(pid, 0)
        if status != 0:
            raise RuntimeError("fake ffmpeg failed: " + " ".join(argv))


class FirstBuildFloor:
    """What a first build with the fake ffmpeg cannot do without: a `find`
    stat of every archive file, a `cp -r` of the files the build writes itself
    (everything in the build folder but ffmpeg's outputs), and the same fake
    ffmpeg runs one after another (posix_spawn + wait), which write the rest.
    Made from a build that ran through the recording ffmpeg (`calls`) and
    started at `since`; the copies go to folders of their own, so that the
    program's site stays as it is."""

    def __init__(self, sb, calls, since, fake):
        self.archive = sb.archive
        self.fake = fake
        self.calls = len(calls)
        build_folder = os.path.join(sb.program, "resources", "build")
        self.target = os.path.join(sb.root, "baseline-build")
        self.argvs = []
        made_by_ffmpeg = set()
        for line in calls:
            argv = shlex.split(line)
            out = argv_paths(argv)[1]
            if out:
                made_by_ffmpeg.add(os.path.relpath(out, build_folder))
            self.argvs.append([a.replace(build_folder, self.target) for a in argv])
        self.ffmpeg_outputs = len(made_by_ffmpeg)
        self.stage = os.path.join(sb.root, "first-build-stage")
        self.count, self.size = stage_written(sb, since, self.stage, made_by_ffmpeg)
        for argv in self.argvs:  # folders that only ffmpeg's outputs are in
            os.makedirs(os.path.join(self.stage,
                                     os.path.relpath(os.path.dirname(argv[-1]), self.target)),
                        exist_ok=True)

    def run(self):
        """Seconds that the walk, the copy and the ffmpeg runs take."""
        shutil.rmtree(self.target, ignore_errors=True)
        t0 = time.perf_counter()
        subprocess.run(["bash", "-c", f"find '{self.archive}' -printf '%s %T@ %p\\n' > /dev/null"
                        f" && cp -r '{self.stage}' '{self.target}'"], check=True)
        spawn_back_to_back(self.fake, self.argvs)
        return time.perf_counter() - t0

    def note(self):
        return (f"`find` stat of every file, `cp -r` of the {self.count} files "
                f"({self.size / 1e6:.1f} MB) the program writes itself, then the "
                f"{self.calls} fake ffmpeg runs one after another (posix_spawn + wait)")


class Table:
    def __init__(self):
        self.rows = []

    def add(self, scenario, ours, baseline, unit, reps, note=""):
        self.rows.append((scenario, ours, baseline, unit, reps, note))
        log(f"  -> {scenario}: {fmt(ours, unit)} vs {fmt(baseline, unit)}")

    def markdown(self, header):
        lines = [header, "",
                 "| scenario | vantorel (median) | baseline (median) | ratio | runs | notes |",
                 "|---|---:|---:|---:|---:|---|"]
        for scenario, ours, baseline, unit, reps, note in self.rows:
            ratio = ""
            if ours is not None and baseline:
                ratio = f"{ours / baseline:.2f}x"
            lines.append(f"| {scenario} | {fmt(ours, unit)} | {fmt(baseline, unit)} | {ratio} | "
                         f"{reps} | {note} |")
        return "\n".join(lines) + "\n"


def fmt(value, unit):
    if value is None:
        return "-"
    if unit == "s":
        return f"{value * 1000:.0f} ms" if value < 10 else f"{value:.1f} s"
    if unit == "ms":
        return f"{value:.1f} ms"
    if unit == "MiB":
        return f"{value:.0f} MiB"
    if unit == "µs":
        return f"{value:.1f} µs"
    return f"{value:g} {unit}"


def google_benchmark(binary, bench_filter, reps, env):
    """Median real times (ms) of the Google Benchmark runs, by name."""
    out = subprocess.run([binary, f"--benchmark_filter={bench_filter}",
                          f"--benchmark_repetitions={reps}",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, env=env, text=True)
    data = json.loads(out.stdout)
    result = {}
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            raise RuntimeError(f"{b['name']}: {b.get('error_message')}")
        if b.get("aggregate_name") == "median":
            name = b["run_name"].removesuffix("/real_time")
            result[name] = b["real_time"] * factor[b["time_unit"]]
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="release build folder")
    ap.add_argument("--work", required=True, help="scratch folder for archives and program copies")
    ap.add_argument("--out", required=True, help="markdown file for the table")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--slow-reps", type=int, default=3, help="runs of the real-ffmpeg scenario")
    ap.add_argument("--xl-reps", type=int, default=3,
                    help="runs of each XL scenario but the first build and the whole session "
                    "(one each)")
    ap.add_argument("--only", default="S,L,photos,micro",
                    help="comma-separated parts to run (S, L, XL, photos, micro, parallel)")
    args = ap.parse_args()
    parts = set(args.only.split(","))
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    fake = os.path.join(build, "vantorel_fake_ffmpeg")
    gb = os.path.join(build, "vantorel_bench")
    cache = os.path.join(work, "image-cache")
    os.makedirs(work, exist_ok=True)
    table = Table()
    reps = args.reps
    nproc = os.cpu_count() or 1
    started = time.perf_counter()
    load_start = f"{os.getloadavg()[0]:.2f}"

    def gen(shape, sb):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_archive.py"), shape, sb.archive,
                        cache], check=True)

    def noop_scenarios(name, sb, reps, first_runs=1, timeout=1800):
        """First builds, no-op updates (restart and live) and the find+write
        baseline; `reps` runs of each but `first_runs` first builds, and one
        whole session. Shapes other than S also get an edited caption, a
        removed project and the floor of a first build. `timeout` (seconds)
        bounds a build."""
        sections, projects = gen_archive.SHAPES[name][:2]
        large = name != "S"
        sb.use_ffmpeg("fake", fake=fake)
        gen(name, sb)
        log(f"[{name}] first build")
        firsts = []
        rss_first = []
        own_first = []
        for _ in range(first_runs):
            drop_site(sb.program)
            t_done, _, rss, _ = sb.run(timeout=timeout)
            firsts.append(t_done)
            rss_first.append(rss)
            own_first.append(sb.own_peak_kb)
        log(f"[{name}] no-op update, restarting the program")
        noop = []
        rss_noop = []
        own_noop = []
        count = sum(len(f) for _, _, f in os.walk(sb.archive))
        for _ in range(reps):
            since = time.time() - 0.001
            t_done, _, rss, out = sb.run(timeout=timeout)
            if "image:" in out or "doc:" in out:
                raise RuntimeError("a no-op update processed files:\n" + out[-3000:])
            noop.append(t_done)
            rss_noop.append(rss)
            own_noop.append(sb.own_peak_kb)
        stage = os.path.join(sb.root, "written-stage")
        pages, size = stage_written(sb, since, stage)
        target = os.path.join(sb.root, "written-target")
        baseline_cmd = (f"find '{sb.archive}' -printf '%s %T@ %p\\n' > /dev/null && "
                        f"cp -r '{stage}/.' '{target}/'")
        os.makedirs(target, exist_ok=True)
        timed(baseline_cmd)  # warm-up: the target tree exists from here on
        base = [timed(baseline_cmd) for _ in range(reps)]
        log(f"[{name}] no-op update at the live options")
        live = Live(sb, timeout)
        noop_live = [live.update() for _ in range(reps)]
        edits = []
        section = gen_archive.section_folder(min(4, sections - 1), sections)
        if large:
            log(f"[{name}] one caption edited, then an update")
            counter = [0]

            def edit():
                # A captioned image of a different project each time.
                counter[0] += 1
                project = os.path.join(sb.archive, section,
                                       gen_archive.project_folder(counter[0] * 7 % projects))
                with open(os.path.join(project, "IMG_0004.jpg.txt"), "w") as f:
                    f.write(f"Edited caption {counter[0]}\nA new description line.\n")

            edits = [live.update(before=edit) for _ in range(reps)]
        live.quit()
        deletes = []
        if large:
            log(f"[{name}] one project folder removed, then an update")
            project = os.path.join(sb.archive, section,
                                   gen_archive.project_folder(min(6, projects - 1)))
            aside = os.path.join(sb.root, "removed-project")
            for _ in range(reps):
                shutil.move(project, aside)
                deletes.append(sb.run(timeout=timeout)[0])
                shutil.move(aside, project)
                sb.run(timeout=timeout)  # converts the project again
        log(f"[{name}] whole session: first build and ten updates")
        drop_site(sb.program)
        if large:
            # The session's first build also records the ffmpeg command lines
            # for the floor of a first build; the recording runs in the ffmpeg
            # processes, so the program's own memory is what it is without.
            since = time.time() - 0.001
            record = start_recording(sb, fake)
        live = Live(sb, timeout)
        hwm_build = vm_hwm_kb(live.proc.pid)
        floor = None
        if large:
            floor = FirstBuildFloor(sb, recorded_calls(record), since, fake)
        for _ in range(10):
            live.update()
        hwm_session = vm_hwm_kb(live.proc.pid)
        live.quit()
        sb.use_ffmpeg("fake", fake=fake)
        floor_times = []
        if floor is not None:
            log(f"[{name}] floor of a first build: walk, copy of the pages, ffmpeg runs")
            floor_times = [floor.run() for _ in range(first_runs)]
        growth = 100.0 * (hwm_session - hwm_build) / hwm_build if hwm_build else float("nan")
        table.add(f"Peak memory, whole session, {name}: first build + ten live updates",
                  hwm_session / 1024, None, "MiB", 1,
                  f"the program's VmHWM: {hwm_build / 1024:.0f} MiB after the first build, "
                  f"{hwm_session / 1024:.0f} MiB after ten updates ({growth:+.1f}%); "
                  f"{hwm_session / count:.2f} KiB per archive file")
        table.add(f"No-op update, {name} ({count} files): program start to 'Build done'",
                  median(noop), median(base), "s", reps,
                  f"baseline: `find` stat of every file + `cp -r` of the {pages} files "
                  f"({size / 1e6:.1f} MB) the update writes")
        table.add(f"No-op update, {name}: Enter at the live options to 'Update done'",
                  median(noop_live), median(base), "s", reps, "same baseline")
        if edits:
            table.add(f"One caption edited, then update, {name}: Enter to 'Update done'",
                      median(edits), median(base), "s", reps,
                      "same baseline; Enter pressed after the watcher reported the change")
        if deletes:
            table.add(f"One project (24 media files) removed, then update, {name}: "
                      "program start to 'Build done'", median(deletes), median(base), "s", reps,
                      "same baseline")
        table.add(f"First build, {name}, fake ffmpeg: program start to 'Build done'",
                  median(firsts), None, "s", first_runs, "media conversion kept out (fake ffmpeg)")
        if floor is not None:
            ours, base = median(firsts), median(floor_times)
            table.add(f"First build overhead, {name}: (program - baseline) / archive files",
                      (ours - base) / count * 1e6, None, "µs", first_runs,
                      f"goal: under 20 µs per archive file; program {fmt(ours, 's')} (the first "
                      f"build above), baseline {fmt(base, 's')}: " + floor.note())
        table.add(f"Peak memory, first build, {name}", median(rss_first) / 1024, None, "MiB",
                  first_runs, "`/usr/bin/time -v` maximum RSS (program or an ffmpeg it ran); "
                  f"the program's own VmHWM: {median(own_first) / 1024:.0f} MiB, "
                  f"{median(own_first) / count:.2f} KiB per archive file")
        log_size = os.path.getsize(os.path.join(sb.site, "build.json")) / 1e6
        table.add(f"Peak memory, no-op update, {name}", median(rss_noop) / 1024, None, "MiB",
                  reps, f"`/usr/bin/time -v` maximum RSS; the program's own VmHWM: "
                  f"{median(own_noop) / 1024:.0f} MiB, {median(own_noop) / count:.2f} KiB per "
                  f"archive file; build.json is {log_size:.1f} MB")
        return sb

    if "S" in parts:
        noop_scenarios("S", Sandbox(os.path.join(work, "S"), build, "S"), reps, first_runs=reps)

    if "L" in parts or "micro" in parts:
        if "L" in parts:
            sbL = noop_scenarios("L", Sandbox(os.path.join(work, "L"), build, "L"), reps,
                                 timeout=3600)
            archive_l = sbL.archive
        else:
            archive_l = os.path.join(work, "L", "home", "vantorelWorks", "Archives", "L")
            if not os.path.isdir(archive_l):
                subprocess.run([sys.executable, os.path.join(HERE, "gen_archive.py"), "L",
                                archive_l, cache], check=True)

    if "XL" in parts:
        # A first build takes half an hour or so: one, as for L, and fewer
        # runs of the rest.
        noop_scenarios("XL", Sandbox(os.path.join(work, "XL"), build, "XL"), args.xl_reps,
                       timeout=6 * 3600)

    if "micro" in parts:
        log("[micro] IsArchiveChanged, build log and page generation (Google Benchmark)")
        if not os.path.exists(gb):
            log("  vantorel_bench was not built (libbenchmark-dev missing): skipped")
        else:
            env = dict(os.environ, VANTOREL_BENCH_ARCHIVE=archive_l,
                       VANTOREL_BENCH_TEMPLATES=os.path.join(build, "resources", "build",
                                                             "asset-default", "templates"))
            res = google_benchmark(gb, ".", reps, env)
            find_cmd = f"find '{archive_l}' -type f -printf '%f %T@\\n' > /dev/null"
            timed(find_cmd)
            find_times = [timed(find_cmd) * 1000 for _ in range(reps)]
            table.add("IsArchiveChanged, L (watcher tick)", res["BM_IsArchiveChanged"],
                      median(find_times), "ms", reps,
                      "baseline: `find -printf '%f %T@'` (a process of its own); in-process "
                      f"floors: walk only {res['BM_ReadArchiveModTimes']:.1f} ms, fts(3) walk "
                      f"with lstat {res['BM_FtsWalkBaseline']:.1f} ms")
            table.add("Build log read, 50,000 entries (ReadBuildLogOrExit)",
                      res["BM_ReadBuildLog"], res["BM_ReadBytesBaseline"], "ms", reps,
                      "baseline: the file's bytes read into memory as they are")
            table.add("Build log write, 50,000 entries (WriteBuildLog)",
                      res["BM_WriteBuildLog"], res["BM_WriteBytesBaseline"], "ms", reps,
                      "baseline: the same bytes written as they are")
            for shape, key in (("L", "sections:20/projects:50/images:22"),
                               ("S", "sections:4/projects:5/images:22")):
                table.add(f"Page generation alone, {shape}: LoadTemplates + WritePages",
                          res[f"BM_WritePages/{key}"], res[f"BM_WriteSameBytesBaseline/{key}"],
                          "ms", reps,
                          "baseline: the same page bytes written with open/write/close")

    if "photos" in parts:
        log("[photos] first build of 200 photos with the real ffmpeg")
        sb = Sandbox(os.path.join(work, "photos"), build, "photos")
        gen("photos", sb)
        record = os.path.join(sb.root, "ffmpeg-calls.txt")
        sb.use_ffmpeg("record", record_log=record)
        sb.run()  # records the command lines; also warms the caches
        with open(record) as f:
            calls = [line.rstrip("\n") for line in f if " -i " in line]
        script = os.path.join(sb.root, "ffmpeg-calls.sh")
        with open(script, "w") as f:
            f.write("\n".join(calls) + "\n")
        sb.use_ffmpeg("real")
        ours = []
        cpu_ours, cpu_serial, cpu_parallel = [], [], []
        for _ in range(args.slow_reps):
            drop_site(sb.program)
            c0 = children_cpu()
            ours.append(sb.run(timeout=3600)[0])
            cpu_ours.append(children_cpu() - c0)
        # The recorded outputs go into the last build's folders, which exist.
        serial = [timed(f"bash '{script}'", cpu_serial) for _ in range(args.slow_reps)]
        parallel = [timed(f"xargs -d '\\n' -P {nproc} -I CMD bash -c CMD < '{script}'",
                          cpu_parallel) for _ in range(args.slow_reps)]
        table.add(f"First build, 200 photos 2048x1536, real ffmpeg ({len(calls)} ffmpeg runs)",
                  median(ours), median(serial), "s", args.slow_reps,
                  "baseline: the same ffmpeg command lines one after another in a shell loop; "
                  f"CPU (user+sys) per run: vantorel {median(cpu_ours):.1f} s, loop "
                  f"{median(cpu_serial):.1f} s, parallel {median(cpu_parallel):.1f} s")
        table.add("  same, against the lines run in parallel", median(ours), median(parallel), "s",
                  args.slow_reps, f"baseline: `xargs -P {nproc}` (one job per core)")

    if "parallel" in parts:
        parallel_scenarios(table, build, work, fake, gen, args.slow_reps, nproc)

    header = (f"# vantorel benchmarks\n\n{time.strftime('%Y-%m-%d %H:%M')}, {nproc} cores, "
              f"load average {load_start} at the start and {os.getloadavg()[0]:.2f} at the end "
              "(other work on the machine shows up as noise), "
              f"commit {git_commit()}, {reps} runs per scenario unless noted; "
              f"whole run {time.perf_counter() - started:.0f} s.\n"
              "S, L, XL: fake ffmpeg (copies a tiny JPEG), so media conversion is not measured.")
    text = table.markdown(header)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(text)
    print()
    print(text)


def parallel_scenarios(table, build, work, fake, gen, reps, nproc):
    """First builds on all cores against the best the machine does with the
    same ffmpeg command lines; program and baselines take turns in each round,
    so that other load on the machine falls on both alike."""
    heavy_slots = max(2, nproc // 4)

    def rounds(sb, baselines):
        """`reps` rounds of a first build and each baseline; returns the
        program's times, its CPU, and each baseline's times and CPU."""
        ours, cpu_ours = [], []
        base = {name: ([], []) for name in baselines}
        for _ in range(reps):
            drop_site(sb.program)
            c0 = children_cpu()
            ours.append(sb.run(timeout=3600)[0])
            cpu_ours.append(children_cpu() - c0)
            for name, cmd in baselines.items():
                times, cpu = base[name]
                times.append(timed(cmd, cpu))
        return ours, cpu_ours, base

    for shape, label in (("photos1600", "100 photos 1600x1200"),
                         ("photos", "200 photos 2048x1536")):
        log(f"[parallel] first build of {label} with the real ffmpeg, and xargs -P {nproc}")
        sb = Sandbox(os.path.join(work, "parallel-" + shape), build, shape)
        gen(shape, sb)
        calls = record_calls(sb)
        script = os.path.join(sb.root, "ffmpeg-calls.txt")
        sb.use_ffmpeg("real")
        # The recorded outputs go into the last build's folders, which exist.
        ours, cpu_ours, base = rounds(sb, {"xargs": xargs(script, nproc)})
        times, cpu = base["xargs"]
        table.add(f"First build, {label}, real ffmpeg ({len(calls)} ffmpeg runs)",
                  median(ours), median(times), "s", reps,
                  f"goal 1.1x; baseline: the same command lines with `xargs -P {nproc}`; "
                  f"CPU (user+sys): vantorel {median(cpu_ours):.1f} s, xargs {median(cpu):.1f} s")

    log("[parallel] first build of a mixed archive with the real ffmpeg, and shell schedules")
    sb = Sandbox(os.path.join(work, "parallel-mixed"), build, "mixed")
    gen("mixed", sb)
    calls = record_calls(sb)
    sb.use_ffmpeg("real")
    videos, sounds, rest = [], [], []
    for source, lines in chains(calls):
        size = os.path.getsize(source)
        ext = os.path.splitext(source)[1].lower()
        group = videos if ext == ".mov" else sounds if ext == ".wav" else rest
        group.append((size, " && ".join(lines)))
    # Longest (largest) first among videos and sounds; pictures in archive order.
    videos.sort(key=lambda c: -c[0])
    sounds.sort(key=lambda c: -c[0])
    lists = {}
    for name, group in (("videos", videos), ("others", sounds + rest),
                        ("all", videos + sounds + rest)):
        lists[name] = os.path.join(sb.root, f"chains-{name}.txt")
        with open(lists[name], "w") as f:
            f.write("".join(line + "\n" for _, line in group))
    beside = (f"{xargs(lists['videos'], heavy_slots)} & {xargs(lists['others'], nproc)}; wait")
    baselines = {"beside": beside, "one pool": xargs(lists["all"], nproc)}
    ours, cpu_ours, base = rounds(sb, baselines)
    best = min(baselines, key=lambda name: median(base[name][0]))
    seconds = sum(sum(project) for project in gen_archive.VIDEOS["mixed"])
    table.add(f"First build, mixed archive: 60 photos 1600x1200, 3 videos ({seconds} s of "
              f"640x360 in all), 2 recordings, real ffmpeg ({len(calls)} ffmpeg runs)",
              median(ours), median(base[best][0]), "s", reps,
              "goal 1.15x; baseline: the best of two shell schedules of the same command lines, "
              "one chain per file (`&&`): "
              f"videos on {heavy_slots} slots of their own beside `xargs -P {nproc}` for the "
              f"rest {median(base['beside'][0]):.1f} s; one `xargs -P {nproc}`, videos first "
              f"{median(base['one pool'][0]):.1f} s; CPU (user+sys): vantorel "
              f"{median(cpu_ours):.1f} s, best schedule {median(base[best][1]):.1f} s")

    log("[parallel] first build of L with the fake ffmpeg, and walk + writes + spawns")
    sb = Sandbox(os.path.join(work, "parallel-L"), build, "L")
    gen("L", sb)
    since = time.time() - 0.001
    calls = record_calls(sb, fake=fake)
    floor = FirstBuildFloor(sb, calls, since, fake)
    sb.use_ffmpeg("fake", fake=fake)
    drop_site(sb.program)
    ours = sb.run(timeout=3600)[0]
    base = floor.run()
    table.add(f"First build, L ({floor.count + floor.ffmpeg_outputs} files written), fake ffmpeg "
              f"({len(calls)} runs)", ours, base, "s", 1, "goal 1.0x; baseline: " + floor.note())


def git_commit():
    try:
        return subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


if __name__ == "__main__":
    main()
