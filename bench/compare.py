#!/usr/bin/env python3
"""Times fenwold and marrish against the tools a user could take instead, and against plain copies.

    python3 bench/compare.py [--build DIR] [--windows-build DIR] [--pairs N] [--size-mib M]

Generates, with a fixed seed, a cp866 text of 256 MiB (Russian words, punctuation, CR LF line
ends, tables drawn with box characters) and its windows-1251 counterpart (the same text through
our own table), then runs every command on it, each right after a run of each of the three
floors, plain copies that recode nothing: cat, dd bs=64K and dd bs=512K, on the same input, so
that each command and its floors see the same state of a shared, noisy machine. Each command's
ratio is the median over the pairs of its time divided by the time of the floor, the fastest of
the three in that pair (so that one floor's bad run does not move it); the ratio to dd bs=64K
alone, the floor of earlier versions of this benchmark, is kept beside it. Of the plain floors,
cat is the kernel's own copy: it copies a file into a file inside the kernel (copy_file_range),
page cache to page cache, no byte through the program. Our programs flush their outputs to the disk
before they end (fdatasync), which the plain copies do not: each pair also runs three durable
floors, cat followed by sync of the output, dd bs=128K conv=fdatasync and dd bs=512K
conv=fdatasync, and the ratio to the fastest of those is reported beside ("x durable"). For each
command it also reports the median processor time (user + system, from wait4) of its runs and
its ratio to cat's in the same pair ("cpu x cat", what the kernel's own copy costs), its system
time and minor page faults, its peak resident memory (/usr/bin/time -v), for our two programs
the time per byte at 1, 16 and 256 MiB, and the start-up cost: a run that prints the usage text
against /bin/true. Then the case of an archive of many small DOS files: 2,000 files of 4 KiB,
cut from the same texts, converted one run per file from a shell loop, against the same loop
copying each file with dd bs=64K (and, for the durable ratio, with dd bs=64K conv=fdatasync),
and the loops of the peers that convert one file per run (iconv, tr) for reference. Then, when
the Windows build is there (fenwold.exe, marrish.exe and plain_copy_windows.exe) and wine is
installed, the Windows programs under wine on the same input against a plain ReadFile/WriteFile
copy with 64 KiB and 512 KiB buffers, and the same copies with FlushFileBuffers before the close
("x durable"), built by the same toolchain and run under the same wine. The rows of short runs
(our programs at 1 and 16 MiB, the Windows programs) take three times the pairs of the others
(--pairs). Last, the targets: each figure that has one beside the most it may be, a miss marked
with a cross.

A run whose ratio is more than twice its command's median is flagged and listed with its system
time and page faults; a line starting "warning:" says when the machine looked unstable (flagged
runs, floors that varied, or a load above half the cores), so that noise is not read as a result.

Every output goes to a file in a temporary folder beside the build (the same disk as the
inputs), removed before each run and with the folder at the end. Our programs run with standard
input from /dev/null, so that a replace prompt could never wait. A missing peer is installed when
running as root, otherwise skipped with a line that says so. Uses only the standard library.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
SEED = 866

# The rows whose runs take a tenth of a second or so (our programs at 1 and 16 MiB, the Windows
# programs under wine) time this many times the pairs of the others: medians of five such pairs
# moved by 5 to 10% from one run of the benchmark to the next, and three times as many cost a
# few seconds.
SHORT_ROWS_PAIRS = 3

# Peers and the Debian packages that hold them.
PACKAGES = {"iconv": "libc-bin", "uconv": "icu-devtools", "tr": "coreutils", "dd": "coreutils",
            "cat": "coreutils",
            "/usr/bin/time": "time"}

WORDS = (
    "и в не на я быть он с что а по это она этот к но они мы как из у который то за свой весь "
    "год от так о для ты же все тот мочь вы человек такой его сказать только или ещё бы себя "
    "один как уже до время если сам когда другой вот говорить наш мой знать стать при чтобы дело "
    "жизнь кто первый очень два день её новый рука даже во со раз где там под можно ну какой "
    "после их работа без самый потом надо хотеть ли слово идти большой должен место иметь "
    "ничто то сейчас тут лицо каждый друг нет теперь ни глаз тоже тогда видеть вопрос через да "
    "здесь дом да потому сторона какой-то думать сделать страна жить чем мир об последний "
    "случай голова более делать что-то смотреть ребёнок просто конечно сила российский конец "
    "перед несколько вид система всегда основной хорошо ведь город оказаться почти общий "
    "право отношение решение пусть область поэтому между тысяча любой образ час понимать "
    "земля главный часть вода кроме счёт деньги товар цена склад отчёт ёлка юг объём щит эхо "
    "фонд цех шаг чай жёлтый зелёный Москва Россия Пётр Иван Мария Ольга январь февраль"
).split()

# Single-line and double-line box drawing, and the shades.
BOX = {"single": "┌─┬┐│├┼┤└┴┘", "double": "╔═╦╗║╠╬╣╚╩╝", "mixed": "╒═╤╕│╞╪╡╘╧╛"}


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(4, 16))]
    words[0] = words[0][:1].upper() + words[0][1:]
    for i in range(1, len(words) - 1):
        if rng.random() < 0.12:
            words[i] += rng.choice([",", ",", ",", ";", ":", " -"])
    if rng.random() < 0.05:
        words[rng.randrange(len(words))] = "\"" + rng.choice(WORDS) + "\""
    if rng.random() < 0.1:
        words.append(str(rng.randint(1, 1999)))
    return " ".join(words) + rng.choice([".", ".", ".", ".", "!", "?", "..."])


def paragraph_lines(rng, width=72):
    text = " ".join(sentence(rng) for _ in range(rng.randint(2, 8)))
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    lines.append(line)
    return lines


def table_lines(rng):
    tl, h, tm, tr_, v, ml, mm, mr, bl, bm, br = BOX[rng.choice(list(BOX))]
    widths = [rng.randint(6, 16) for _ in range(rng.randint(2, 5))]

    def rule(left, mid, right):
        return left + mid.join(h * w for w in widths) + right

    def row():
        cells = []
        for w in widths:
            cell = rng.choice(WORDS) if rng.random() < 0.6 else str(rng.randint(0, 99999))
            cells.append(" " + cell[: w - 2].ljust(w - 1))
        return v + v.join(cells) + v

    lines = [rule(tl, tm, tr_), row(), rule(ml, mm, mr)]
    lines += [row() for _ in range(rng.randint(2, 12))]
    lines.append(rule(bl, bm, br))
    if rng.random() < 0.3:
        lines.append("".join(rng.choice("░▒▓█▄▀") for _ in range(rng.randint(10, 60))))
    return lines


def generate_cp866(path, size):
    """A cp866 text of exactly `size` bytes, the same for every run (fixed seed)."""
    rng = random.Random(SEED)
    blocks = []  # text blocks, each a paragraph or a table and an empty line, in cp866
    for _ in range(20000):
        lines = table_lines(rng) if rng.random() < 0.04 else paragraph_lines(rng)
        blocks.append(("\r\n".join(lines) + "\r\n\r\n").encode("cp866"))
    written = 0
    with open(path, "wb") as out:
        while written < size:
            chunk = b"".join(rng.choices(blocks, k=4096))[: size - written]
            out.write(chunk)
            written += len(chunk)


def read_tables(build):
    dump = os.path.join(build, "bench", "code_table_dump")
    if not os.access(dump, os.X_OK):
        sys.exit(f"missing {dump}: build the project first (cmake --build {build})")
    tables = dict(line.split() for line in subprocess.check_output([dump], text=True).splitlines())
    return (bytes.fromhex(tables["Cp866ToWin1251"]), bytes.fromhex(tables["Win1251ToCp866"]),
            tables["kernel"])


def translate_file(src, dst, table):
    with open(src, "rb") as i, open(dst, "wb") as o:
        while block := i.read(64 * 1024):
            o.write(block.translate(table))


def prefix_file(src, dst, size):
    with open(src, "rb") as i, open(dst, "wb") as o:
        o.write(i.read(size))


def tr_sets(table):
    return ("".join(f"\\{b:03o}" for b in range(256)), "".join(f"\\{b:03o}" for b in table))


PYTHON_TRANSLATE = (
    "import sys\n"
    "t = bytes.fromhex(sys.argv[1])\n"
    "with open(sys.argv[2], 'rb') as i, open(sys.argv[3], 'wb') as o:\n"
    "    while b := i.read(65536):\n"
    "        o.write(b.translate(t))\n"
)


class Run:
    """One timed run: seconds from spawn to exit, its user and system time, its minor page
    faults (from wait4) and its exit status."""

    def __init__(self, wall, usage, status):
        self.wall, self.user, self.sys = wall, usage.ru_utime, usage.ru_stime
        self.cpu = self.user + self.sys
        self.faults, self.status = usage.ru_minflt, status


class Command:
    """One timed command: argv, and where its standard input and output go."""

    def __init__(self, name, argv, stdin="/dev/null", stdout="/dev/null", output=None, env=None):
        self.name, self.argv, self.stdin, self.stdout = name, argv, stdin, stdout
        self.output = output  # the file the command writes, removed before each run
        self.env = env

    def remove_output(self):
        if self.output and os.path.exists(self.output):
            os.remove(self.output)

    def spawn(self, argv=None):
        actions = [(os.POSIX_SPAWN_OPEN, 0, self.stdin, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, self.stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                    0o644),
                   (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
        argv = argv or self.argv
        env = dict(os.environ, **(self.env or {}))
        return os.posix_spawn(argv[0], argv, env, file_actions=actions)

    def run(self):
        """The timed run."""
        self.remove_output()  # outside the timing: freeing the last run's blocks takes a while
        start = time.perf_counter()
        pid = self.spawn()
        _, status, usage = os.wait4(pid, 0)
        return Run(time.perf_counter() - start, usage, os.waitstatus_to_exitcode(status))

    def peak_kib(self, time_tool, work):
        report = os.path.join(work, "time-report")
        self.remove_output()
        pid = self.spawn([time_tool, "-v", "-o", report] + self.argv)
        os.waitpid(pid, 0)
        with open(report) as f:
            for line in f:
                if "Maximum resident set size" in line:
                    return int(line.split(":")[1])
        return None


FLOOR_NAMES = ("cat", "dd bs=64K", "dd bs=512K")
# The most the ratio to the fastest durable floor may be at the short sizes.
# (its place among the targets, the most it may be)
SIZED_TARGETS = {MIB: (3, 1.00), 16 * MIB: (1, 0.90)}
# Plain copies that flush the output to the disk before they end, as our programs do.
DURABLE_FLOOR_NAMES = ("cat && sync", "dd bs=128K conv=fdatasync", "dd bs=512K conv=fdatasync")
OLD_FLOOR = "dd bs=64K"  # the floor of earlier versions, kept for comparison


def floor_commands(tools, src, out):
    """The plain copies of `src` to `out` that recode nothing, by name."""
    return {
        "cat": Command("cat", [tools["cat"], src], stdout=out, output=out),
        "dd bs=64K": Command("dd bs=64K", [tools["dd"], f"if={src}", f"of={out}", "bs=64K",
                                           "status=none"], output=out),
        "dd bs=512K": Command("dd bs=512K", [tools["dd"], f"if={src}", f"of={out}", "bs=512K",
                                             "status=none"], output=out),
        **{f"dd bs={kib}K conv=fdatasync": Command(
            f"dd bs={kib}K conv=fdatasync",
            [tools["dd"], f"if={src}", f"of={out}", f"bs={kib}K", "conv=fdatasync", "status=none"],
            output=out) for kib in (128, 512)},
        "cat && sync": Command("cat && sync", ["/bin/sh", "-c", 'cat "$1" > "$2" && sync "$2"',
                                               "sh", src, out], output=out),
    }


class Pairs:
    """Each command's runs, each beside one run of every floor on the same input, and what
    they say. A command's ratio in a pair is its time over the fastest floor's time in that
    pair (the floor), so that one floor's bad run does not move it; its ratio to one floor
    (dd bs=64K, the old floor) is kept beside it."""

    def __init__(self, floor_names, durable_names=DURABLE_FLOOR_NAMES):
        self.floor_names = floor_names
        self.durable_names = durable_names  # timed in each pair too, for the durable ratio
        self.times = {}   # command name -> [Run]
        self.floors = {}  # command name -> {floor name -> [Run]}, index by index with times

    def time(self, name, command, floors, round_number):
        """One pair: the floors, in an order that turns with the round, then the command."""
        every = self.floor_names + self.durable_names
        shift = round_number % len(every)
        order = every[shift:] + every[:shift]
        runs = self.floors.setdefault(name, {f: [] for f in every})
        for floor_name in order:
            runs[floor_name].append(floors[floor_name].run())
        self.times.setdefault(name, []).append(command.run())

    def pair_floors(self, name, durable=False):
        """The fastest floor's time in each pair of `name` (of the durable floors, or else of
        the plain ones)."""
        names = self.durable_names if durable else self.floor_names
        return [min(self.floors[name][f][i].wall for f in names)
                for i in range(len(self.times[name]))]

    def durable_ratio(self, name):
        """The median of the command's time over the fastest durable floor's in its pair."""
        return statistics.median(t.wall / f for t, f in
                                 zip(self.times[name], self.pair_floors(name, durable=True)))

    def processor_ratio(self, name, floor_name="cat"):
        """The median of the command's processor time (user + system) over that of `floor_name`
        in its pair: cat copies a file into a file inside the kernel (copy_file_range), so its
        processor time is what the copy itself costs the machine."""
        return statistics.median(t.cpu / max(f.cpu, 1e-6) for t, f in
                                 zip(self.times[name], self.floors[name][floor_name]))

    def floor_processor_ratio(self, floor_name, to="cat"):
        """A floor's processor time over that of `to` in the same pair, the median."""
        return statistics.median(run.cpu / max(other.cpu, 1e-6) for name in self.floors
                                 for run, other in zip(self.floors[name][floor_name],
                                                       self.floors[name][to]))

    def floor_runs(self, floor_name):
        """(that floor's run, the fastest floor's time in its pair), over every pair."""
        return [(run, fastest) for name in self.floors
                for run, fastest in zip(self.floors[name][floor_name], self.pair_floors(name))]

    def floor_median(self, floor_name):
        return statistics.median(run.wall for run, _ in self.floor_runs(floor_name))

    def floor_ratio(self, floor_name):
        """That floor's median time over the fastest floor's in the same pair."""
        return statistics.median(run.wall / fastest for run, fastest in self.floor_runs(floor_name))

    def fastest_count(self, floor_name):
        return sum(run.wall == fastest for run, fastest in self.floor_runs(floor_name))

    def ratios(self, name, floor_name=None):
        floors = (self.pair_floors(name) if floor_name is None
                  else [r.wall for r in self.floors[name][floor_name]])
        return [t.wall / f for t, f in zip(self.times[name], floors)]

    def ratio(self, name, floor_name=None):
        return statistics.median(self.ratios(name, floor_name))

    def flagged(self):
        """(what, pair, its run, its ratio, the floor's time or None) for every run whose ratio
        to the floor is more than twice its command's median, and every floor run more than
        twice that floor's median."""
        found = []
        for name, runs in self.times.items():
            ratios = self.ratios(name)
            middle = statistics.median(ratios)
            floors = self.pair_floors(name)
            for i, ratio in enumerate(ratios):
                if ratio > 2 * middle:
                    found.append((name, i + 1, runs[i], ratio, floors[i]))
        for floor_name in self.floor_names:
            middle = self.floor_median(floor_name)
            for name in self.floors:
                for i, run in enumerate(self.floors[name][floor_name]):
                    if run.wall > 2 * middle:
                        found.append((f"{floor_name} (floor, beside {name})", i + 1, run,
                                      run.wall / middle, None))
        return found

    def spread(self):
        """The slowest of the pairs' floors over the fastest."""
        walls = [w for name in self.times for w in self.pair_floors(name)]
        return max(walls) / min(walls)


def print_flagged(pairs, label):
    for name, pair, run, ratio, floor_run in pairs.flagged():
        beside = (f", {ratio:.2f} x the floor beside it ({floor_run:.3f} s)"
                  if floor_run else f", {ratio:.2f} x its median")
        print(f"  flagged ({label}): {name}, pair {pair}: {run.wall:.3f} s{beside}; system "
              f"{run.sys:.3f} s, {run.faults} minor faults")


def find_tool(name, as_root, notes):
    path = shutil.which(name) if not name.startswith("/") else (name if os.access(name, os.X_OK)
                                                                else None)
    if path:
        return path
    package = PACKAGES[name]
    if as_root:
        subprocess.run(["apt-get", "install", "-y", package], stdout=subprocess.DEVNULL,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        path = shutil.which(name) if not name.startswith("/") else (
            name if os.access(name, os.X_OK) else None)
        if path:
            return path
    notes.append(f"skipped {name}: not installed (Debian package {package}; run as root to "
                 "install it)")
    return None


def median_ratio(times, floors):
    return statistics.median(t.wall / f.wall for t, f in zip(times, floors))


def print_table(pairs, names, peak, checks, old_floor=OLD_FLOOR, old_label="x dd64K"):
    """The rows of `names` in `pairs`, after a row for each floor; the column `old_label` is
    the ratio to `old_floor` alone."""
    with_cat = "cat" in pairs.floor_names
    print(f"{'command':56} {'ratio':>6} {'min':>6} {'max':>6} {old_label:>7} {'x durable':>9} "
          f"{'cpu':>7} {'cpu x cat' if with_cat else '':>9} {'system':>7} {'faults':>7} "
          f"{'peak RSS':>10}  output")
    total = sum(len(runs) for runs in pairs.times.values())
    for floor_name in pairs.floor_names + pairs.durable_names:
        runs = [run for run, _ in pairs.floor_runs(floor_name)]
        old = pairs.floor_median(floor_name) / pairs.floor_median(old_floor)
        to_cat = f"{pairs.floor_processor_ratio(floor_name):.2f}" if with_cat else ""
        print(f"{floor_name + ' (floor)':56} {pairs.floor_ratio(floor_name):6.2f} {'':>6} {'':>6} "
              f"{old:7.2f} {'':>9} {statistics.median(r.cpu for r in runs):6.3f}s {to_cat:>9} "
              f"{statistics.median(r.sys for r in runs):6.3f}s "
              f"{statistics.median(r.faults for r in runs):7.0f} "
              f"{fmt_kib(peak.get(floor_name))}  median {pairs.floor_median(floor_name):.3f} s, "
              f"fastest in {pairs.fastest_count(floor_name)} of {total} pairs")
    for name in names:
        ratios = pairs.ratios(name)
        runs = pairs.times[name]
        durable = f"{pairs.durable_ratio(name):.2f}" if pairs.durable_names else ""
        to_cat = f"{pairs.processor_ratio(name):.2f}" if with_cat else ""
        print(f"{name:56} {statistics.median(ratios):6.2f} {min(ratios):6.2f} {max(ratios):6.2f} "
              f"{pairs.ratio(name, old_floor):7.2f} {durable:>9} "
              f"{statistics.median(r.cpu for r in runs):6.3f}s {to_cat:>9} "
              f"{statistics.median(r.sys for r in runs):6.3f}s "
              f"{statistics.median(r.faults for r in runs):7.0f} {fmt_kib(peak.get(name))}  "
              f"{checks.get(name, '')}")


def instability(all_pairs):
    """Why the machine looked unstable during the run, or None."""
    reasons = []
    flagged = sum(len(pairs.flagged()) for pairs in all_pairs)
    if flagged:
        reasons.append(f"{flagged} flagged runs")
    spread = max(pairs.spread() for pairs in all_pairs)
    if spread > 2:
        reasons.append(f"the fastest floor's slowest run took {spread:.1f} times its fastest")
    load = os.getloadavg()[0]
    cores = len(os.sched_getaffinity(0))
    if load > cores / 2:
        reasons.append(f"load average {load:.1f} on {cores} cores")
    return "; ".join(reasons) if reasons else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build directory (default: build)")
    parser.add_argument("--windows-build", default="build-windows",
                        help="the Windows build, timed under wine when it is there "
                             "(default: build-windows)")
    parser.add_argument("--pairs", type=int, default=5, help="interleaved pairs (at least 5)")
    parser.add_argument("--size-mib", type=int, default=256, help="size of the big input")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pairs_count = max(args.pairs, 5)
    size = args.size_mib * MIB
    as_root = os.geteuid() == 0
    notes = []
    targets = []  # (its place in the list, row, figure, the most it may be)
    started = time.monotonic()

    to_win1251, to_cp866, kernel = read_tables(build)
    programs = {name: os.path.join(build, name, name) for name in ("fenwold", "marrish")}
    for name, path in list(programs.items()):
        if not os.access(path, os.X_OK):
            notes.append(f"skipped {name}: {path} is missing (build it first)")
            del programs[name]
    tools = {name: find_tool(name, as_root, notes) for name in ("iconv", "uconv", "tr", "dd",
                                                                "cat", "/usr/bin/time")}
    if not tools["dd"] or not tools["cat"]:
        sys.exit("dd or cat is missing: there is no floor to measure against")

    work = tempfile.mkdtemp(prefix="compare-", dir=build)
    try:
        cp866 = os.path.join(work, "text.cp866")
        win1251 = os.path.join(work, "text.win1251")
        print(f"generating {size // MIB} MiB of cp866 text (seed {SEED}) in {work} ...",
              flush=True)
        generate_cp866(cp866, size)
        translate_file(cp866, win1251, to_win1251)
        expected = {cp866: win1251, win1251: os.path.join(work, "expected.cp866")}
        translate_file(win1251, expected[win1251], to_cp866)
        out = os.path.join(work, "out")

        def ours(name, src):
            return Command(name, [programs[name], src, out], output=out)

        # (command, its input): every peer does one of our two jobs on the same file.
        jobs = []
        if "fenwold" in programs:
            jobs.append((ours("fenwold", cp866), cp866))
        if "marrish" in programs:
            jobs.append((ours("marrish", win1251), win1251))
        if tools["iconv"]:
            # -c: iconv stops at the first character the target lacks (box drawing, ¦, ¬)
            # unless told to drop it.
            jobs.append((Command("iconv -c -f CP866 -t CP1251",
                                 [tools["iconv"], "-c", "-f", "CP866", "-t", "CP1251", cp866],
                                 stdout=out, output=out), cp866))
            jobs.append((Command("iconv -c -f CP1251 -t CP866",
                                 [tools["iconv"], "-c", "-f", "CP1251", "-t", "CP866", win1251],
                                 stdout=out, output=out), win1251))
        if tools["uconv"]:
            # -c likewise: without it uconv stops at the first box-drawing character.
            jobs.append((Command("uconv -c -f cp866 -t windows-1251",
                                 [tools["uconv"], "-c", "-f", "cp866", "-t", "windows-1251", "-o",
                                  out, cp866], output=out), cp866))
            jobs.append((Command("uconv -c -f windows-1251 -t cp866",
                                 [tools["uconv"], "-c", "-f", "windows-1251", "-t", "cp866", "-o",
                                  out, win1251], output=out), win1251))
        if tools["tr"]:
            for label, src, table in (("cp866 -> windows-1251", cp866, to_win1251),
                                      ("windows-1251 -> cp866", win1251, to_cp866)):
                jobs.append((Command(f"tr (our map, {label})", [tools["tr"], *tr_sets(table)],
                                     stdin=src, stdout=out, output=out, env={"LC_ALL": "C"}),
                             src))
        for label, src, table in (("cp866 -> windows-1251", cp866, to_win1251),
                                  ("windows-1251 -> cp866", win1251, to_cp866)):
            jobs.append((Command(f"python3 bytes.translate 64 KiB ({label})",
                                 [sys.executable, "-c", PYTHON_TRANSLATE, table.hex(), src, out],
                                 output=out), src))

        # Whoever claims to do our job must give our bytes: checked once, outside the timing.
        # The others map by their own tables; their line shows their status and output size.
        checks = {}
        for command, src in jobs:
            status = command.run().status
            if command.name.startswith(("fenwold", "marrish", "tr", "python3")):
                with open(out, "rb") as got, open(expected[src], "rb") as want:
                    same = status == 0 and got.read() == want.read()
                checks[command.name] = "same bytes" if same else f"WRONG OUTPUT (status {status})"
            else:
                written = os.path.getsize(out) if os.path.exists(out) else 0
                checks[command.name] = (f"own map: status {status}, "
                                        f"{written / os.path.getsize(src):.1%} of the input size")

        print(f"timing {len(jobs)} commands, {pairs_count} interleaved pairs each ...",
              flush=True)
        big = Pairs(FLOOR_NAMES)
        floors_of = {src: floor_commands(tools, src, out) for src in (cp866, win1251)}
        for round_number in range(pairs_count):
            # Each round starts one command later, so that no command always follows the same.
            shift = round_number % len(jobs)
            for command, src in jobs[shift:] + jobs[:shift]:
                big.time(command.name, command, floors_of[src], round_number)

        peak = {}
        if tools["/usr/bin/time"]:
            for command in list(floors_of[cp866].values()) + [command for command, _ in jobs]:
                peak[command.name] = command.peak_kib(tools["/usr/bin/time"], work)

        print()
        print(f"machine: {cpu_model()}, {len(os.sched_getaffinity(0))} cores (nproc), up "
              f"{uptime_minutes()} min; lookup kernel {kernel}; input {size // MIB} MiB; ratio: "
              f"median over {pairs_count} pairs of time / time of the fastest of the three floors "
              "(cat, dd bs=64K, dd bs=512K) run just before it on the same input; x dd64K: the "
              "same against dd bs=64K alone; x durable: against the fastest of the floors that "
              "flush (cat && sync, dd bs=128K and bs=512K conv=fdatasync); cpu: user + system; "
              "cpu x cat: against cat's in the same pair (the kernel's own copy, "
              "copy_file_range); cpu, system time and minor faults: medians of the runs")
        print_table(big, [command.name for command, _ in jobs], peak, checks)
        print_flagged(big, f"{size // MIB} MiB")

        sized = []
        if programs:
            print()
            print(f"time per byte, median over {pairs_count * SHORT_ROWS_PAIRS} pairs, each run "
                  "beside the three plain floors and the three that flush, on the same input "
                  f"(the {size // MIB} MiB figures from the pairs above):")
            sizes = [s for s in (MIB, 16 * MIB) if s < size]
            for name, path in programs.items():
                src = cp866 if name == "fenwold" else win1251
                per_byte = {size: statistics.median(r.wall for r in big.times[name]) / size}
                to_floor = {size: (big.ratio(name), big.ratio(name, OLD_FLOOR),
                                   big.durable_ratio(name))}
                targets.append((0, f"{size // MIB} MiB, {name}, x the fastest durable floor",
                                big.durable_ratio(name), 0.80))
                targets.append((2, f"{size // MIB} MiB, {name}, processor time x cat's",
                                big.processor_ratio(name), 1.10))
                if peak.get(name):
                    targets.append((5, f"{size // MIB} MiB, {name}, peak memory (MiB)",
                                    peak[name] / 1024, 8.0))
                for s in sizes:
                    part = os.path.join(work, f"part-{s // MIB}")
                    prefix_file(src, part, s)
                    command = Command(name, [path, part, out], output=out)
                    command.run()  # not timed: the first run after the file was written
                    at_size = Pairs(FLOOR_NAMES)
                    floors = floor_commands(tools, part, out)
                    for round_number in range(pairs_count * SHORT_ROWS_PAIRS):
                        at_size.time(name, command, floors, round_number)
                    per_byte[s] = statistics.median(r.wall for r in at_size.times[name]) / s
                    to_floor[s] = (at_size.ratio(name), at_size.ratio(name, OLD_FLOOR),
                                   at_size.durable_ratio(name))
                    targets.append((SIZED_TARGETS[s][0],
                                    f"{s // MIB} MiB, {name}, x the fastest durable floor",
                                    at_size.durable_ratio(name), SIZED_TARGETS[s][1]))
                    sized.append((f"{name}, {s // MIB} MiB", at_size))
                    os.remove(part)
                cells = "  ".join(
                    f"{s // MIB} MiB {per_byte[s] * 1e9:.3f} ns/B ({to_floor[s][0]:.2f} x the "
                    f"floor, {to_floor[s][2]:.2f} x durable, {to_floor[s][1]:.2f} x dd64K)"
                    for s in sorted(per_byte))
                growth = (f"  {size // MIB} MiB / 16 MiB: {per_byte[size] / per_byte[16 * MIB]:.2f}"
                          if 16 * MIB in per_byte else "")
                print(f"  {name}: {cells}{growth}")
            for label, at_size in sized:
                print_flagged(at_size, label)

            print()
            runs = 200
            true_cmd = Command("/bin/true", ["/bin/true"])
            for name, path in programs.items():
                usage = Command(name, [path])
                true_times, usage_times = [], []
                for _ in range(runs):
                    true_times.append(true_cmd.run())
                    usage_times.append(usage.run())
                ratio = median_ratio(usage_times, true_times)
                print(f"start-up: {name} printing its usage text / /bin/true, median of {runs} "
                      f"pairs: {ratio:.2f} ({statistics.median(r.wall for r in usage_times) * 1e3:.2f}"
                      f" ms vs {statistics.median(r.wall for r in true_times) * 1e3:.2f} ms)")
        if programs:
            print()
            small_files(programs, tools, cp866, win1251, to_win1251, to_cp866, work, pairs_count,
                        targets)
        windows = windows_programs(os.path.abspath(args.windows_build), cp866, win1251, expected,
                                   out, pairs_count * SHORT_ROWS_PAIRS, notes, targets)
        print()
        print_targets(targets)
        unstable = instability([big] + [p for _, p in sized] + ([windows] if windows else []))
        if unstable:
            print(f"warning: the machine looks unstable ({unstable}): read the flagged runs "
                  "before the ratios, and run again on a quiet machine")
        for note in notes:
            print(note)
        print(f"run time: {time.monotonic() - started:.0f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)


SMALL_FILES = 2000
SMALL_SIZE = 4096

# One run of `$2 [args...] IN OUT` per file of folder $1, each output under the same name in
# folder $3; the command's own words follow as $4 on. A run that fails stops the loop.
LOOP_RUN = 'in=$1 out=$2; shift 2; for f in "$in"/*; do "$@" "$f" "$out/${f##*/}" || exit 1; done'
LOOP_DD = ('in=$1 out=$2; for f in "$in"/*; do '
           '"$3" if="$f" of="$out/${f##*/}" bs=64K status=none || exit 1; done')
LOOP_DD_SYNC = ('in=$1 out=$2; for f in "$in"/*; do '
                '"$3" if="$f" of="$out/${f##*/}" bs=64K conv=fdatasync status=none || exit 1; done')
LOOP_STDOUT = ('in=$1 out=$2; shift 2; for f in "$in"/*; do '
               '"$@" "$f" > "$out/${f##*/}" || exit 1; done')
LOOP_STDIN = ('in=$1 out=$2; shift 2; for f in "$in"/*; do '
              '"$@" < "$f" > "$out/${f##*/}" || exit 1; done')


class Loop(Command):
    """A shell loop over the small files, writing into a folder emptied before each run."""

    def __init__(self, name, script, folder, out_folder, words, env=None):
        super().__init__(name, ["/bin/sh", "-c", script, "sh", folder, out_folder, *words],
                         env=env)
        self.out_folder = out_folder

    def remove_output(self):
        shutil.rmtree(self.out_folder, ignore_errors=True)
        os.mkdir(self.out_folder)


def small_files(programs, tools, cp866, win1251, to_win1251, to_cp866, work, pairs, targets):
    """The many-small-files row: one run per file of 4 KiB from a shell loop, against dd's."""
    folders = {}
    for label, src in (("cp866", cp866), ("win1251", win1251)):
        folder = os.path.join(work, f"small-{label}")
        os.mkdir(folder)
        with open(src, "rb") as text:
            for i in range(SMALL_FILES):
                with open(os.path.join(folder, f"F{i:04d}.TXT"), "wb") as f:
                    f.write(text.read(SMALL_SIZE))
        folders[src] = folder
    out_folder = os.path.join(work, "small-out")

    def floor(src):
        return Loop("dd bs=64K loop", LOOP_DD, folders[src], out_folder, [tools["dd"]])

    def durable_floor(src):
        return Loop("dd bs=64K conv=fdatasync loop", LOOP_DD_SYNC, folders[src], out_folder,
                    [tools["dd"]])

    jobs = []  # (loop, its input text, the table its outputs must match or None)
    if "fenwold" in programs:
        jobs.append((Loop("fenwold loop", LOOP_RUN, folders[cp866], out_folder,
                          [programs["fenwold"]]), cp866, to_win1251))
    if "marrish" in programs:
        jobs.append((Loop("marrish loop", LOOP_RUN, folders[win1251], out_folder,
                          [programs["marrish"]]), win1251, to_cp866))
    if tools["iconv"]:
        jobs.append((Loop("iconv -c -f CP866 -t CP1251 loop", LOOP_STDOUT, folders[cp866],
                          out_folder, [tools["iconv"], "-c", "-f", "CP866", "-t", "CP1251"]),
                     cp866, None))
    if tools["tr"]:
        jobs.append((Loop("tr (our map, cp866 -> windows-1251) loop", LOOP_STDIN, folders[cp866],
                          out_folder, [tools["tr"], *tr_sets(to_win1251)], env={"LC_ALL": "C"}),
                     cp866, to_win1251))

    checks = {}
    for loop, src, table in jobs:
        status = loop.run().status
        if table is None:
            checks[loop.name] = f"own map: status {status}"
            continue
        same = status == 0
        for name in sorted(os.listdir(folders[src])) if same else []:
            with open(os.path.join(folders[src], name), "rb") as f:
                want = f.read().translate(table)
            with open(os.path.join(out_folder, name), "rb") as f:
                same = same and f.read() == want
        checks[loop.name] = "same bytes" if same else f"WRONG OUTPUT (status {status})"

    times = {loop.name: [] for loop, _, _ in jobs}
    floors = {loop.name: [] for loop, _, _ in jobs}
    durable_floors = {loop.name: [] for loop, _, _ in jobs}
    for round_number in range(pairs):
        shift = round_number % len(jobs)
        for loop, src, _ in jobs[shift:] + jobs[:shift]:
            floors[loop.name].append(floor(src).run())
            durable_floors[loop.name].append(durable_floor(src).run())
            times[loop.name].append(loop.run())

    floor_all = [r.wall for name in floors for r in floors[name]]
    durable_all = [r.wall for name in durable_floors for r in durable_floors[name]]
    print(f"many small files: {SMALL_FILES} files of {SMALL_SIZE // 1024} KiB, one run per file "
          f"from a shell loop; median over {pairs} pairs of time / time of the same loop with "
          f"dd bs=64K (median {statistics.median(floor_all):.3f} s, "
          f"{statistics.median(floor_all) / SMALL_FILES * 1e3:.3f} ms a file); x durable: the "
          f"same against the loop with dd bs=64K conv=fdatasync (median "
          f"{statistics.median(durable_all):.3f} s)")
    print(f"{'loop':56} {'ratio':>7} {'min':>6} {'max':>6} {'x durable':>9}  output")
    for loop, _, _ in jobs:
        ratios = [t.wall / f.wall for t, f in zip(times[loop.name], floors[loop.name])]
        durable = median_ratio(times[loop.name], durable_floors[loop.name])
        if loop.name.startswith(("fenwold", "marrish")):
            targets.append((4, f"small files, {loop.name}, x the dd conv=fdatasync loop", durable,
                            1.05))
        print(f"{loop.name:56} {statistics.median(ratios):7.2f} {min(ratios):6.2f} "
              f"{max(ratios):6.2f} {durable:9.2f}  {checks[loop.name]}")
    print("(python3 is left out of this row: it would start an interpreter for each file; uconv "
          "too, whose loop took 2.3 to 3.2 times dd's and alone a sixth of the benchmark's time)")


WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
WINDOWS_COPY_KIB = (64, 512)


def windows_programs(windows_build, cp866, win1251, expected, out, pairs_count, notes, targets):
    """The Windows programs under wine on the big input, each beside the plain copies of the
    same toolchain under the same wine; their Pairs, or None when there is nothing to time."""
    exes = {"fenwold.exe": os.path.join(windows_build, "fenwold", "fenwold.exe"),
            "marrish.exe": os.path.join(windows_build, "marrish", "marrish.exe"),
            "copy": os.path.join(windows_build, "bench", "plain_copy_windows.exe")}
    missing = [path for path in exes.values() if not os.path.exists(path)]
    if missing or not os.access(WINE, os.X_OK):
        notes.append("skipped the Windows programs: " + (f"{missing[0]} is missing (build with "
                     "cmake/mingw-w64-x86_64.cmake)" if missing else f"{WINE} is missing "
                     "(Debian package wine64)"))
        return None

    def dos(path):  # wine's drive Z: is the root of the host's files
        return "Z:" + path.replace("/", "\\")

    # A prefix of its own, with one wine server kept running, so that a run starts in a few
    # hundredths of a second instead of a second; gone at the end.
    prefix = tempfile.mkdtemp(prefix="compare-wine-")
    env = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree=;mshtml="}
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL, "env": dict(os.environ, **env)}
    try:
        print(f"\nstarting wine in {prefix} ...", flush=True)
        subprocess.run([WINE, "wineboot", "-i"], **quiet)
        subprocess.run([WINESERVER, "-w"], **quiet)
        subprocess.run([WINESERVER, "-p"], **quiet)
        subprocess.run([WINE, "wineboot"], **quiet)

        def under_wine(name, exe, *words):
            return Command(name, [WINE, exe, *words], output=out, env=env)

        jobs = [(under_wine("fenwold.exe", exes["fenwold.exe"], dos(cp866), dos(out)), cp866),
                (under_wine("marrish.exe", exes["marrish.exe"], dos(win1251), dos(out)),
                 win1251)]
        checks = {}
        for command, src in jobs:
            status = command.run().status
            with open(out, "rb") as got, open(expected[src], "rb") as want:
                same = status == 0 and got.read() == want.read()
            checks[command.name] = "same bytes" if same else f"WRONG OUTPUT (status {status})"
        copy_names = tuple(f"plain copy {kib} KiB" for kib in WINDOWS_COPY_KIB)
        # The same copies with FlushFileBuffers before the output's close, as our programs do.
        flushed_names = tuple(f"{name} + FlushFileBuffers" for name in copy_names)
        floors_of = {src: {**{f"plain copy {kib} KiB": under_wine(f"plain copy {kib} KiB",
                                                                   exes["copy"], str(kib),
                                                                   dos(src), dos(out))
                              for kib in WINDOWS_COPY_KIB},
                           **{f"plain copy {kib} KiB + FlushFileBuffers": under_wine(
                               f"plain copy {kib} KiB + FlushFileBuffers", exes["copy"],
                               str(kib), dos(src), dos(out), "flush")
                              for kib in WINDOWS_COPY_KIB}}
                     for src in (cp866, win1251)}
        windows = Pairs(copy_names, durable_names=flushed_names)
        for round_number in range(pairs_count):
            for command, src in jobs[round_number % 2:] + jobs[:round_number % 2]:
                windows.time(command.name, command, floors_of[src], round_number)
    finally:
        subprocess.run([WINESERVER, "-k"], **quiet)
        shutil.rmtree(prefix, ignore_errors=True)

    print(f"Windows programs under wine ({WINE}), the same input: median over {pairs_count} "
          "pairs of time / time of the faster plain ReadFile/WriteFile copy run just before it "
          "(same toolchain, same wine); x 64K: against the 64 KiB copy alone; x durable: against "
          "the faster of the same copies with FlushFileBuffers before the close")
    for command, _ in jobs:
        median = statistics.median(r.wall for r in windows.times[command.name])
        checks[command.name] += f" (median {median:.3f} s)"
    print_table(windows, [command.name for command, _ in jobs], {}, checks,
                old_floor=copy_names[0], old_label="x 64K")
    print_flagged(windows, "Windows")
    for command, _ in jobs:
        targets.append((6, f"{command.name} under wine, x the faster flushing plain copy",
                        windows.durable_ratio(command.name), 1.00))
    return windows


def print_targets(targets):
    """Each target of the benchmark beside its figure; a miss is marked with a cross."""
    print("targets: the figure, the most it may be, and whether it is met (a median of the "
          "interleaved pairs above; met only when two runs in a row on a quiet machine meet it)")
    for _, row, figure, most in sorted(targets, key=lambda target: target[0]):
        print(f"  {row:64} {figure:6.2f}  <= {most:4.2f}  {'ok' if figure <= most else '✗'}")


def uptime_minutes():
    try:
        with open("/proc/uptime") as f:
            return int(float(f.read().split()[0]) // 60)
    except OSError:
        return "?"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def fmt_kib(kib):
    return f"{kib / 1024:7.1f} MiB" if kib else f"{'n/a':>10}"


if __name__ == "__main__":
    main()
