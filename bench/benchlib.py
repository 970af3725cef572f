"""What the benchmarks share: the test files, the origins, the real engine driven through its API,
the peers run under GNU time, and the tables they print."""

import hashlib
import json
import os
import resource
import shutil
import socket
import subprocess
import time
import urllib.error
import urllib.request

MiB = 1 << 20
SIZES = {"256m": 256 * MiB, "1g": 1024 * MiB}
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
RUN_LIMIT = 1800  # seconds one download may take before the run is called failed
POLL = 0.025      # seconds between two looks at Marvolin's state document near the end of a run
# Each look costs the engine CPU that the run then reports: at 120 ms, a 1 GiB download looked at
# every 25 ms took 0.08 s more CPU than one looked at every 100 ms (the dashboard looks once a
# second). So a run is looked at closely only where the end is timed: the last tenth, and after.
POLL_FAR = 0.1

# Each peer as its own command line; {url} and {out} are filled in per run.
PEERS = {
    "aria2c -x16 -s16": ["aria2c", "-x16", "-s16", "--allow-overwrite=true", "--console-log-level=warn",
                         "--summary-interval=0", "--download-result=hide", "-d", "{dir}", "-o", "{name}",
                         "{url}"],
    "axel -n 64": ["axel", "-n", "64", "-q", "-o", "{out}", "{url}"],
    "wget2": ["wget2", "-q", "-O", "{out}", "{url}"],
    "curl": ["curl", "-sS", "-o", "{out}", "{url}"],
}
# How each peer is told to trust the bench's own authority ({ca}) over HTTPS; axel has no such option.
PEER_CA = {
    "aria2c -x16 -s16": ["--ca-certificate={ca}"],
    "wget2": ["--ca-certificate={ca}"],
    "curl": ["--cacert", "{ca}"],
}


def tls_peers(peers, root):
    """`peers` that can trust `root`, each with the option that makes it do so."""
    return {label: [command[0]] + [a.format(ca=root) for a in PEER_CA[label]] + command[1:]
            for label, command in peers.items() if label in PEER_CA}


# A single stream at 2 MiB/s needs over eight minutes for 1 GiB: those peers run throttled only
# when asked to.
SINGLE_STREAM = {"wget2", "curl"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds=10, host="127.0.0.1"):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def make_file(path, size):
    """Random content, so that nothing on the way can compress it; kept when already there."""
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(path + ".tmp", "wb") as f:
        for _ in range(size // (4 * MiB)):
            f.write(os.urandom(4 * MiB))
    os.replace(path + ".tmp", path)


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(4 * MiB):
            h.update(chunk)
    return h.hexdigest()


class BenchCA:
    """A certificate authority of the bench's own and one server certificate it signed for `host`
    (an address), made with openssl in `folder`. Every client is told to trust `root`."""

    def __init__(self, folder, host):
        os.makedirs(folder, exist_ok=True)
        self.root = os.path.join(folder, "ca.pem")
        self.cert = os.path.join(folder, "server.pem")
        self.key = os.path.join(folder, "server.key")
        ca_key, csr, ext = (os.path.join(folder, n) for n in ("ca.key", "server.csr", "server.ext"))
        run = lambda *argv: subprocess.run(["openssl", *argv], check=True, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("req", "-x509", *ec, "-keyout", ca_key, "-out", self.root, "-days", "2",
            "-subj", "/CN=Marvolin bench authority")
        run("req", "-new", *ec, "-keyout", self.key, "-out", csr, "-subj", f"/CN={host}")
        with open(ext, "w") as f:
            f.write(f"subjectAltName=IP:{host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        run("x509", "-req", "-in", csr, "-CA", self.root, "-CAkey", ca_key, "-CAcreateserial",
            "-out", self.cert, "-days", "2", "-extfile", ext)


class Nginx:
    """Debian's nginx serving `data` under /fast/ and /slow/; `wrap` runs it elsewhere, such as in
    another network namespace, at `host`. With `ca` (a BenchCA), the same locations are served over
    HTTPS as well, on `tls_port`."""

    def __init__(self, prefix, data, host="127.0.0.1", port=None, wrap=(), ca=None, tls_port=None):
        self.prefix = prefix
        self.host = host
        self.port = port or free_port()
        self.tls_port = (tls_port or free_port()) if ca else None
        for sub in ("body", "proxy", "fastcgi", "uwsgi", "scgi"):
            os.makedirs(os.path.join(prefix, "tmp", sub), exist_ok=True)
        with open(os.path.join(HERE, "nginx.conf")) as f:
            conf = f.read()
        conf = conf.replace("@PREFIX@", prefix).replace("@DATA@", data).replace("@PORT@", str(self.port))
        conf = conf.replace("@HOST@", host)
        tls = ""
        if ca:
            tls = (f"    listen {host}:{self.tls_port} ssl;\n    ssl_certificate {ca.cert};\n"
                   f"    ssl_certificate_key {ca.key};\n    ssl_protocols TLSv1.2 TLSv1.3;\n"
                   "    ssl_session_cache shared:bench:1m;")
        conf = conf.replace("\n@TLS@\n", "\n" + tls + "\n")
        self.conf = os.path.join(prefix, "nginx.conf")
        with open(self.conf, "w") as f:
            f.write(conf)
        self.proc = subprocess.Popen(list(wrap) + [shutil.which("nginx") or "/usr/sbin/nginx", "-p", prefix,
                                                   "-c", self.conf], stderr=subprocess.DEVNULL)
        wait_for_port(self.port, host=host)
        if ca:
            wait_for_port(self.tls_port, host=host)

    def url(self, location, name, tls=False):
        if tls:
            return f"https://{self.host}:{self.tls_port}/{location}/{name}"
        return f"http://{self.host}:{self.port}/{location}/{name}"

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def _stat_seconds(pid, first, end):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[first:end]) / os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """CPU time of the process and of the children it has waited for (the tools it ran)."""
    return _stat_seconds(pid, 11, 15)


def tool_cpu_seconds(pid):
    """The part of cpu_seconds that the children it has waited for took."""
    return _stat_seconds(pid, 13, 15)


def reuse_memory(folder, size):
    """Writes `size` bytes into a file in `folder` and deletes it, just before a timed run. On this
    VM the host takes back guest memory that has been free for a few seconds, and handing it out
    again costs the kernel dearly, most of all in the large page-cache folios of large writes: 1 GiB
    written in 1 MiB pieces took 1.7 to 2.1 s of system time into memory free for ten seconds, and
    0.18 s right after another such file was deleted. What a run meets depended on what ran before
    it (an engine's second file reuses what its first freed; a fresh engine's first file did not);
    after this write every run, the engine's and each peer's, meets the same."""
    path = os.path.join(folder, "reused-memory.bin")
    piece = bytes(MiB)
    with open(path, "wb") as f:
        for _ in range(size // MiB):
            f.write(piece)
    os.remove(path)


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    """Writing 5 to clear_refs restarts the peak resident size, so each run reports its own."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


class Marvolin:
    """The real engine in a folder of its own, driven through its HTTP API."""

    def __init__(self, binary, folder, env=None, launcher=()):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.port = free_port()
        env = dict(os.environ, MARVOLIN_ALLOW_LOOPBACK="1", **(env or {}))
        # A launcher that execs the engine (wine does) keeps its process id, so /proc measures it.
        self.proc = subprocess.Popen(list(launcher) + [binary, "--server", "--dir", folder, "--port", str(self.port)],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        line = self.proc.stdout.readline().strip()
        if "/#" not in line:
            self.stop()
            raise RuntimeError(f"marvolin printed no dashboard address (got {line!r})")
        self.key = line.split("/#", 1)[1]

    def settle(self, seconds=10):
        """Waits until the engine has the release of the installed media tool, which its first look
        asks the tool for in the background: a user opens the dashboard before adding a link, and
        a first download measures the transfer, not that question."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            tools = self.api("/api/state").get("tools", {})
            if not tools.get("yt-dlp") or tools.get("yt-dlpVersion"):
                return
            time.sleep(0.05)

    def api(self, path, body=None):
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method="POST",
                                     data=json.dumps(body or {}).encode(),
                                     headers={"X-Marvolin-Key": self.key, "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=10) as resp:
                text = resp.read().decode()
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{path}: HTTP {e.code} {e.read().decode().strip()}") from None
        return json.loads(text) if text.strip() else None

    def settings(self, **changes):
        s = self.api("/api/state")
        command = {"Action": "settings", "Limit": s["limit"], "Connections": s["connections"],
                   "Adaptive": s["adaptive"], "RateLimit": s["rateLimit"], "SkipVerify": s["skipVerify"],
                   "AutoResume": s["autoResume"], "Schedule": s["schedule"], "From": s["from"],
                   "Until": s["until"], "HTTP3": s["http3"], "Boost": s["boost"], "LAN": s["lan"],
                   "SignIn": s["signIn"], "Dir": ""}
        command.update(changes)
        self.api("/api/do", command)

    def job(self, job_id):
        for j in self.api("/api/state")["jobs"]:
            if j["ID"] == job_id:
                return j
        raise RuntimeError(f"job {job_id} is gone")

    def download(self, url, trace=False, fields=None, keep=False, reuse=0):
        """Adds `url` (with the add command's further `fields`, such as a mode), waits for the end
        and returns the run's figures; with `trace`, prints every change of the stream count the
        tuner aims at, the open streams and the phase. The job and its file are removed after,
        unless `keep`. With `reuse`, that many bytes of memory are used and freed first (see
        reuse_memory)."""
        pid = self.proc.pid
        if reuse:
            reuse_memory(self.folder, reuse)
        reset_peak(pid)
        cpu0, t0, tools0 = cpu_seconds(pid), time.monotonic(), tool_cpu_seconds(pid)
        job_id = self.api("/api/do", {"Action": "add", "URL": url, **(fields or {})})["ID"]
        lanes, verify_from, verify_to, last_byte = 0, None, None, None
        last_seen = None
        while True:
            j = self.job(job_id)
            now = time.monotonic()
            lanes = max(lanes, j.get("Lanes", 0))
            if trace:
                seen = (j.get("Target"), j.get("Lanes"), j.get("Phase"))
                if seen != last_seen:
                    print(f"    {now - t0:6.2f} s  {j.get('Done', 0) / 1048576:8.1f} MiB  target {seen[0]}"
                          f"  open {seen[1]}  {seen[2]}")
                    last_seen = seen
            if j["Status"] == "verifying" and j.get("Phase") == "Computing SHA-256" and verify_from is None:
                verify_from = now
            if last_byte is None and j.get("Size", 0) > 0 and j.get("Done", 0) >= j["Size"]:
                last_byte = now
            if j["Status"] in ("finished", "failed"):
                verify_to = now
                break
            if now - t0 > RUN_LIMIT:
                raise RuntimeError("marvolin did not finish in time")
            far = j["Status"] == "running" and j.get("Done", 0) < 0.9 * j.get("Size", 0)
            time.sleep(POLL_FAR if far else POLL)
        cpu = cpu_seconds(pid) - cpu0
        tools = tool_cpu_seconds(pid) - tools0
        if j["Status"] == "failed":
            raise RuntimeError(f"marvolin failed: {j['Error']}")
        # The engine's own clock brackets the run exactly; polling only brackets it to POLL.
        wall = (j["Ended"] - j["Created"]) / 1000 if j.get("Ended") and j.get("Created") else now - t0
        verify = verify_to - verify_from if verify_from else None
        # From the first look that saw every byte in to the one that saw the job finished.
        tail = verify_to - last_byte if last_byte is not None else None
        result = {"wall": wall, "cpu": cpu, "tools": tools, "peak": peak_kib(pid) / 1024, "lanes": lanes,
                  "verify": verify, "tail": tail,
                  "sha": j.get("SHA256", ""), "size": j["Size"], "protocol": j.get("Protocol", ""), "id": job_id,
                  "name": j["Name"], "dir": j.get("Dir", "")}
        if not keep:
            self.remove(job_id)
        return result

    def remove(self, job_id):
        """Removes the job and deletes its file."""
        self.api("/api/do", {"Action": "remove", "ID": job_id, "Delete": True})

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run_peer(command, url, out_dir, size):
    name = "peer.bin"
    out = os.path.join(out_dir, name)
    timing = os.path.join(out_dir, "time.txt")
    argv = [a.format(url=url, out=out, dir=out_dir, name=name) for a in command]
    proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", timing] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=RUN_LIMIT)
    if proc.returncode != 0:
        raise RuntimeError(f"exit {proc.returncode}: {proc.stderr.strip()[-200:]}")
    with open(timing) as f:
        e, user, system, rss = f.read().split()[-4:]
    got = os.path.getsize(out)
    flush, flush_cpu = flush_costs(out)
    os.remove(out)
    if got != size:
        raise RuntimeError(f"wrote {got} bytes of {size}")
    return {"wall": float(e), "cpu": float(user) + float(system), "peak": int(rss) / 1024, "size": got,
            "flush": flush, "flush_cpu": flush_cpu}


def flush_costs(path):
    """The wall and CPU seconds that the peer's output still needs to reach the disk once the
    peer has exited.

    Marvolin flushes a finished file to stable storage before it calls the download done, so its
    wall and CPU time already hold this; the peers leave their output in the page cache, and the
    kernel writes it back later on nobody's account. An fsync does that write-back in the caller,
    so its CPU is what the peer left unpaid."""
    usage = resource.getrusage(resource.RUSAGE_SELF)
    cpu0, t0 = usage.ru_utime + usage.ru_stime, time.monotonic()
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return time.monotonic() - t0, usage.ru_utime + usage.ru_stime - cpu0


def print_table(title, rows, reference):
    print(f"\n{title}")
    print(f"  {'tool':<28} {'wall s':>8} {'CPU s':>8} {'peak MiB':>9} {'wall vs ref':>12} {'CPU vs ref':>11}"
          f" {'+flush s':>9} {'+flush CPU':>11}")
    for name, r in rows:
        if "error" in r:
            print(f"  {name:<28} {r['error']}")
            continue
        wall_ratio = r["wall"] / reference["wall"] if reference else float("nan")
        cpu_ratio = r["cpu"] / reference["cpu"] if reference and reference["cpu"] > 0 else float("nan")
        if "flush" in r:
            flushed = f"{r['wall'] + r['flush']:9.2f} {r['cpu'] + r['flush_cpu']:11.2f}"
        else:
            flushed = f"{'(in wall)':>9} {'(in CPU)':>11}"
        print(f"  {name:<28} {r['wall']:8.2f} {r['cpu']:8.2f} {r['peak']:9.1f} {wall_ratio:11.2f}x {cpu_ratio:10.2f}x"
              f" {flushed}")


class Targets:
    def __init__(self):
        self.lines = []

    def check(self, label, met, detail):
        self.lines.append(f"  {'met ' if met else 'MISS'} {label}: {detail}")

    def show(self):
        print("\nTargets")
        print("\n".join(self.lines) if self.lines else "  (none could be judged)")


def marvolin_runs(binary, folder, plan, digest, trace=False, env=None, launcher=(), reuse=0):
    """Runs `plan` (label, settings, url) on one engine; a failed run is reported, not fatal. With
    `reuse`, each run first uses and frees that many bytes of memory (see reuse_memory)."""
    rows = []
    try:
        engine = Marvolin(binary, folder, env, launcher)
        engine.settle()
    except Exception as e:
        return [(label, {"error": f"engine did not start: {e}"}) for label, _, _ in plan]
    try:
        for label, settings, url in plan:
            try:
                if settings:
                    engine.settings(**settings)
                if trace:
                    print(f"  {label}:")
                r = engine.download(url, trace, reuse=reuse)
                if digest and r["sha"] and r["sha"] != digest:
                    r = {"error": f"wrong content: SHA-256 {r['sha']}"}
            except Exception as e:  # one failed run must not hide the others
                r = {"error": str(e)}
            rows.append((label, r))
    finally:
        engine.stop()
    return rows


def peer_runs(peers, url, out_dir, size, skip=(), reuse=0):
    """Runs each of `peers` (label: command) on `url`; a peer that is missing or fails is reported.
    With `reuse`, each run first uses and frees that many bytes of memory (see reuse_memory)."""
    rows = []
    for label, command in peers.items():
        if command[0] in skip:
            continue
        if not shutil.which(command[0]):
            rows.append((label, {"error": "not installed"}))
            continue
        try:
            if reuse:
                reuse_memory(out_dir, reuse)
            rows.append((label, run_peer(command, url, out_dir, size)))
        except Exception as e:
            rows.append((label, {"error": str(e)}))
    return rows


def ok(row):
    return row is not None and "error" not in row
