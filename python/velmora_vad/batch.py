"""Segments of an archive: one segment file per input, resumable, over Dask.

    python3 -m velmora_vad.batch INPUTS... --out DIR [OPTIONS]
    velmora-vad-batch INPUTS... --out DIR [OPTIONS]

INPUTS are files, folders (walked for the audio extensions velmora-vad
reads), globs, or ``--list FILE`` (one path per line). Each input is decided
by the ``velmora-vad`` tool, so that decoding (every format, rate and channel
layout the tool takes) and the segments are exactly the tool's; its output
goes to ``DIR/<the input's relative path>.<format's extension>``, written
beside its final name and renamed into place once complete.

``DIR/manifest.csv`` records every input as the run goes (path, size,
modification time, duration, speech seconds, segments, status, error, the
options' fingerprint); a rerun skips the inputs whose output is complete and
whose size, time and options match, and redoes the rest (``--force`` redoes
everything). A file that fails is recorded and the run goes on; the exit
status is 1 when any input failed, 130 after Ctrl-C.

With no ``--scheduler`` the work runs on a local Dask cluster of worker
processes, one per core (``--workers N``); with ``--scheduler tcp://HOST:PORT``
on an existing cluster, whose workers need this package, the tool and the
same paths to the files (docs/batch.md).
"""

import argparse
import csv
import glob
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

# Extensions the tool's decoder (libsndfile) reads, lower case.
AUDIO_EXTENSIONS = frozenset((
    ".wav", ".wave", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".aif", ".aiff", ".aifc",
    ".au", ".snd", ".caf", ".w64", ".rf64", ".voc", ".nist", ".sph", ".sf", ".ircam",
    ".paf", ".mat", ".mat4", ".mat5", ".pvf", ".xi", ".htk", ".sds", ".avr", ".wve",
))

# Output format: (tool's --format word, extension added to the input's name).
FORMATS = {
    "text": ".txt",
    "csv": ".csv",
    "json": ".json",
    "rttm": ".rttm",
    "audacity": ".labels.txt",
}

MANIFEST = "manifest.csv"
MANIFEST_FIELDS = ("path", "size", "mtime_ns", "duration_s", "speech_s", "segments", "status",
                   "error", "fingerprint", "output")
TEMP_MARK = ".velmora-batch-"


class BatchError(Exception):
    """A usage or set-up error: reported in one line, exit status 2."""


# --- inputs ---------------------------------------------------------------

def _is_audio(path: str) -> bool:
    return os.path.splitext(path)[1].lower() in AUDIO_EXTENSIONS


def _mirror_name(path: str) -> str:
    """The relative name a file given by itself keeps under the output folder:
    its path when relative (without '.' and '..' parts), its name when absolute."""
    if os.path.isabs(path):
        return os.path.basename(path)
    parts = [p for p in Path(os.path.normpath(path)).parts if p not in (".", "..")]
    return os.path.join(*parts) if parts else os.path.basename(path)


def collect_inputs(inputs: Sequence[str], list_file: Optional[str]) -> List[Tuple[str, str]]:
    """(path, relative output name) of every input, in order, without repeats."""
    given: List[str] = list(inputs)
    if list_file is not None:
        try:
            with open(list_file, encoding="utf-8") as f:
                given += [line.rstrip("\r\n") for line in f if line.strip()]
        except OSError as e:
            raise BatchError(f"--list {list_file}: {e.strerror}") from e
    found: List[Tuple[str, str]] = []
    for item in given:
        if os.path.isdir(item):
            root = item
            for folder, dirs, files in os.walk(root):
                dirs.sort()
                for name in sorted(files):
                    if _is_audio(name):
                        path = os.path.join(folder, name)
                        found.append((path, os.path.relpath(path, root)))
        elif os.path.exists(item):
            found.append((item, _mirror_name(item)))
        elif glob.has_magic(item):
            matches = sorted(glob.glob(item, recursive=True))
            if not matches:
                raise BatchError(f"{item}: no file matches")
            found += [(m, _mirror_name(m)) for m in matches if os.path.isfile(m)]
        else:
            raise BatchError(f"{item}: no such file or folder")
    seen: Dict[str, str] = {}
    unique: List[Tuple[str, str]] = []
    for path, rel in found:
        real = os.path.realpath(path)
        if real in seen:
            continue
        seen[real] = rel
        unique.append((path, rel))
    names: Dict[str, str] = {}
    for path, rel in unique:
        if rel in names:
            raise BatchError(f"{path} and {names[rel]} would write the same output ({rel}): "
                             "give their folders instead, or rename one")
        names[rel] = path
    return unique


# --- options --------------------------------------------------------------

def tool_arguments(opts: argparse.Namespace) -> List[str]:
    """The velmora-vad options of a run, from the batch runner's (the Python
    package's names)."""
    args = ["--format", opts.format]
    # --auto is the tool's default too; given, it keeps the options (and so
    # the fingerprints of earlier runs) as they were. Its note of the choice
    # on stderr is read only when the tool fails.
    if opts.fixed:
        args.append("--fixed")
    else:
        args.append("--auto")
    if opts.mode is not None:
        args += ["--mode", str(opts.mode)]
    for name, flag in (("attenuation", "--attenuation"), ("threshold", "--threshold"),
                       ("hangover", "--hangover"), ("min_speech_ms", "--min-speech"),
                       ("min_silence_ms", "--min-silence"), ("pad_ms", "--pad"),
                       ("block_ms", "--block-ms"), ("channel", "--channel")):
        value = getattr(opts, name)
        if value is not None:
            args += [flag, _number(value)]
    if opts.no_warmup:
        args.append("--no-warmup")
    return args + list(opts.tool_option)


def _number(value: float) -> str:
    return str(int(value)) if float(value).is_integer() else repr(float(value))


def tool_version(tool: str) -> str:
    try:
        done = subprocess.run([tool, "--version"], capture_output=True, text=True, check=False,
                              timeout=60)
    except OSError as e:
        raise BatchError(f"the tool {tool} cannot run: {e.strerror}") from e
    if done.returncode != 0:
        raise BatchError(f"the tool {tool} cannot run: {_last_line(done.stderr)}")
    return done.stdout.strip()


def fingerprint(version: str, args: Sequence[str]) -> str:
    """What makes two runs' outputs the same: the tool's version and options."""
    text = json.dumps([version, list(args)])
    return hashlib.sha256(text.encode()).hexdigest()[:16]


def find_tool(given: Optional[str]) -> str:
    tool = given or os.environ.get("VELMORA_VAD_TOOL") or shutil.which("velmora-vad")
    if not tool:
        raise BatchError("velmora-vad not found: install it on every machine of the run, "
                         "or give --tool PATH (or VELMORA_VAD_TOOL)")
    return os.path.abspath(tool)


# --- one input (runs on a worker) -----------------------------------------

def _last_line(text: str) -> str:
    """The last line of a message, without the tool's name before it."""
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    line = lines[-1] if lines else "no message"
    return line[len("velmora-vad: "):] if line.startswith("velmora-vad: ") else line


def remove_stale_temporaries(output: str) -> None:
    """Temporary files of an output left by a run that was killed. A tool
    process that outlived its worker writes on into the file it was given,
    unlinked here, so nothing of it stays."""
    folder, name = os.path.split(output)
    for stale in glob.glob(os.path.join(glob.escape(folder or "."),
                                        "." + glob.escape(name) + TEMP_MARK + "*")):
        try:
            os.unlink(stale)
        except FileNotFoundError:
            pass


_SEGMENT_PATTERNS = {
    # start and end seconds of each segment line, per format
    "text": re.compile(r"^(?:.*: )?(\d+\.\d+) (\d+\.\d+)$"),
    "audacity": re.compile(r"^(\d+\.\d+)\t(\d+\.\d+)\t"),
}
_TEXT_SUMMARY = re.compile(r": duration (\d+\.\d+) s, voice ")


def segment_summary(fmt: str, text: str) -> Tuple[Optional[float], float, int]:
    """(duration if the output gives it, speech seconds, segments) of one
    input's output in the tool's format."""
    spans: List[Tuple[float, float]] = []
    duration: Optional[float] = None
    if fmt == "json":
        doc = json.loads(text)
        entry = doc["files"][0]
        duration = float(entry["duration_s"])
        spans = [(float(s["start"]), float(s["end"])) for s in entry["segments"]]
    elif fmt == "csv":
        rows = list(csv.reader(io.StringIO(text)))
        spans = [(float(r[1]), float(r[2])) for r in rows[1:] if len(r) >= 3]
    elif fmt == "rttm":
        for line in text.splitlines():
            f = line.split()
            if len(f) >= 5 and f[0] == "SPEAKER":
                spans.append((float(f[3]), float(f[3]) + float(f[4])))
    else:
        for line in text.splitlines():
            m = _SEGMENT_PATTERNS[fmt].match(line)
            if m:
                spans.append((float(m.group(1)), float(m.group(2))))
            elif fmt == "text":
                s = _TEXT_SUMMARY.search(line)
                if s:
                    duration = float(s.group(1))
    return duration, sum(end - start for start, end in spans), len(spans)


def _duration_of(path: str) -> Optional[float]:
    try:
        import soundfile
        info = soundfile.info(path)
        return info.frames / info.samplerate if info.samplerate > 0 else None
    except Exception:  # noqa: BLE001 - any reader failure: duration unknown
        return None


def run_one(tool: str, args: Sequence[str], fmt: str, path: str, output: str,
            run_started_ns: int) -> Dict[str, object]:
    """Decides one input with the tool, writes its output beside the final name
    and renames it into place. Returns the manifest's row (never raises for a
    file that fails: that is its status). An output renamed into place since
    the run started is kept as it is: the task ran before, on a worker that was
    lost before its result reached the client, and every output is written
    once."""
    row: Dict[str, object] = {"path": path, "output": output, "duration_s": "", "speech_s": "",
                              "segments": "", "error": ""}
    try:
        st = os.stat(path)
        row["size"], row["mtime_ns"] = st.st_size, st.st_mtime_ns
    except OSError as e:
        row.update(size="", mtime_ns="", status="failed", error=f"{path}: {e.strerror}")
        return row
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    remove_stale_temporaries(output)
    try:
        if os.stat(output).st_mtime_ns >= run_started_ns:
            with open(output, encoding="utf-8", errors="replace") as f:
                return _done(row, path, *segment_summary(fmt, f.read()))
    except FileNotFoundError:
        pass
    except (OSError, ValueError, KeyError, IndexError):
        pass  # not readable as this format's output: made anew below
    folder, name = os.path.split(output)
    temp = os.path.join(folder, f".{name}{TEMP_MARK}{os.getpid()}")
    try:
        with open(temp, "wb") as out:
            done = subprocess.run([tool, *args, path], stdout=out, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, check=False)
            out.flush()
            os.fsync(out.fileno())
        if done.returncode != 0:
            row.update(status="failed", error=_last_line(done.stderr.decode("utf-8", "replace")))
            os.unlink(temp)
            return row
        with open(temp, encoding="utf-8", errors="replace") as f:
            duration, speech, count = segment_summary(fmt, f.read())
        os.replace(temp, output)
    except OSError as e:
        try:
            os.unlink(temp)
        except OSError:
            pass
        row.update(status="failed", error=f"{output}: {e.strerror}")
        return row
    return _done(row, path, duration, speech, count)


def _done(row: Dict[str, object], path: str, duration: Optional[float], speech: float,
          count: int) -> Dict[str, object]:
    if duration is None:
        duration = _duration_of(path)
    row.update(status="done", duration_s="" if duration is None else f"{duration:.6f}",
               speech_s=f"{speech:.6f}", segments=count)
    return row


def run_chunk(tool: str, args: Sequence[str], fmt: str, items: Sequence[Tuple[str, str]],
              run_started_ns: int) -> List[Dict[str, object]]:
    """run_one over a few inputs: one task of the cluster."""
    return [run_one(tool, args, fmt, path, output, run_started_ns) for path, output in items]


def chunk_size(inputs: int, workers: int) -> int:
    """Inputs per task: enough that the scheduler's cost per task (about a
    millisecond) is small beside the task's (about 15 ms a file), few enough
    that every worker has several tasks and an interrupted run loses little."""
    return max(1, min(32, inputs // (4 * workers)))


# --- the manifest ---------------------------------------------------------

def read_manifest(path: str) -> Dict[str, Dict[str, str]]:
    """The latest row of every input in an existing manifest."""
    rows: Dict[str, Dict[str, str]] = {}
    try:
        with open(path, newline="", encoding="utf-8") as f:
            for row in csv.DictReader(f):
                if row.get("path") is not None:
                    rows[row["path"]] = row
    except FileNotFoundError:
        pass
    return rows


class Manifest:
    """The manifest, rewritten once from the previous run's latest rows, then
    appended to and flushed row by row, so that it survives a crash."""

    def __init__(self, path: str, previous: Dict[str, Dict[str, str]]):
        temp = path + TEMP_MARK + str(os.getpid())
        with open(temp, "w", newline="", encoding="utf-8") as f:
            w = csv.DictWriter(f, MANIFEST_FIELDS, extrasaction="ignore")
            w.writeheader()
            for row in previous.values():
                w.writerow(row)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
        self._file = open(path, "a", newline="", encoding="utf-8")
        self._writer = csv.DictWriter(self._file, MANIFEST_FIELDS, extrasaction="ignore")

    def add(self, row: Dict[str, object]) -> None:
        """Appends a row; flushed at once, so that it survives the process."""
        self._writer.writerow(row)
        self._file.flush()

    def sync(self) -> None:
        """Makes the rows so far survive the machine too."""
        os.fsync(self._file.fileno())

    def close(self) -> None:
        self.sync()
        self._file.close()


def is_current(row: Optional[Dict[str, str]], path: str, output: str, print_: str) -> bool:
    """True when the manifest says the input's output is complete for these
    options and the input has not changed since."""
    if row is None or row.get("status") not in ("done", "skipped"):
        return False
    if row.get("fingerprint") != print_ or not os.path.isfile(output):
        return False
    try:
        st = os.stat(path)
    except OSError:
        return False
    return row.get("size") == str(st.st_size) and row.get("mtime_ns") == str(st.st_mtime_ns)


# --- progress -------------------------------------------------------------

class Progress:
    """A bar on a terminal (tqdm), a line every 10 s otherwise."""

    def __init__(self, total: int, stream=sys.stderr):
        self.total, self.done, self.audio_s, self.failed = total, 0, 0.0, 0
        self.start = self.last = self.finished = time.monotonic()
        self.startup_s = 0.0
        self.stream = stream
        self.bar = None
        if stream.isatty():
            try:
                from tqdm import tqdm
                self.bar = tqdm(total=total, unit="file", file=stream, dynamic_ncols=True)
            except ImportError:
                pass

    def started(self) -> None:
        """The cluster is up: rates count from here, start-up apart."""
        now = time.monotonic()
        self.startup_s = now - self.start
        self.start = self.finished = now

    def rates(self) -> Tuple[float, float]:
        """Files and audio hours per second, from the cluster's start to the
        latest result."""
        elapsed = max(self.finished - self.start, 1e-9)
        return self.done / elapsed, self.audio_s / 3600.0 / elapsed

    def update(self, row: Dict[str, object]) -> None:
        self.done += 1
        self.finished = time.monotonic()
        if row.get("status") == "failed":
            self.failed += 1
        try:
            self.audio_s += float(row.get("duration_s") or 0.0)
        except ValueError:
            pass
        files_s, hours_s = self.rates()
        if self.bar is not None:
            self.bar.set_postfix_str(f"{hours_s:.3f} audio h/s, {self.failed} failed",
                                     refresh=False)
            self.bar.update(1)
        elif time.monotonic() - self.last >= 10.0:
            self.last = time.monotonic()
            left = (self.total - self.done) / files_s if files_s > 0 else 0.0
            print(f"velmora-vad-batch: {self.done}/{self.total} files, {files_s:.1f} files/s, "
                  f"{hours_s:.3f} audio h/s, {self.failed} failed, about {left:.0f} s left",
                  file=self.stream, flush=True)

    def message(self, line: str) -> None:
        """A line above the bar (or among the periodic lines)."""
        if self.bar is not None:
            self.bar.write(line, file=self.stream)
        else:
            print(line, file=self.stream, flush=True)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


# --- the run --------------------------------------------------------------

def parse_args(argv: Optional[Sequence[str]]) -> argparse.Namespace:
    p = argparse.ArgumentParser(
        prog="velmora-vad-batch",
        description="Voice segments of many files, one segment file per input, resumable, "
                    "on a local Dask cluster or an existing one.")
    p.add_argument("inputs", nargs="*", metavar="INPUT",
                   help="files, folders (walked recursively) or globs")
    p.add_argument("--list", metavar="FILE", help="also the paths in FILE, one per line")
    p.add_argument("--out", required=True, metavar="DIR", help="the output folder")
    p.add_argument("--format", choices=sorted(FORMATS), default="csv",
                   help="the tool's output format (default csv)")
    p.add_argument("--force", action="store_true", help="redo every input")
    p.add_argument("--workers", type=int, metavar="N",
                   help="local worker processes (default: the cores)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="an existing Dask scheduler, e.g. tcp://HOST:8786")
    p.add_argument("--tool", metavar="PATH",
                   help="velmora-vad to run (default: $VELMORA_VAD_TOOL, then PATH)")
    g = p.add_argument_group("decisions (the Python package's names; automatic by default)")
    g.add_argument("--fixed", action="store_true", help="the device's fixed settings")
    g.add_argument("--mode", type=int, choices=range(4), help="aggressiveness preset 0-3")
    g.add_argument("--attenuation", type=float, metavar="DB")
    g.add_argument("--threshold", type=float, metavar="DB")
    g.add_argument("--hangover", type=int, metavar="FRAMES")
    g.add_argument("--min-speech-ms", type=float, metavar="MS")
    g.add_argument("--min-silence-ms", type=float, metavar="MS")
    g.add_argument("--pad-ms", type=float, metavar="MS")
    g.add_argument("--block-ms", type=float, metavar="MS")
    g.add_argument("--channel", type=int, metavar="N")
    g.add_argument("--no-warmup", action="store_true")
    g.add_argument("--tool-option", action="append", default=[], metavar="OPT",
                   help="another velmora-vad option, passed as it is (repeatable)")
    opts = p.parse_args(argv)
    if not opts.inputs and opts.list is None:
        p.error("no input: give files, folders, globs or --list FILE")
    if opts.workers is not None and opts.workers < 1:
        p.error("--workers takes 1 or more")
    if opts.workers is not None and opts.scheduler:
        p.error("--workers applies to the local cluster, not to --scheduler")
    return opts


def _start_client(opts: argparse.Namespace):
    import logging

    from distributed import Client, LocalCluster
    if opts.scheduler:
        return Client(opts.scheduler, timeout="30s"), None
    cluster = LocalCluster(n_workers=opts.workers or os.cpu_count() or 1, threads_per_worker=1,
                           processes=True, dashboard_address=None,
                           silence_logs=logging.ERROR)
    return Client(cluster), cluster


def run(opts: argparse.Namespace) -> int:
    tool = find_tool(opts.tool)
    args = tool_arguments(opts)
    print_ = fingerprint(tool_version(tool), args)
    inputs = collect_inputs(opts.inputs, opts.list)
    os.makedirs(opts.out, exist_ok=True)
    manifest_path = os.path.join(opts.out, MANIFEST)
    previous = {} if opts.force else read_manifest(manifest_path)
    ext = FORMATS[opts.format]
    todo: List[Tuple[str, str]] = []
    skipped = 0
    for path, rel in inputs:
        output = os.path.join(opts.out, rel + ext)
        if is_current(previous.get(path), path, output, print_):
            previous[path] = dict(previous[path], status="skipped")
            skipped += 1
        else:
            previous.pop(path, None)
            todo.append((path, output))
    manifest = Manifest(manifest_path, previous)
    run_started_ns = time.time_ns()
    progress = Progress(len(todo))
    failed = done = 0
    client = cluster = None
    interrupted = False
    pending: Dict[object, List[Tuple[str, str]]] = {}
    try:
        if todo:
            from distributed import as_completed
            client, cluster = _start_client(opts)
            progress.started()
            workers = max(1, sum(client.nthreads().values()))
            size = chunk_size(len(todo), workers)
            chunks = iter([todo[i:i + size] for i in range(0, len(todo), size)])
            ready = as_completed(with_results=True, raise_errors=False)

            def submit_next() -> None:
                chunk = next(chunks, None)
                if chunk is not None:
                    fut = client.submit(run_chunk, tool, args, opts.format, chunk,
                                        run_started_ns, pure=False)
                    pending[fut] = chunk
                    ready.add(fut)

            for _ in range(2 * workers):
                submit_next()
            for batch_ in ready.batches():
                for fut, result in batch_:
                    chunk = pending.pop(fut)
                    if fut.status != "finished":  # lost for good (its workers died)
                        why = _last_line(str(result))
                        result = [{"path": path, "output": output, "status": "failed",
                                   "error": f"{path}: the task failed: {why}"}
                                  for path, output in chunk]
                    for row in result:
                        row["fingerprint"] = print_
                        manifest.add(row)
                        progress.update(row)
                        if row["status"] == "failed":
                            failed += 1
                            progress.message(f"velmora-vad-batch: {row['error']}")
                        else:
                            done += 1
                    submit_next()
                manifest.sync()
    except KeyboardInterrupt:
        interrupted = True
    finally:
        progress.close()
        manifest.close()
        if client is not None:
            for fut in list(pending):
                fut.cancel()
            client.close()
        if cluster is not None:
            cluster.close()
            # The local workers are gone: nothing of theirs is half written.
            for chunk in pending.values():
                for _, output in chunk:
                    remove_stale_temporaries(output)
    files_s, hours_s = progress.rates()
    total = len(inputs)
    if interrupted:
        print(f"velmora-vad-batch: interrupted: {done + skipped} of {total} inputs done, "
              f"{failed} failed; run again to continue", file=sys.stderr)
        return 130
    print(f"velmora-vad-batch: {done} done, {skipped} skipped, {failed} failed of {total} "
          f"inputs ({progress.audio_s / 3600.0:.3f} audio hours; {files_s:.1f} files/s, "
          f"{hours_s:.3f} audio h/s once started, {progress.startup_s:.2f} s to start); "
          f"manifest {manifest_path}", file=sys.stderr)
    return 1 if failed else 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    opts = parse_args(argv)
    try:
        return run(opts)
    except BatchError as e:
        print(f"velmora-vad-batch: {e}", file=sys.stderr)
        return 2
    except OSError as e:
        # The output folder or the manifest could not be written (a full
        # disk, a read-only folder): one line, and the run stops.
        where = f"{e.filename}: " if e.filename else ""
        print(f"velmora-vad-batch: {where}{e.strerror or e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    # Run as a module: the workers import the tasks from the package, not from
    # __main__, so the package's own copy runs.
    from velmora_vad.batch import main as _package_main
    sys.exit(_package_main())
