#!/usr/bin/env python3
"""Runs every benchmark against its limit and prints one table.

Usage: run-bench.py --build <build dir> [--update-docs] [--strict] [--quick]

The data sets are generated into a temporary folder that is removed at the
end. Every figure is a median (keystrokes also the 99th percentile): Google
Benchmark repetitions run in random interleaved order, and whole-process runs
alternate program and limit. Each ratio divides a figure by its limit
measured in the same run; a keystroke's limit is one frame at 60 Hz.

Every benchmark checks that the program and its limit produced the same
result: the binaries check what they can see themselves (and exit with 1
when a check fails), and this driver compares what whole processes print
(how many notes the start-up lists, the lines of the opened note, the files
the first search found). A failed check, like any benchmark that fails, makes
the run exit with 1, with or without --strict; its figure is left out.

--update-docs rewrites the results part of docs/performance.md; nothing else
is written into the source tree. The data sets are removed at the end; when
that takes longer than two minutes (a slow disk), rm goes on in the
background. --strict also exits with 1 when a target is missed.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, os.pardir, "docs", "performance.md")
BEGIN = "<!-- results: written by bench/run-bench.py --update-docs -->"
END = "<!-- end of results -->"

SMALL, LARGE, HUGE = 10_000, 100_000, 1_000_000
BIG_NOTE = 15  # MiB: the largest note the note window opens (it refuses notes over 16 MB)
FRAME, TWO_FRAMES = 16.0, 33.0  # ms: a frame at 60 Hz, rounded down, and two
COLD_WORD = "vakantie"  # in the text of a tenth of the notes
REMOVE_WAIT = 120  # seconds
STORM_QUERY = "vakantie"  # in the search field through the storms
STORMS = {  # bench_storm_maker's storms (bench/stormplan.h)
    "a": "10 000 notes made in 100 folders",
    "b": "10 000 notes written in place, 10 000 replaced by a rename",
    "c": "10 000 notes and two folders removed",
    "d": "a folder of 5 000 notes renamed",
}


def log(message):
    print(message, file=sys.stderr, flush=True)


class Runner:
    def __init__(self, build, root, quick):
        self.bin = os.path.join(build, "bench")
        self.root = root
        self.quick = quick
        self.env = dict(os.environ)
        self.env["QUILLET_BENCH_DATA"] = root
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        xdg = os.path.join(root, "runtime")
        os.makedirs(xdg, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = xdg
        # The recovery journal the benchmarks' edits make stays with the data sets.
        self.env["XDG_DATA_HOME"] = os.path.join(root, "share")
        self.stderr_path = os.path.join(root, "stderr.txt")

    def exe(self, name):
        path = os.path.join(self.bin, name)
        if not os.access(path, os.X_OK):
            sys.exit(f"run-bench: {path} is missing; build with -DQUILLET_BENCH=ON")
        return path

    def spawn(self, argv, cwd, stdout_path=os.devnull):
        """Runs one process; returns (seconds, peak RSS in KiB, exit status).

        Its standard error is kept until the next spawn (see complaints)."""
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
            (os.POSIX_SPAWN_OPEN, 2, self.stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
        ]
        # Each program starts as after a clean exit: the benchmarks end without
        # their teardown, which leaves the recovery journal's records behind,
        # and the next start would ask about them.
        shutil.rmtree(os.path.join(self.env["XDG_DATA_HOME"], "Quillet", "recovery"), ignore_errors=True)
        previous = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, self.env, file_actions=actions)
            _, status, usage = os.wait4(pid, 0)
            seconds = time.perf_counter() - start
        finally:
            os.chdir(previous)
        return seconds, usage.ru_maxrss, os.waitstatus_to_exitcode(status)

    def complaints(self):
        """What the last process said of its failed checks (or its last words) on standard error."""
        try:
            with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
                lines = [line.rstrip() for line in f if line.strip()]
        except OSError:
            return ""
        failed = [line for line in lines if line.startswith("check failed")]
        return "; ".join(failed or lines[-3:])

    def output(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def make_data(self):
        argv = [self.exe("bench_make_data"), self.root, str(SMALL), str(LARGE), str(HUGE),
                "--big", "1", "10", str(BIG_NOTE)]
        seconds, _, code = self.spawn(argv, self.root)
        if code != 0:
            sys.exit("run-bench: generating the data sets failed")
        log(f"data sets generated in {seconds:.1f} s")

    def google_benchmark(self, name, repetitions):
        out = os.path.join(self.root, name + ".json")
        argv = [
            self.exe(name),
            f"--benchmark_repetitions={repetitions}",
            "--benchmark_enable_random_interleaving=true",
            # Every repetition in the report: one that failed a check is named
            # there even when the others made a median.
            "--benchmark_report_aggregates_only=false",
            "--benchmark_display_aggregates_only=true",
            f"--benchmark_out={out}",
            "--benchmark_out_format=json",
        ]
        log(f"running {name} ({repetitions} repetitions) ...")
        seconds, _, code = self.spawn(argv, self.root)
        log(f"  {name} took {seconds:.0f} s")
        results, errors = {}, []
        try:
            with open(out) as f:
                report = json.load(f)
        except (OSError, ValueError):
            return results, [f"{name} wrote no report (exit {code})"]
        failed = set()
        for b in report.get("benchmarks", []):
            key = "/".join(part for part in b["run_name"].split("/")
                           if not part.startswith(("iterations:", "real_time", "manual_time")))
            if b.get("error_occurred"):
                if key not in failed:
                    errors.append(f"{key}: {b.get('error_message')}")
                failed.add(key)
            elif b.get("aggregate_name") == "median":
                scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
                results[key] = b["real_time"] * scale
                if "longest" in b:  # a counter in milliseconds: the longest iteration of a repetition
                    results[key + ":longest"] = b["longest"]
        # A repetition that failed leaves no figure, even where the others made a median.
        for key in failed:
            results.pop(key, None)
        if code != 0:
            errors.append(f"{name} exited with {code}: {self.complaints()}")
        return results, errors

    def processes(self, pairs, runs, warmups):
        """Alternates the given (name, argv, cwd) processes; medians of time and peak RSS.

        Also what each run printed, by name; a run that exits with an error
        is an error and has no sample."""
        samples = {name: ([], []) for name, _, _ in pairs}
        printed = {name: [] for name, _, _ in pairs}
        errors = []
        out = os.path.join(self.root, "process.out")
        for i in range(warmups + runs):
            order = pairs if i % 2 == 0 else list(reversed(pairs))
            for name, argv, cwd in order:
                seconds, rss, code = self.spawn(argv, cwd, out)
                if code != 0:
                    errors.append(f"{name} exited with {code}: {self.complaints()}")
                    continue
                printed[name].append(self.output(out).strip())
                if i >= warmups:
                    samples[name][0].append(seconds * 1e3)
                    samples[name][1].append(rss / 1024)
        times = {n: statistics.median(t) for n, (t, _) in samples.items() if t}
        peaks = {n: statistics.median(m) for n, (_, m) in samples.items() if m}
        return times, peaks, errors, printed

    def start_up(self):
        """Start-up next to its limit; every run of both must list the same number of notes."""
        probe, limit = self.exe("bench_startup_probe"), self.exe("bench_startup_limit")
        times, peaks, errors = {}, {}, []
        for notes in (SMALL, LARGE, HUGE):
            runs = (3 if self.quick else 7) if notes == HUGE else (5 if self.quick else 15)
            cwd = os.path.join(self.root, f"tree-{notes}")
            log(f"start-up with {notes} notes ({runs} runs each) ...")
            began = time.monotonic()
            t, p, e, printed = self.processes(
                [(f"program/{notes}", [probe], cwd), (f"limit/{notes}", [limit], cwd)], runs, 2)
            log(f"  took {time.monotonic() - began:.0f} s")
            listed = {name: sorted(set(counts)) for name, counts in printed.items()}
            counts = set().union(*map(set, listed.values()))
            if len(counts) != 1 or not counts.pop().isdigit():
                e.append(f"start-up with {notes} notes: the painted lists differ in length: {listed}")
                t, p = {}, {}
            times.update(t), peaks.update(p), errors.extend(e)
        return times, peaks, errors

    def big_note(self):
        """Opens the big note in fresh processes; both must show it with the same number of lines."""
        gui = self.exe("bench_gui")
        runs = 1 if self.quick else 3
        times, peaks, lines, errors = {}, {}, {}, []
        cwd = self.root
        log(f"opening the {BIG_NOTE} MiB note in fresh processes ({runs} runs each) ...")
        report = os.path.join(self.root, "load.txt")
        for i in range(runs):
            for kind in (("program", "limit") if i % 2 == 0 else ("limit", "program")):
                seconds, rss, code = self.spawn([gui, "--load-once", str(BIG_NOTE), kind], cwd, report)
                text = self.output(report).strip()  # "<ms> ms, <lines> lines"
                parts = text.replace(",", " ").split()
                if code != 0 or len(parts) != 4 or parts[1] != "ms" or parts[3] != "lines":
                    errors.append(f"{BIG_NOTE} MiB note, {kind}: exit {code}, {text!r} {self.complaints()}")
                    continue
                times.setdefault(kind, []).append(float(parts[0]))
                peaks.setdefault(kind, []).append(rss / 1024)
                lines.setdefault(kind, set()).add(int(parts[2]))
        counts = set().union(*lines.values()) if lines else set()
        if len(counts) > 1:
            errors.append(f"{BIG_NOTE} MiB note: the program's and the limit's text boxes hold different line counts "
                          f"(program {sorted(lines.get('program', []))}, limit {sorted(lines.get('limit', []))})")
            times, peaks = {}, {}
        log(f"  took {sum(sum(v) for v in times.values()) / 1e3:.0f} s until painted")
        return ({k: statistics.median(v) for k, v in times.items()},
                {k: statistics.median(v) for k, v in peaks.items()}, errors)

    def json_report(self, cwd, argv, what):
        """Runs one benchmark program in `cwd`; its JSON report (its standard output), peak RSS and an error or None."""
        report = os.path.join(self.root, "report.json")
        _, rss, code = self.spawn(argv, cwd, report)
        if code != 0:
            return None, rss, f"{what}: exit {code}: {self.complaints()}"
        try:
            with open(report) as f:
                return json.load(f), rss, None
        except (OSError, ValueError):
            return None, rss, f"{what}: no report"

    def search_json(self, notes, name, *args):
        """Runs bench_search or bench_search_limit in the tree of `notes` notes; its JSON report, or an error."""
        return self.json_report(os.path.join(self.root, f"tree-{notes}"), [self.exe(name), *args],
                                f"{name} {' '.join(args)} at {notes} notes")

    def keystrokes(self, notes, results, errors):
        """The typing script, each list checked against the answers the limit program computed."""
        cwd = os.path.join(self.root, f"tree-{notes}")
        answers = os.path.join(self.root, f"answers-{notes}.json")
        _, _, code = self.spawn([self.exe("bench_search_limit"), "answers"], cwd, answers)
        if code != 0:
            errors.append(f"bench_search_limit answers at {notes} notes: exit {code}: {self.complaints()}")
            return
        keys, _, error = self.search_json(notes, "bench_search", "keys", "1" if self.quick else "2", answers)
        if error:
            errors.append(error)
            return
        for kind in ("names", "answers"):
            results[f"{kind}/{notes}"] = statistics.median(keys[kind])
            results[f"{kind}-p99/{notes}"] = percentile(keys[kind], 99)
            results[f"{kind}-samples/{notes}"] = len(keys[kind])
        for field in ("first_key", "first_key_after", "filled", "index_bytes", "resident_growth", "own_bytes",
                      "notes"):
            results[f"{field}/{notes}"] = keys[field]
        log(f"  {len(keys['answers'])} keys, each list checked; the names' matches were on show on their own "
            f"(and checked) after {keys['names_checked']} of them; taking such a list took at most "
            f"{keys['names_taken_longest']:.2f} ms")

    def first_searches(self, notes, results, errors):
        """The first search with the index cold next to its limit (and ripgrep), alternating, answers compared.

        The program and the limit must find the same files; ripgrep, which
        searches the texts only, the files the limit found by their text."""
        rg = self.exe_or_none("rg")
        if not rg:
            errors.append("ripgrep (rg) is not installed: no ripgrep row for the first search")
        kinds = ["program", "limit"] + (["rg"] if rg else [])
        runs = 1 if self.quick else 3
        cwd = os.path.join(self.root, f"tree-{notes}")
        listed = os.path.join(self.root, "rg.txt")
        samples = {kind: [] for kind in kinds}
        answers = {kind: [] for kind in kinds}  # per run: the set of files found
        by_text = []  # per limit run: the files it found by their text
        for i in range(runs + 1):  # the first round warms the caches
            for kind in (kinds if i % 2 == 0 else kinds[::-1]):
                if kind == "rg":
                    seconds, _, code = self.spawn([rg, "-l", "-i", "-F", COLD_WORD, "data"], cwd, listed)
                    if code != 0:
                        errors.append(f"rg at {notes} notes: exit {code}: {self.complaints()}")
                        continue
                    files = [line for line in self.output(listed).split("\n") if line]
                    ms = seconds * 1e3
                else:
                    name = "bench_search" if kind == "program" else "bench_search_limit"
                    report, _, error = self.search_json(notes, name, "cold", COLD_WORD)
                    if error:
                        errors.append(error)
                        continue
                    files, ms = report["files"], report["ms"]
                    if kind == "limit":
                        by_text.append(set(report["in_text"]))
                    if len(files) != report["found"] or len(set(files)) != len(files):
                        errors.append(f"{name} cold at {notes} notes: {report['found']} found, "
                                      f"{len(files)} files listed, {len(set(files))} of them different")
                        samples[kind] = None
                answers[kind].append(set(files))
                if i > 0 and samples[kind] is not None:
                    samples[kind].append(ms)
        if not answers["limit"]:
            return
        expected, expected_by_text = answers["limit"][0], by_text[0]
        for kind, want, of_theirs in (("program", expected, answers["program"]), ("limit", expected, answers["limit"]),
                                      ("limit", expected_by_text, by_text), ("rg", expected_by_text, answers.get("rg", []))):
            for got in of_theirs:
                if got != want:
                    errors.append(f"first search at {notes} notes: {kind} found {len(got)} files, "
                                  f"{len(got - want)} of them not expected, {len(want - got)} expected ones missing")
                    samples[kind] = None
                    break
        for kind, key in (("program", "cold"), ("limit", "cold-limit"), ("rg", "cold-rg")):
            if samples.get(kind):
                results[f"{key}/{notes}"] = statistics.median(samples[kind])
        results[f"cold-found/{notes}"] = len(expected)

    def search(self):
        """The save, the keystrokes and the first search, at 100 000 and 1 000 000 notes."""
        results, errors = {}, []
        for notes in (LARGE, HUGE):
            log(f"search at {notes} notes: saves, keystrokes, first searches ...")
            began = time.monotonic()
            saves, _, error = self.search_json(notes, "bench_search", "save", "5" if self.quick else "15")
            if error:
                errors.append(error)
            else:
                results[f"save/{notes}"] = statistics.median(saves["program"])
                results[f"save-limit/{notes}"] = statistics.median(saves["limit"])
                for after in ("save", "other"):
                    results[f"busy-after-{after}/{notes}"] = statistics.median(saves[f"busy_after_{after}"])
                    results[f"busy-after-{after}-longest/{notes}"] = max(saves[f"busy_after_{after}"])
                results[f"busy-after-first-save/{notes}"] = saves["busy_after_save"][0]
            self.keystrokes(notes, results, errors)
            self.first_searches(notes, results, errors)
            log(f"  took {time.monotonic() - began:.0f} s")
        return results, errors

    # ------------------------------------------------------------------ storms

    def storms(self):
        """The storms of bench_storm_maker while the windows show 100 000 notes with the search open.

        Each storm runs in a fresh program (bench_storm run), which starts as
        a fresh start on the folder the storm before left: its memory before
        the storm is the one the earlier storm's memory after is compared
        with (the last with bench_storm fresh). After each storm the limit
        (bench_storm_limit) walks and searches the folder it left: its list
        and its answer must be the program's."""
        results, errors = {}, []
        cwd = os.path.join(self.root, "storm")
        os.makedirs(cwd, exist_ok=True)
        maker = self.exe("bench_storm_maker")
        _, _, code = self.spawn([maker, "prepare"], cwd)
        if code != 0:
            return results, [f"bench_storm_maker prepare: exit {code}: {self.complaints()}"]
        rounds = 1 if self.quick else 2
        log(f"storms ({rounds} rounds of {len(STORMS)}) ...")
        began = time.monotonic()
        runs = []  # (storm, the program's report, the limit's report)
        for round_ in range(rounds):
            for storm in STORMS:
                program, _, error = self.storm_json(cwd, "bench_storm", "run", storm, str(round_), STORM_QUERY, maker)
                limit, _, limit_error = self.storm_json(cwd, "bench_storm_limit", STORM_QUERY)
                if error or limit_error:
                    errors.extend(e for e in (error, limit_error) if e)
                    continue
                mismatch = storm_mismatch(program, limit)
                if mismatch:
                    errors.append(f"storm {storm}, round {round_}: {mismatch}")
                    continue
                runs.append((storm, program, limit))
        fresh, _, error = self.storm_json(cwd, "bench_storm", "fresh", STORM_QUERY)
        if error:
            errors.append(error)
        log(f"  took {time.monotonic() - began:.0f} s")
        memory = {}  # by kind and storm: (after, fresh start) in MiB, the pair with the largest ratio
        for kind in ("heap", "resident"):
            fresh_after = [r[1][f"{kind}_before_kib"] for r in runs[1:]] + ([fresh[f"{kind}_kib"]] if fresh else [])
            for (storm, program, _), fresh_start in zip(runs, fresh_after):
                pair = (program[f"{kind}_after_kib"] / 1024, fresh_start / 1024)
                worst = memory.get((kind, storm))
                if not worst or pair[0] / pair[1] > worst[0] / worst[1]:
                    memory[(kind, storm)] = pair
        for storm, program, limit in runs:
            for key, value in (("busy", program["busy_median"]), ("busy-longest", program["busy_longest"]),
                               ("exact", program["exact_ms"]), ("exact-limit", limit["ms"])):
                results.setdefault(f"storm-{key}/{storm}", []).append(value)
            results.setdefault("storm-note-keys", []).extend(program["note_keys"])
            results.setdefault("storm-search-keys", []).extend(program["search_keys"])
        figures = {}
        for key, values in results.items():
            figures[key] = max(values) if key.startswith("storm-busy-longest") else statistics.median(values)
        for (kind, storm), (after, fresh_start) in memory.items():
            figures[f"storm-{kind}/{storm}"], figures[f"storm-{kind}-fresh/{storm}"] = after, fresh_start
        for kind in ("note", "search"):
            keys = results.get(f"storm-{kind}-keys", [])
            if keys:
                figures[f"storm-{kind}-keys"] = statistics.median(keys)
                figures[f"storm-{kind}-keys-longest"] = max(keys)
                figures[f"storm-{kind}-keys-count"] = len(keys)
        for storm, program, limit in runs:
            log(f"  storm {storm}: {program['changes']} changes in {program['storm_ms']:.0f} ms, "
                f"{program['gaps']} gaps; exact {program['exact_ms']:.0f} ms after its end "
                f"(limit {limit['walk_ms']:.0f} ms walk + {limit['ms'] - limit['walk_ms']:.0f} ms search, "
                f"{limit['threads']} threads); list {program['list']['count']} notes, answer "
                f"{program['answer']['count']}")
        return figures, errors

    def storm_json(self, cwd, name, *args):
        # The maker's path, last of bench_storm run's arguments, says nothing.
        shown = args[:-1] if name == "bench_storm" and args[0] == "run" else args
        return self.json_report(cwd, [self.exe(name), *args], f"{name} {' '.join(shown)}")

    def exe_or_none(self, name):
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
        return None


def storm_mismatch(program, limit):
    """Why the program's list or answer after a storm is not the limit's, or None."""
    for field in ("list", "answer"):
        got, want = program[field], limit[field]
        if (got["count"], got["fingerprint"]) != (want["count"], want["fingerprint"]):
            return (f"the program's {field} ({got['count']} notes) is not the limit's ({want['count']} notes) "
                    f"in the same order")
    got, want = set(program["answer"]["files"]), set(limit["answer"]["files"])
    if got != want or len(got) != len(program["answer"]["files"]):
        return f"the answer's files differ: {len(got - want)} not expected, {len(want - got)} missing"
    return None


def percentile(samples, p):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, limit, unit, target=None, growth=False):
        if value is None or limit is None:
            self.rows.append([figure, "missing", "", "", f"≤ {target}" if target else "", "FAIL"])
            return
        ratio = value / limit
        shown = ratio if not growth else value
        if growth:
            cells = [f"{value:.1f}×", f"{limit:.1f}×"]
        elif unit == "ms":
            cells = [f"{value:.1f} ms", f"{limit:.1f} ms"]
        elif unit == "B":
            cells = [f"{value:.0f} B", f"{limit:.0f} B"]
        else:
            cells = [f"{value:.0f} MiB", f"{limit:.0f} MiB"]
        if target is None:
            verdict, goal = "info", "—"
        else:
            verdict, goal = ("pass" if shown <= target else "FAIL"), f"≤ {target}"
        self.rows.append([figure, *cells, f"{shown:.2f}", goal, verdict])

    def note(self, figure, text, verdict):
        self.rows.append([figure, text, "", "", "completes", verdict])

    def lines(self, markdown=False):
        head = ["Figure", "Program", "Limit", "Ratio", "Target", "Result"]
        if markdown:
            out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
            out += ["| " + " | ".join(r) + " |" for r in self.rows]
            return out
        widths = [max(len(r[i]) for r in self.rows + [head]) for i in range(len(head))]
        fmt = lambda r: "  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths)))
        return [fmt(head), "-" * len(fmt(head))] + [fmt(r) for r in self.rows]

    def missed(self):
        return [r[0] for r in self.rows if r[-1] == "FAIL"]

    def targets(self):
        return [r for r in self.rows if r[-1] in ("pass", "FAIL")]


def build_table(store, gui, index, startup_times, startup_peaks, big_times, big_peaks, big_errors, search, storm):
    t = Table()
    n = lambda k: f"{k:,}".replace(",", " ")
    for notes in (SMALL, LARGE):
        t.add(f"store list + displayName, {n(notes)} notes (limit: getdents walk)",
              store.get(f"BM_StoreList/{notes}"), store.get(f"BM_StoreListLimit/{notes}"), "ms",
              1.5 if notes == LARGE else None)
    for mb in (1, 10, BIG_NOTE):
        t.add(f"store read, {mb} MiB note (limit: one read + normalisation)",
              store.get(f"BM_StoreRead/{mb}"), store.get(f"BM_StoreReadLimit/{mb}"), "ms")
    t.add("store save, 10 MiB note (limit: temp + fsync + rename + folder fsync)",
          store.get("BM_StoreWrite/10"), store.get("BM_StoreWriteLimit/10"), "ms", 1.2)
    for mb in (1, 10):
        t.add(f"recovery journal record, {mb} MiB note changed (limit: text out of the box + durable write)",
              gui.get(f"BM_JournalRecord/{mb}"), gui.get(f"BM_JournalRecordLimit/{mb}"), "ms",
              1.3 if mb == 10 else None)
        t.add(f"… of it on the GUI thread, {mb} MiB note (limit: the same record)",
              gui.get(f"BM_JournalHandOver/{mb}"), gui.get(f"BM_JournalRecordLimit/{mb}"), "ms")
    t.add("a key typed into a changed 1 MiB note (limit: a bare text box with the same text)",
          gui.get("BM_TypeKey/1"), gui.get("BM_TypeKeyLimit/1"), "ms", 1.1)
    t.add(f"find in a note: a key typed into the find field of the {BIG_NOTE} MiB note until painted, "
          "mean of a query's keys (limit: one frame)", gui.get(f"BM_FindKey/{BIG_NOTE}"), FRAME, "ms", 1.0)
    t.add(f"find in a note: the longest key of a query, {BIG_NOTE} MiB note (limit: one frame)",
          gui.get(f"BM_FindKey/{BIG_NOTE}:longest"), FRAME, "ms", 1.0)
    for notes in (SMALL, LARGE):
        t.add(f"showNotes until painted, {n(notes)} notes (limit: walk + model fill + paint)",
              gui.get(f"BM_ShowNotes/{notes}"), gui.get(f"BM_ShowNotesLimit/{notes}"), "ms",
              1.5 if notes == LARGE else None)
    t.add(f"showNotes until painted, {n(LARGE)} notes (limit: model fill + paint only)",
          gui.get(f"BM_ShowNotes/{LARGE}"), gui.get(f"BM_ModelFillLimit/{LARGE}"), "ms")
    for notes in (SMALL, LARGE):
        t.add(f"showNotes refresh while visible, nothing changed, {n(notes)} notes "
              f"(limit: a stat of each folder + paint)",
              gui.get(f"BM_RefreshNotes/{notes}"), gui.get(f"BM_RefreshNotesLimit/{notes}"), "ms",
              2 if notes == LARGE else None)
    for mb in (1, 10):
        t.add(f"NoteWindow::load until painted, {mb} MiB note (limit: read + normalise + setPlainText)",
              gui.get(f"BM_LoadNote/{mb}"), gui.get(f"BM_LoadNoteLimit/{mb}"), "ms",
              1.3 if mb == 10 else None)
    t.add(f"NoteWindow::load until painted, {BIG_NOTE} MiB note (the largest it opens), fresh process",
          big_times.get("program"), big_times.get("limit"), "ms")
    if "program" in big_peaks and "limit" in big_peaks:
        t.add(f"peak memory, {BIG_NOTE} MiB note opened", big_peaks["program"], big_peaks["limit"], "MiB")
    t.note(f"NoteWindow::load of a {BIG_NOTE} MiB note without running out of memory",
           "done" if "program" in big_times and not any("program" in e for e in big_errors) else "failed",
           "pass" if "program" in big_times and not any("program" in e for e in big_errors) else "FAIL")
    for notes in (SMALL, LARGE, HUGE):
        t.add(f"start-up to painted list, {n(notes)} notes (limit: bare window + walk + fill)",
              startup_times.get(f"program/{notes}"), startup_times.get(f"limit/{notes}"), "ms",
              {SMALL: None, LARGE: 1.3, HUGE: 1.2}[notes])
    for notes in (LARGE, HUGE):
        t.add(f"peak memory, start-up with {n(notes)} notes",
              startup_peaks.get(f"program/{notes}"), startup_peaks.get(f"limit/{notes}"), "MiB", 1.3)

    for notes in (LARGE, HUGE):
        t.add(f"save with the list showing {n(notes)} notes (limit: temp + fsync + rename + folder fsync)",
              search.get(f"save/{notes}"), search.get(f"save-limit/{notes}"), "ms", 1.2 if notes == HUGE else None)
    for notes in (LARGE, HUGE):
        for after, what in (("save", "a save"), ("other", "another program's save")):
            t.add(f"the window busy at a stretch after {what} until the list took it in, {n(notes)} notes, "
                  f"median (limit: one frame)",
                  search.get(f"busy-after-{after}/{notes}"), FRAME, "ms", 1.0 if notes == HUGE else None)
            t.add(f"the window busy at a stretch after {what} until the list took it in, {n(notes)} notes, "
                  f"longest (limit: two frames, 33 ms)",
                  search.get(f"busy-after-{after}-longest/{notes}"), TWO_FRAMES, "ms", 1.0 if notes == HUGE else None)
    for notes in (LARGE, HUGE):
        t.add(f"the window busy at a stretch after the first save after start-up until the list took it in, "
              f"{n(notes)} notes (limit: one frame)",
              search.get(f"busy-after-first-save/{notes}"), FRAME, "ms", 1.0 if notes == HUGE else None)
    for notes in (LARGE, HUGE):
        for kind, what, limit, target in (("names", "until the name matches are painted", None, None),
                                          ("answers", "until the whole answer is painted (index warm)", None, None)):
            count = search.get(f"{kind}-samples/{notes}")
            checked = (kind == "names" and notes == HUGE) or (kind == "answers" and notes == LARGE)
            t.add(f"keystroke, {n(notes)} notes, {what}, median of {count} (limit: one frame at 60 Hz)",
                  search.get(f"{kind}/{notes}"), FRAME, "ms", 1.0 if checked else None)
            t.add(f"keystroke, {n(notes)} notes, {what}, 99th percentile (limit: two frames, 33 ms)",
                  search.get(f"{kind}-p99/{notes}"), TWO_FRAMES, "ms", 1.0 if checked and kind == "names" else None)
    for notes in (LARGE, HUGE):
        t.add(f"first search, index cold, {n(notes)} notes, word \"{COLD_WORD}\" "
              f"(limit: the same files read and searched, names too, paths known; list painted)",
              search.get(f"cold/{notes}"), search.get(f"cold-limit/{notes}"), "ms", 1.0 if notes == LARGE else None)
        t.add(f"first search, index cold, {n(notes)} notes, next to ripgrep "
              f"(rg -l -i -F over the folder: a whole process, walk included, texts only)",
              search.get(f"cold/{notes}"), search.get(f"cold-rg/{notes}"), "ms")
    for notes in (LARGE, HUGE):
        count = search.get(f"notes/{notes}")
        index_bytes = search.get(f"index_bytes/{notes}")
        own = search.get(f"own_bytes/{notes}")
        t.add(f"index memory per note, {n(notes)} notes (limit: the note's own text + name)",
              index_bytes / count if index_bytes and count else None, own / count if own and count else None,
              "B", 1.3)
        growth_rss = search.get(f"resident_growth/{notes}")
        t.add(f"resident memory added by the search, per note, {n(notes)} notes (limit: text + name)",
              growth_rss / count if growth_rss and count else None, own / count if own and count else None, "B")
        t.add(f"first key of the first search: the window busy, {n(notes)} notes (limit: one frame)",
              search.get(f"first_key/{notes}"), FRAME, "ms", 1.0 if notes == HUGE else None)
        t.add(f"first key of the first search: the window busy at a stretch after it until its names' matches "
              f"are shown, {n(notes)} notes (limit: one frame)",
              search.get(f"first_key_after/{notes}"), FRAME, "ms", 1.0 if notes == HUGE else None)
    storm_rows(t, storm, n)
    t.add(f"index: fold a {BIG_NOTE} MiB note (limit: its one keystroke search, memmem)",
          index.get(f"BM_FoldNote/{BIG_NOTE}"), index.get(f"BM_SearchNoteLimit/{BIG_NOTE}"), "ms")
    t.add(f"index: one keystroke's search over a {BIG_NOTE} MiB note (limit: memmem over its bytes)",
          index.get(f"BM_SearchNote/{BIG_NOTE}"), index.get(f"BM_SearchNoteLimit/{BIG_NOTE}"), "ms")

    def growth(figure, program_small, program_large, limit_small, limit_large):
        values = (program_small, program_large, limit_small, limit_large)
        if any(v is None for v in values):
            t.add(figure, None, None, "ms", 11, growth=True)
        else:
            t.add(figure, program_large / program_small, limit_large / limit_small, "ms", 11, growth=True)

    growth("growth 10× notes: store list + displayName",
           store.get(f"BM_StoreList/{SMALL}"), store.get(f"BM_StoreList/{LARGE}"),
           store.get(f"BM_StoreListLimit/{SMALL}"), store.get(f"BM_StoreListLimit/{LARGE}"))
    growth("growth 10× notes: showNotes until painted",
           gui.get(f"BM_ShowNotes/{SMALL}"), gui.get(f"BM_ShowNotes/{LARGE}"),
           gui.get(f"BM_ShowNotesLimit/{SMALL}"), gui.get(f"BM_ShowNotesLimit/{LARGE}"))
    growth("growth 10× notes: showNotes refresh",
           gui.get(f"BM_RefreshNotes/{SMALL}"), gui.get(f"BM_RefreshNotes/{LARGE}"),
           gui.get(f"BM_RefreshNotesLimit/{SMALL}"), gui.get(f"BM_RefreshNotesLimit/{LARGE}"))
    growth("growth 10× notes: start-up",
           startup_times.get(f"program/{SMALL}"), startup_times.get(f"program/{LARGE}"),
           startup_times.get(f"limit/{SMALL}"), startup_times.get(f"limit/{LARGE}"))
    big = lambda figure: (search.get(f"{figure}/{LARGE}"), search.get(f"{figure}/{HUGE}"))
    growth("growth 10× notes: start-up, 100 000 → 1 000 000",
           startup_times.get(f"program/{LARGE}"), startup_times.get(f"program/{HUGE}"),
           startup_times.get(f"limit/{LARGE}"), startup_times.get(f"limit/{HUGE}"))
    growth("growth 10× notes: save, 100 000 → 1 000 000", *big("save"), *big("save-limit"))
    growth("growth 10× notes: keystroke, names, median, 100 000 → 1 000 000", *big("names"), FRAME, FRAME)
    growth("growth 10× notes: keystroke, whole answer, median, 100 000 → 1 000 000", *big("answers"), FRAME, FRAME)
    growth("growth 10× notes: first search, index cold, 100 000 → 1 000 000", *big("cold"), *big("cold-limit"))
    return t


def storm_rows(t, storm, n):
    """The storms' rows: the window's gaps, the time until exact, the memory; the keys typed meanwhile."""
    notes = n(LARGE)
    for letter, what in STORMS.items():
        head = f"storm {letter} ({what}), {notes} notes, search open"
        t.add(f"{head}: the window busy at a stretch, median of the gaps (limit: one frame)",
              storm.get(f"storm-busy/{letter}"), FRAME, "ms", 1.0)
        t.add(f"{head}: the window busy at a stretch, longest (limit: two frames, 33 ms)",
              storm.get(f"storm-busy-longest/{letter}"), TWO_FRAMES, "ms", 1.0)
        t.add(f"{head}: list and answer exact after the storm's end (limit: a fresh walk, every file read and "
              f"searched, paths known)", storm.get(f"storm-exact/{letter}"), storm.get(f"storm-exact-limit/{letter}"),
              "ms", 1.5)
        t.add(f"{head}: memory held after the storm, the C library's count (limit: a fresh start on the folder it "
              f"left)", storm.get(f"storm-heap/{letter}"), storm.get(f"storm-heap-fresh/{letter}"), "MiB", 1.1)
        t.add(f"{head}: resident memory after the storm, anonymous pages (limit: a fresh start on the folder it "
              f"left)", storm.get(f"storm-resident/{letter}"), storm.get(f"storm-resident-fresh/{letter}"), "MiB")
    for kind, where in (("note", "the open note"), ("search", "the search field")):
        count = storm.get(f"storm-{kind}-keys-count")
        t.add(f"storms: a key typed into {where} until painted, median of {count} (limit: one frame)",
              storm.get(f"storm-{kind}-keys"), FRAME, "ms", 1.0)
        t.add(f"storms: a key typed into {where} until painted, longest (limit: one frame)",
              storm.get(f"storm-{kind}-keys-longest"), FRAME, "ms", 1.0)


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} cores, Linux {platform.release()}"


def update_docs(table, stamp, took):
    with open(DOCS, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit(f"run-bench: {DOCS} lacks the results markers")
    body = [BEGIN, "", f"Measured {stamp} on {machine()}; the benchmarks took {took:.0f} s (the build not counted).", ""]
    body += table.lines(markdown=True) + ["", END]
    head, rest = text.split(BEGIN, 1)
    tail = rest.split(END, 1)[1]
    with open(DOCS, "w", encoding="utf-8") as f:
        f.write(head + "\n".join(body) + tail)
    log(f"updated {os.path.normpath(DOCS)}")


def remove_data(root):
    """Removes the data sets: waits a while, then leaves the rest to a background rm.

    Deleting 110 000 files that have reached the disk can take minutes on a
    slow or busy disk; the table is out by then, and the run must end.
    """
    began = time.monotonic()
    remover = subprocess.Popen(["rm", "-rf", "--", root], start_new_session=True,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        remover.wait(timeout=REMOVE_WAIT)
        log(f"data sets removed in {time.monotonic() - began:.0f} s")
    except subprocess.TimeoutExpired:
        log(f"data sets still being removed after {REMOVE_WAIT} s; rm -rf {root} goes on in the background")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder configured with -DQUILLET_BENCH=ON")
    parser.add_argument("--update-docs", action="store_true", help="write the table into docs/performance.md")
    parser.add_argument("--strict", action="store_true", help="exit with 1 when a target is missed")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions (a smoke run, noisier)")
    args = parser.parse_args()

    began = time.monotonic()
    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    root = tempfile.mkdtemp(prefix="quillet-bench-")
    try:
        runner = Runner(os.path.abspath(args.build), root, args.quick)
        runner.make_data()
        repetitions = 3 if args.quick else 15
        store, store_errors = runner.google_benchmark("bench_store", repetitions)
        gui, gui_errors = runner.google_benchmark("bench_gui", repetitions)
        index, index_errors = runner.google_benchmark("bench_index", repetitions)
        startup_times, startup_peaks, startup_errors = runner.start_up()
        big_times, big_peaks, big_errors = runner.big_note()
        search, search_errors = runner.search()
        storm, storm_errors = runner.storms()
        took = time.monotonic() - began

        table = build_table(store, gui, index, startup_times, startup_peaks, big_times, big_peaks, big_errors,
                            search, storm)
        errors = (store_errors + gui_errors + index_errors + startup_errors + big_errors + search_errors +
                  storm_errors)
        print()
        print(f"Quillet benchmarks, {stamp}, {machine()}")
        print("Medians; ratio = program / limit measured in the same run "
              "(growth rows: time at 10× the notes / time at the notes before).")
        print()
        print("\n".join(table.lines()))
        print()
        targets, missed = table.targets(), table.missed()
        print(f"{len(targets) - len(missed)} of {len(targets)} targets hold; the benchmarks took {took:.0f} s.",
              flush=True)
        for e in errors:
            print(f"error: {e}", flush=True)
        if errors:
            print(f"{len(errors)} benchmarks or checks failed: the run fails.", flush=True)
        if args.update_docs and errors:
            log(f"{os.path.normpath(DOCS)} left as it was: a table with failed checks is no result")
        elif args.update_docs:
            update_docs(table, stamp, took)
    finally:
        remove_data(root)
    if errors:
        return 1
    return 1 if (missed and args.strict) else 0


if __name__ == "__main__":
    sys.exit(main())
