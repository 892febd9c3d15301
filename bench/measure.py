#!/usr/bin/env python3
"""The timing half of the end-to-end benchmark (bench/run makes the build and the corpus).

Runs verban and wc over the corpus, every command once per round in a fixed order, so that a
drift of the machine touches all of them alike; then prints the medians, the throughputs and
the ratios to wc as a markdown table, and verban's peak resident memory.

Every command runs under LC_ALL=C in a session of its own whose controlling terminal is a
pseudo-terminal of the harness: verban sees a terminal for its keys as it does when started
from one, the same wherever the harness runs, and never touches the harness's own terminal.
"""

import argparse
import errno
import fcntl
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import time
from dataclasses import dataclass, field

MB = 1 << 20
FILE_COUNT = 10_000
# What verban writes behind a file's name when it does not read the file (code page 866, as
# it writes them under LC_ALL=C). With no answer on standard input the question means no.
PASSED_OVER = {
    "asked about as not Russian": "! Возможно, нерусский текст - продолжить".encode("cp866"),
    "empty": "! Пустой файл".encode("cp866"),
    "not text": "! Нетекстовый файл".encode("cp866"),
}


class BenchError(Exception):
    """A step that failed; its text is the one line the user sees."""


@dataclass
class Command:
    label: str
    argv: list
    input_bytes: int
    group: str                 # the wc rows it is set against: "corpus", "files", "mixed" or "utf8"
    output: str = "null"       # standard output: "null", "file" or "terminal"
    dictionary: str = ""       # copied to D.QLM before each run
    reference: str = ""        # a wc row: the flag ("-w" or "-l") that others are set against
    pinned_to: int = 0         # in the series over CPU counts: how many it is pinned to
    unpinned: bool = False     # in that series: the run on every CPU
    times: list = field(default_factory=list)
    exit_codes: list = field(default_factory=list)
    error_lines: list = field(default_factory=list)
    # The exit codes of a run that did its work: qlm check's 1 says it found unknown words.
    good_exits: tuple = (0,)
    memory_of: str = ""        # a row with a word memory: the label of the row it is set against

    @property
    def failed_runs(self):
        return [code not in self.good_exits for code in self.exit_codes]

    @property
    def program(self):
        return self.label.split()[0].rstrip(",")


@dataclass
class MemoryCommand:
    label: str
    cpus: str                  # "1" or "all"
    argv: list
    peaks_kb: list = field(default_factory=list)
    exit_codes: list = field(default_factory=list)
    error_lines: list = field(default_factory=list)


# ---------------------------------------------------------------------------------------
# Running one command

def open_output(kind, scratch, slave):
    if kind == "terminal":
        return os.dup(slave)
    if kind == "file":
        path = os.path.join(scratch, "OUT.TXT")
        return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    return os.open(os.devnull, os.O_WRONLY)


def exec_child(argv, env, scratch, slave, stdin_fd, stdout_fd, stderr_fd):
    """In the forked child: a new session with the pseudo-terminal as its terminal."""
    try:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        os.dup2(stdin_fd, 0)
        os.dup2(stdout_fd, 1)
        os.dup2(stderr_fd, 2)
        os.chdir(scratch)
        os.execvpe(argv[0], argv, env)
    except BaseException:
        pass
    os._exit(127)


def drain(master):
    """Reads the terminal's output until the last program holding it has closed it."""
    while True:
        try:
            if not os.read(master, 1 << 16):
                return
        except OSError as error:
            if error.errno == errno.EIO:
                return
            raise


def run_once(argv, env, scratch, output="null"):
    """Runs argv from scratch with standard input from /dev/null; gives (seconds, exit code).
    The exit code is negative for a signal, 127 when the program could not be started."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    stdin_fd = os.open(os.devnull, os.O_RDONLY)
    stdout_fd = open_output(output, scratch, slave)
    stderr_fd = os.open(os.path.join(scratch, "STDERR.TXT"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            exec_child(argv, env, scratch, slave, stdin_fd, stdout_fd, stderr_fd)
        for fd in (slave, stdin_fd, stdout_fd, stderr_fd):
            os.close(fd)
        # Only a terminal row writes to it; the others hold it for their keys alone, and it
        # must stay open under them until they end.
        if output == "terminal":
            drain(master)
        _, status, _ = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.close(master)
    return seconds, os.waitstatus_to_exitcode(status)


def last_error_line(scratch):
    try:
        with open(os.path.join(scratch, "STDERR.TXT"), "rb") as err:
            lines = err.read().decode("cp866", "replace").strip().splitlines()
    except OSError:
        return ""
    return lines[-1].strip() if lines else ""


# ---------------------------------------------------------------------------------------
# The harness

class Bench:
    def __init__(self, build, rounds):
        self.build = build
        self.rounds = rounds
        self.bin = os.path.join(build, "bin")
        self.verban = os.path.join(self.bin, "verban")
        self.empty = os.path.join(self.bin, "EMPTY.QLM")
        self.corpus = os.path.join(build, "corpus")
        self.scratch = os.path.join(build, "scratch")
        self.cpus = sorted(os.sched_getaffinity(0))
        self.thread_cap = os.environ.get("QLM_THREADS")
        self.env = self.child_environment()
        self.commands = []
        self.memory_commands = []
        self.skipped = []
        self.passed_over = {}

    @staticmethod
    def child_environment():
        env = dict(os.environ)
        env["LC_ALL"] = "C"
        env["TERM"] = "xterm"
        # A thread cap left in the caller's environment would quietly change the rows that
        # are to show every CPU; the rows measure verban as it comes.
        env.pop("QLM_THREADS", None)
        return env

    def size(self, name):
        return os.path.getsize(os.path.join(self.scratch, name))

    def files_bytes(self, name="FILES"):
        folder = os.path.join(self.scratch, name)
        return sum(entry.stat().st_size for entry in os.scandir(folder) if entry.name.endswith(".TXT"))

    # -- set-up ------------------------------------------------------------------------

    def make_scratch(self):
        """A scratch folder that reaches the corpus through links, so that verban's names
        stay short and every run starts from the same place."""
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.scratch)
        for name in ("CORPUS.TXT", "ONE-MB.TXT", "CORPUS-UTF8.TXT", "FILES", "MIXED", "MILLION.TXT"):
            target = os.path.join(self.corpus, name)
            if not os.path.exists(target):
                raise BenchError(f"the corpus lacks {target}; run bench/run to make it")
            os.symlink(os.path.join("..", "corpus", name), os.path.join(self.scratch, name))
        for folder in ("FILES", "MIXED"):
            count = sum(1 for entry in os.scandir(os.path.join(self.scratch, folder)) if entry.name.endswith(".TXT"))
            if count != FILE_COUNT:
                raise BenchError(f"the corpus holds {count} files in {folder} instead of {FILE_COUNT}")

    def verban_offers(self, option):
        """Whether verban's usage text (shown when it is run without arguments) names option."""
        try:
            usage = subprocess.run([self.verban], stdin=subprocess.DEVNULL, capture_output=True,
                                   env=self.env, timeout=60, start_new_session=True).stdout
        except (OSError, subprocess.TimeoutExpired) as error:
            raise BenchError(f"verban could not show its usage text: {error}")
        return re.search(rb"(?<![\w-])" + re.escape(option.encode()) + rb"(?![\w-])", usage) is not None

    def make_corpus_dictionary(self):
        """FULL.QLM: the dictionary of the whole corpus, for the rows that need one filled."""
        full = os.path.join(self.scratch, "FULL.QLM")
        shutil.copyfile(self.empty, full)
        _, code = run_once([self.verban, "CORPUS.TXT", "FULL.QLM", "-O", "-S"], self.env, self.scratch)
        if code != 0:
            raise BenchError(f"verban exited {code} building the corpus dictionary: {last_error_line(self.scratch)}")
        with open(full, "rb") as made, open(self.empty, "rb") as empty:
            if made.read() == empty.read():
                raise BenchError("verban recorded nothing from the corpus (FULL.QLM equals EMPTY.QLM)")

    def make_corpus_memory(self):
        """CORPUS.QLW: a word memory of FULL.QLM for the row of qlm check with a memory, made with
        qlm words import from the runs of Russian letters of the corpus's text once (BASE.TXT),
        in small letters, by this plain count: the row times the memory's lookups, which the
        exact counts hardly change. It lies beside no dictionary, so no other row meets it."""
        qlm = os.path.join(self.bin, "qlm")
        with open(os.path.join(self.corpus, "BASE.TXT"), "rb") as base:
            text = base.read().decode("cp866")
        counts, capitalised = {}, {}
        for run in re.findall(r"[А-Яа-яЁё]+", text):
            form = run.lower()
            if len(form.encode("cp866")) > 64:
                continue
            counts[form] = counts.get(form, 0) + 1
            if run[0] != form[0] and run[1:] == form[1:]:
                capitalised[form] = capitalised.get(form, 0) + 1
        listing = "".join(f"{form}\t{count}\t{capitalised.get(form, 0)}\n" for form, count in counts.items())
        done = subprocess.run([qlm, "words", "import", "-", "CORPUS.QLW", "--dictionary=FULL.QLM"],
                              input=listing.encode(), cwd=self.scratch, capture_output=True, env=self.env)
        if done.returncode != 0:
            raise BenchError(f"qlm words import made no corpus memory: {done.stderr.decode(errors='replace').strip()}")

    def count_passed_over_files(self):
        """How many of the files of each folder verban does not read, by what it says about them."""
        for folder in ("FILES", "MIXED"):
            self.fresh_dictionary(self.empty)
            self.remove_output()
            argv = [self.verban, f"{folder}/*.TXT", "D.QLM", "-O", "-S"]
            _, code = run_once(argv, self.env, self.scratch, "file")
            if code != 0:
                raise BenchError(f"verban exited {code} on the {FILE_COUNT:,} files of {folder}:"
                                 f" {last_error_line(self.scratch)}")
            with open(os.path.join(self.scratch, "OUT.TXT"), "rb") as out:
                said = out.read()
            self.remove_output()
            self.passed_over[folder] = {reason: said.count(text) for reason, text in PASSED_OVER.items()}

    def keep_corpus_output(self):
        """CORPUS-OUT.TXT: what the corpus run writes to a file, for cat to copy."""
        self.fresh_dictionary(self.empty)
        self.remove_output()
        _, code = run_once([self.verban, "CORPUS.TXT", "D.QLM", "-O", "-S"], self.env, self.scratch, "file")
        if code != 0:
            raise BenchError(f"verban exited {code} on the corpus: {last_error_line(self.scratch)}")
        os.replace(os.path.join(self.scratch, "OUT.TXT"), os.path.join(self.scratch, "CORPUS-OUT.TXT"))

    def warm_page_cache(self):
        """Reads every input once, so that the first round does not pay for the disk."""
        names = ["CORPUS.TXT", "ONE-MB.TXT", "CORPUS-UTF8.TXT", "CORPUS-OUT.TXT", "MILLION.TXT"]
        for folder in ("FILES", "MIXED"):
            names += [os.path.join(folder, entry.name) for entry in os.scandir(os.path.join(self.scratch, folder))]
        for name in names:
            with open(os.path.join(self.scratch, name), "rb") as text:
                while text.read(1 << 20):
                    pass

    # -- the commands ------------------------------------------------------------------

    def cpu_list(self, count):
        """The first count CPUs the harness may run on, as taskset writes them."""
        return describe_cpus(self.cpus[:count])

    def define_commands(self):
        corpus_bytes = self.size("CORPUS.TXT")
        files_bytes = self.files_bytes()
        utf8_bytes = self.size("CORPUS-UTF8.TXT")
        build = [self.verban, "CORPUS.TXT", "D.QLM", "-O", "-S"]
        add = self.commands.append

        add(Command("verban, stdout to /dev/null", build, corpus_bytes, "corpus", dictionary=self.empty,
                    unpinned=True))
        add(Command("verban, stdout to a file", build, corpus_bytes, "corpus", output="file", dictionary=self.empty))
        add(Command("verban, stdout to a terminal (pty)", build, corpus_bytes, "corpus", output="terminal",
                    dictionary=self.empty))
        # The bytes that the file row writes, copied by cat: the least that writing them costs.
        add(Command("cat of that output to a file", ["cat", "CORPUS-OUT.TXT"], corpus_bytes, "corpus",
                    output="file"))
        for count in (1, 2, 4, 8):
            if count > len(self.cpus):
                self.skipped.append(f"verban on {count} CPUs: the affinity mask holds only {len(self.cpus)}")
                continue
            cpus = self.cpu_list(count)
            label = f"verban on {count} CPU{'s' if count > 1 else ''} (taskset -c {cpus})"
            add(Command(label, ["taskset", "-c", cpus] + build, corpus_bytes, "corpus", dictionary=self.empty,
                        pinned_to=count))
        full = os.path.join(self.scratch, "FULL.QLM")
        add(Command("verban -E, removing from the corpus dictionary", build + ["-E"], corpus_bytes, "corpus",
                    dictionary=full))
        add(Command(f"verban 'FILES/*.TXT', {FILE_COUNT:,} files", [self.verban, "FILES/*.TXT", "D.QLM", "-O", "-S"],
                    files_bytes, "files", dictionary=self.empty))
        if self.verban_offers("-M"):
            self.memory_rows(build, corpus_bytes)
        else:
            self.skipped.append("verban -M: verban's usage text names no -M")
        mixed_bytes = self.files_bytes("MIXED")
        add(Command(f"verban 'MIXED/*.TXT', {FILE_COUNT:,} files, 4 % not Russian",
                    [self.verban, "MIXED/*.TXT", "D.QLM", "-O", "-S"], mixed_bytes, "mixed", dictionary=self.empty))
        for flag in ("-w", "-l"):
            add(Command(f"wc {flag} CORPUS.TXT", ["wc", flag, "CORPUS.TXT"], corpus_bytes, "corpus", reference=flag))
        for folder, group, what in (("FILES", "files", "files"), ("MIXED", "mixed", "files of MIXED")):
            for flag in ("-w", "-l"):
                # printf is built in, so the 10,000 names never meet the limit on an argument list.
                script = f"set -o pipefail; printf '%s\\0' {folder}/*.TXT | xargs -0 wc {flag}"
                add(Command(f"wc {flag} on the {FILE_COUNT:,} {what}", ["bash", "-c", script],
                            files_bytes if folder == "FILES" else mixed_bytes, group, reference=flag))

        utf8_rows = []
        if self.verban_offers("-U"):
            utf8_rows.append(Command("verban -U CORPUS-UTF8.TXT", [self.verban, "CORPUS-UTF8.TXT", "D.QLM", "-O", "-S", "-U"],
                                     utf8_bytes, "utf8", dictionary=self.empty))
        else:
            self.skipped.append("verban -U CORPUS-UTF8.TXT: verban's usage text names no -U")
        qlm = os.path.join(self.bin, "qlm")
        if os.access(qlm, os.X_OK):
            utf8_rows.append(Command("qlm check D.QLM CORPUS-UTF8.TXT", [qlm, "check", "D.QLM", "CORPUS-UTF8.TXT"],
                                     utf8_bytes, "utf8", dictionary=full, good_exits=(0, 1)))
            utf8_rows.append(Command("qlm check --words=CORPUS.QLW D.QLM CORPUS-UTF8.TXT",
                                     [qlm, "check", "--words=CORPUS.QLW", "D.QLM", "CORPUS-UTF8.TXT"],
                                     utf8_bytes, "utf8", dictionary=full, good_exits=(0, 1)))
            utf8_rows.append(Command("qlm evaluate D.QLM CORPUS-UTF8.TXT",
                                     [qlm, "evaluate", "D.QLM", "CORPUS-UTF8.TXT"], utf8_bytes, "utf8",
                                     dictionary=full))
        else:
            self.skipped.append(f"qlm check D.QLM CORPUS-UTF8.TXT: there is no {qlm}")
        if utf8_rows:
            self.commands += utf8_rows
            for flag in ("-w", "-l"):
                add(Command(f"wc {flag} CORPUS-UTF8.TXT", ["wc", flag, "CORPUS-UTF8.TXT"], utf8_bytes, "utf8",
                            reference=flag))

        one_cpu = ["taskset", "-c", self.cpu_list(1)]
        for name in ("ONE-MB.TXT", "CORPUS.TXT"):
            verban = [self.verban, name, "D.QLM", "-O", "-S"]
            self.memory_commands.append(MemoryCommand(name, "1", self.timed(one_cpu + verban)))
            self.memory_commands.append(MemoryCommand(name, "all", self.timed(verban)))

    def memory_rows(self, build, corpus_bytes):
        """The runs that start a word memory, each beside the same run without one."""
        add = self.commands.append
        add(Command("verban -M, starting a word memory", build + ["-M"], corpus_bytes, "corpus",
                    dictionary=self.empty, memory_of="verban, stdout to /dev/null"))
        million = [self.verban, "MILLION.TXT", "D.QLM", "-O", "-S"]
        million_bytes = self.size("MILLION.TXT")
        add(Command("verban MILLION.TXT, a million distinct forms", million, million_bytes, "million",
                    dictionary=self.empty))
        add(Command("verban -M MILLION.TXT", million + ["-M"], million_bytes, "million", dictionary=self.empty,
                    memory_of="verban MILLION.TXT, a million distinct forms"))
        for flag in ("-w", "-l"):
            add(Command(f"wc {flag} MILLION.TXT", ["wc", flag, "MILLION.TXT"], million_bytes, "million",
                        reference=flag))

    def measure_memory_files(self):
        """Each memory row's file once: its bytes, and its distinct forms (the header's count)."""
        self.memory_files = {}
        for command in self.commands:
            if not command.memory_of:
                continue
            self.fresh_dictionary(command.dictionary)
            _, code = run_once(command.argv, self.env, self.scratch)
            path = os.path.join(self.scratch, "D.QLW")
            if code != 0 or not os.path.exists(path):
                raise BenchError(f"{command.label} made no memory (exit {code}): {last_error_line(self.scratch)}")
            with open(path, "rb") as memory:
                header = memory.read(48)
            forms = struct.unpack_from("<Q", header, 24)[0]
            self.memory_files[command.label] = (os.path.getsize(path), forms)

    def timed(self, argv):
        """argv under GNU time, which forks it from a small process: the peak it reports is
        the program's own, not that of this Python harness."""
        return ["/usr/bin/time", "-f", "%x %M", "-o", os.path.join(self.scratch, "TIME.TXT"), "--"] + argv

    # -- the rounds --------------------------------------------------------------------

    def fresh_dictionary(self, source):
        shutil.copyfile(source, os.path.join(self.scratch, "D.QLM"))
        # No row finds the memory of another beside its dictionary.
        for name in ("D.QLW", ".D.QLW.staged"):
            try:
                os.unlink(os.path.join(self.scratch, name))
            except FileNotFoundError:
                pass

    def remove_output(self):
        try:
            os.unlink(os.path.join(self.scratch, "OUT.TXT"))
        except FileNotFoundError:
            pass

    def run_command(self, command):
        if command.dictionary:
            self.fresh_dictionary(command.dictionary)
        self.remove_output()
        seconds, code = run_once(command.argv, self.env, self.scratch, command.output)
        command.times.append(seconds)
        command.exit_codes.append(code)
        if code != 0:
            command.error_lines.append(last_error_line(self.scratch))

    def run_memory_command(self, command):
        self.fresh_dictionary(self.empty)
        _, code = run_once(command.argv, self.env, self.scratch)
        peak = self.read_peak()
        if peak is None:
            raise BenchError(f"GNU time gave no peak memory for verban on {command.label}")
        command.peaks_kb.append(peak)
        command.exit_codes.append(code)
        if code != 0:
            command.error_lines.append(last_error_line(self.scratch))

    def read_peak(self):
        try:
            with open(os.path.join(self.scratch, "TIME.TXT")) as report:
                fields = report.read().split()
            return int(fields[-1])
        except (OSError, ValueError, IndexError):
            return None

    def measurement_floor(self, argv_prefix):
        """The peak that the wrapper alone reports, around a program that does nothing."""
        _, code = run_once(self.timed(argv_prefix + ["true"]), self.env, self.scratch)
        peak = self.read_peak()
        return peak if code == 0 else None

    def run_rounds(self):
        total = len(self.commands) + len(self.memory_commands)
        for round_number in range(1, self.rounds + 1):
            print(f"bench: round {round_number} of {self.rounds} ({total} commands)", file=sys.stderr, flush=True)
            for command in self.commands:
                self.run_command(command)
            for command in self.memory_commands:
                self.run_memory_command(command)
        self.remove_output()


# ---------------------------------------------------------------------------------------
# The report

def runs_text(count):
    return f"{count} run{'s' if count != 1 else ''}"


def seconds_text(seconds):
    if seconds < 0.1:
        return f"{seconds:.4f}"
    return f"{seconds:.3f}" if seconds < 100 else f"{seconds:.1f}"


def figure_text(value):
    if value >= 100:
        return f"{value:,.0f}"
    return f"{value:.1f}" if value >= 10 else f"{value:.2f}"


def describe_cpus(cpus):
    ranges, start = [], cpus[0]
    for previous, cpu in zip(cpus, cpus[1:] + [None]):
        if cpu != previous + 1:
            ranges.append(str(start) if start == previous else f"{start}-{previous}")
            start = cpu
    return ",".join(ranges)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def source_revision(build):
    root = os.path.dirname(os.path.dirname(os.path.abspath(build)))
    try:
        described = subprocess.run(["git", "-C", root, "describe", "--always", "--dirty"], capture_output=True,
                                   text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return "unknown"
    return described.stdout.strip() or "unknown"


def count_lines(path):
    lines = 0
    with open(path, "rb") as text:
        while block := text.read(1 << 22):
            lines += block.count(b"\n")
    return lines


def print_header(bench):
    corpus = os.path.join(bench.scratch, "CORPUS.TXT")
    size = os.path.getsize(corpus)
    print("## verban end-to-end benchmark\n")
    print(f"- machine: {cpu_model()}, {len(bench.cpus)} CPUs in the affinity mask ({describe_cpus(bench.cpus)}),"
          f" Linux {os.uname().release}")
    print(f"- sources: {source_revision(bench.build)}, Release build in {bench.build}")
    print(f"- corpus: CORPUS.TXT {size:,} bytes ({size / MB:.1f} MB), {count_lines(corpus):,} lines,"
          f" CP866 with CR LF; the same in {FILE_COUNT:,} files FILES/F00000.TXT..F{FILE_COUNT - 1:05d}.TXT,"
          f" and again in MIXED/ with every 25th file turned into Latin letters")
    if bench.thread_cap is not None:
        print(f"- QLM_THREADS={bench.thread_cap} in the harness's environment is not passed on")
    rounds = f"{bench.rounds} round{'s' if bench.rounds > 1 else ''}"
    print(f"- {rounds}, every command once per round in the order below; LC_ALL=C; MB = 1,048,576 bytes")
    print("- verban runs as `verban CORPUS.TXT D.QLM -O -S` from build/bench/scratch, D.QLM a fresh copy of"
          " EMPTY.QLM (for -E, of the corpus's dictionary), standard input /dev/null, standard output"
          " /dev/null unless the row says otherwise\n")


def print_time_table(bench):
    references = {(command.group, command.reference): statistics.median(command.times)
                  for command in bench.commands if command.reference}

    print("| command | median s | range s | MB/s | × wc -w | × wc -l |")
    print("|---|---:|---:|---:|---:|---:|")
    for command in bench.commands:
        median = statistics.median(command.times)
        spread = f"{seconds_text(min(command.times))}–{seconds_text(max(command.times))}"
        speed = command.input_bytes / MB / median
        ratios = [figure_text(median / references[(command.group, flag)]) for flag in ("-w", "-l")]
        failed = " (failed runs)" if any(command.failed_runs) else ""
        print(f"| {command.label}{failed} | {seconds_text(median)} | {spread} | {figure_text(speed)} |"
              f" {ratios[0]} | {ratios[1]} |")
    print()
    print_memory_rows(bench)
    print_scaling(bench)
    print_writing(bench)
    for folder, counts in bench.passed_over.items():
        passed_over = sum(counts.values())
        details = ", ".join(f"{count} {reason}" for reason, count in counts.items() if count)
        print(f"- verban reads {FILE_COUNT - passed_over:,} of the {FILE_COUNT:,} files of {folder}"
              + (f"; it passes over {details}" if details else ""))
    for reason in bench.skipped:
        print(f"- not run: {reason}")
    if bench.skipped:
        print()


def print_memory_rows(bench):
    """Each run with a word memory against the same run without, and its file's size."""
    medians = {command.label: statistics.median(command.times) for command in bench.commands}
    for command in bench.commands:
        if not command.memory_of or command.memory_of not in medians:
            continue
        size, forms = bench.memory_files.get(command.label, (0, 0))
        per_form = f"{size / forms:.2f}" if forms else "unknown"
        print(f"- {command.label}: {medians[command.label] / medians[command.memory_of]:.2f}× the run without"
              f" ({command.memory_of}); its memory {size:,} bytes for {forms:,} distinct forms,"
              f" {per_form} bytes a form")


def print_scaling(bench):
    """How the throughput on the corpus grows with the CPUs, against the run on one."""
    medians = {command.pinned_to: statistics.median(command.times) for command in bench.commands if command.pinned_to}
    medians.update({len(bench.cpus): statistics.median(command.times)
                    for command in bench.commands if command.unpinned})
    if 1 not in medians or len(medians) < 2:
        return
    steps = [f"{count} CPUs {medians[1] / medians[count]:.2f}×" for count in sorted(medians) if count > 1]
    print(f"- throughput against 1 CPU: {', '.join(steps)} (all {len(bench.cpus)}: the /dev/null row)")


def print_writing(bench):
    """What writing the corpus run's output to a file adds: the file row against the larger of
    the /dev/null row and cat's copy of the same bytes."""
    medians = {command.label: statistics.median(command.times) for command in bench.commands}
    null = medians.get("verban, stdout to /dev/null")
    verban = medians.get("verban, stdout to a file")
    cat = medians.get("cat of that output to a file")
    if null and verban and cat:
        print(f"- stdout to a file against the larger of the /dev/null and cat rows: {verban / max(null, cat):.2f}×")


def print_memory_table(bench, floors):
    def peak_text(input_name, cpus):
        for command in bench.memory_commands:
            if command.label == input_name and command.cpus == cpus:
                return f"{max(command.peaks_kb) / 1024:.1f} MB"
        return "not run"

    all_cpus = f"all {len(bench.cpus)} CPUs"
    rounds = f"the highest of {bench.rounds} rounds" if bench.rounds > 1 else "one round"
    print(f"Peak resident memory of verban ({rounds}):\n")
    print(f"| input | 1 CPU (taskset -c {bench.cpu_list(1)}) | {all_cpus} |")
    print("|---|---:|---:|")
    for name in ("ONE-MB.TXT", "CORPUS.TXT"):
        size = os.path.getsize(os.path.join(bench.scratch, name)) / MB
        print(f"| {name} ({size:.1f} MB) | {peak_text(name, '1')} | {peak_text(name, 'all')} |")
    floor_texts = [f"{floor / 1024:.1f} MB" if floor else "unknown" for floor in floors]
    print(f"\nThe measurement's floor (GNU time around `true`, the same way): {floor_texts[0]} on 1 CPU,"
          f" {floor_texts[1]} on all.\n")


def print_exit_codes(bench):
    """Every run's exit code; gives the number of runs that failed (qlm check's 1 is no failure)."""
    failures = []
    runs = {}
    for command in bench.commands + bench.memory_commands:
        program = "verban" if isinstance(command, MemoryCommand) else command.program
        runs[program] = runs.get(program, 0) + len(command.exit_codes)
        errors = iter(command.error_lines)
        good_exits = getattr(command, "good_exits", (0,))
        for round_number, code in enumerate(command.exit_codes, 1):
            if code not in good_exits:
                failures.append(f"- {command.label}, round {round_number}: exit {code}; {next(errors, '')}")
    summary = ", ".join(f"{program} {runs_text(count)}" for program, count in sorted(runs.items()))
    if not failures:
        print(f"Exit codes: every run succeeded ({summary}).")
        return 0
    print(f"Exit codes: {runs_text(len(failures))} failed ({summary}):")
    print("\n".join(failures))
    return len(failures)


def main():
    parser = argparse.ArgumentParser(description="Times verban against wc over the benchmark corpus.")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build", required=True, help="the build folder, holding bin/ and corpus/")
    arguments = parser.parse_args()
    if arguments.rounds < 1:
        raise BenchError("--rounds wants a whole number of at least 1")

    bench = Bench(os.path.abspath(arguments.build), arguments.rounds)
    bench.make_scratch()
    bench.define_commands()
    print("bench: building the corpus dictionary and reading the inputs once", file=sys.stderr, flush=True)
    bench.make_corpus_dictionary()
    if any("--words=CORPUS.QLW" in command.argv for command in bench.commands):
        bench.make_corpus_memory()
    bench.count_passed_over_files()
    bench.keep_corpus_output()
    bench.measure_memory_files()
    bench.warm_page_cache()
    floors = [bench.measurement_floor(["taskset", "-c", bench.cpu_list(1)]), bench.measurement_floor([])]
    bench.run_rounds()

    print_header(bench)
    print_time_table(bench)
    print_memory_table(bench, floors)
    failures = print_exit_codes(bench)
    if failures:
        raise BenchError(f"{runs_text(failures)} failed")


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        print(f"bench: {error}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        print("bench: interrupted", file=sys.stderr)
        sys.exit(130)
