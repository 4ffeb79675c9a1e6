#!/usr/bin/env python3
"""Coverage of the sampler on data simulated from its own prior.

For one model of the launcher ("bp" or "catbp") and one alphabet:
  1. a random alignment of the study's size is written and the launcher
     (dravel) writes the model's init file for it; that file is the template
     of every chain of the study;
  2. prior-only chains (tempering power 0, no substitution mapping) run from
     the template; every `--prior-thin` cycles after `--prior-burnin` saved
     samples a prior chain's state is one true state. By default every
     replicate has a prior chain of its own, seeded apart, and its true state
     is drawn `--prior-thin` cycles after a start near the prior's bulk: the
     true states are then independent draws (`prior-lags` measures how many
     cycles a prior chain needs to forget where it was);
  3. one alignment is simulated from each true state with the
     posterior-predictive program (ostrel -s -i: the site modes of the true
     state are kept, the site rates and root states are drawn);
  4. for each simulated alignment and each design a chain is made from the
     template (brevold) and run; after burn-in the study records where each
     true value falls among the chain's samples: inside the 50% and 90%
     credibility intervals (the summary program's rule), its rank among a
     thinned set of samples, and the chain's effective size (Geyer's initial
     monotone sequence).

Two designs share the true states and the simulated alignments:
  launcher  the chain starts where the launcher's init file starts it;
  truth     the chain starts at its replicate's true state (validation_start_at
            puts the prior chain's saved sample in place of the initial
            state): a draw from the prior is a draw from the posterior of the
            data simulated from it, so this chain is stationary from the start.

Every chain (the prior chains too) runs as a job through the launcher's batch
path, `dravel -Q -x <dir>`: under an existing Slurm queue (SLURM_CONF set),
else under the one-node queue of scripts/slurm-one-node when this machine can
run it, else with local workers (a qsub stand-in that runs the job script in
the background). At most `--jobs` jobs are in the queue at once.

  coverage.py run --bin build/bin --model bp --out DIR [options]
  coverage.py summarize DIR [DIR...] [--check] [--gross F --ignore P,...]
  coverage.py prior-lags --bin build/bin --model bp --out DIR [--cycles N]
  coverage.py mixing DIR [DIR...] [--parameters P,...]
  coverage.py true-profiles --bin build/bin DIR [DIR...]     ("catbp" studies)
"""

import argparse
import math
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import time
from collections import deque

sys.dont_write_bytecode = True  # nothing written into the source tree
from effective_size import effective_size, lag_correlation

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

CHECKED = {
    "bp": ["length", "meanrate", "gamma", "numberBP", "HPmeanNbBP", "HPstatBPconcentration", "HPmeanLength"],
    "catbp": ["length", "meanrate", "gamma", "numberBP", "HPmeanNbBP", "HPstatBPconcentration", "numberMode",
              "HPmeanLength", "HPmodeAlpha"],
}
DISCRETE = {"numberBP", "numberMode"}
# The mean site rate follows the rate categories drawn last, not the state's
# parameters, so a chain started at the truth need not start at its value.
NOT_IN_STATE = {"meanrate"}
DESIGNS = ["launcher", "truth"]
RANK_DRAWS = 99  # thinned posterior samples the truth is ranked among (ranks 0..99)
ESS_GOAL = 100
# Cycles of a "bp" prior-only chain after which every parameter's lag
# correlation is below about 0.1 (measured with prior-lags, see the README).
PRIOR_SPACING = 400


# ---------------------------------------------------------------- helpers

def run(cmd, cwd, log, env=None):
    with open(os.path.join(cwd, log), "ab") as out:
        return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, env=env).returncode


def write_alignment(path, taxa, sites, letters, rng):
    with open(path, "w") as f:
        kind = "dna" if len(letters) == 4 else "protein"
        f.write("#NEXUS\n\nBegin data;\n    dimensions ntax=%d nchar=%d;\n" % (taxa, sites))
        f.write("    format datatype=%s gap=-;\n    Matrix\n" % kind)
        for t in range(taxa):
            f.write("taxon%d  %s\n" % (t, "".join(rng.choice(letters) for _ in range(sites))))
        f.write(";\nend;\n")


def template_init(args, work):
    """The launcher's init file for the model, written for a random alignment."""
    letters = "ACGT" if args.alphabet == "dna" else "ACDEFGHIKLMNPQRSTVWY"
    write_alignment(os.path.join(work, "start.nex"), args.taxa, args.sites, letters, random.Random(args.seed))
    cmd = [os.path.join(args.bin, "dravel"), "-d", "start.nex", "-f", "template", "-m", args.model,
           "-e", "1", "-z", "1"]
    if args.model == "catbp":
        cmd += ["-n", str(args.modes)]
    if not os.path.exists(os.path.join(work, "init_template")):
        run(cmd, work, "template.log")
    # dravel starts the runner in the background; the template chain saves one sample and ends.
    for _ in range(600):
        if os.path.exists(os.path.join(work, "template.current")):
            break
        time.sleep(0.1)
    with open(os.path.join(work, "init_template")) as f:
        text = f.read()
    if args.model == "catbp":
        # The launcher gives the mean number of breakpoints a flat prior on
        # (0, infinity), which is improper: no true value can be drawn from it.
        # The study uses the exponential prior of mean 1 of the "bp" model.
        text = re.sub(r"(?m)^HPnbBPprior\s+\S+", "HPnbBPprior     Exponential", text)
    return text


def chain_init(template, data, save_every, stop_after, prior):
    text = re.sub(r"(?m)^DataFile\s+.*$", "DataFile        " + data, template)
    text = re.sub(r"(?m)^SaveEvery\s+.*$", "SaveEvery       %d" % save_every, text)
    text = re.sub(r"(?m)^StopAfter\s+.*$", "StopAfter       %d" % stop_after, text)
    if prior:
        # Tempering power 0 and no sampled substitution histories: the moves
        # then see the prior alone (the mapping density is not tempered).
        text = re.sub(r"(?m)^MappSamp\s*\n", "", text)
        text = text.replace("\nInitState", "\nBeta 0\n\nInitState", 1)
    return text


def prior_start(text, rng):
    """Starts the prior chain near the prior's bulk (draws of the exponential
    hyperpriors of mean 1 and a Poisson number of breakpoints) so that its
    burn-in is short."""
    mean_nb = rng.expovariate(1.0)
    number, limit, u = 0, math.exp(-mean_nb), rng.random()
    while u > limit:
        number += 1
        u *= rng.random()
    for key, value in (("MeanLength", rng.expovariate(1.0)), ("Gamma", rng.expovariate(1.0) + 0.05),
                       ("HPmeanNbBP", mean_nb), ("BPnumber", number)):
        text = re.sub(r"(?m)^(%s\s+)\S+$" % key, lambda m: m.group(1) + ("%.6g" % value), text)
    return text


def trace(args, work, name):
    out = subprocess.run([os.path.join(args.bin, "validation_trace"), name], cwd=work, capture_output=True,
                         text=True, check=True).stdout.split("\n")
    head = out[0].split("\t")
    return [dict(zip(head, map(float, line.split("\t")))) for line in out[1:] if line.strip()]


def interval(sorted_values, ci):
    """The summary program's equal-tailed interval of a sorted sample."""
    s = len(sorted_values)
    x = s * ((1 - ci * 0.01) * 0.5)
    return sorted_values[int(x)], sorted_values[int(s - x) - 1]


def rank(truth, values, rng):
    """Rank of the truth among the values, ties broken at random."""
    below = sum(1 for v in values if v < truth)
    equal = sum(1 for v in values if v == truth)
    return below + rng.randint(0, equal)


# ---------------------------------------------------------------- the batch queue

class Queue:
    """Where the launcher's `qsub` goes: Slurm (an existing queue or the
    one-node queue started here) or local workers."""

    def __init__(self, kind, out):
        self.kind, self.env, self.slurm_dir, self.started_here = kind, dict(os.environ), None, False
        if kind == "auto":
            kind = self._detect(out)
        elif kind == "slurm" and "SLURM_CONF" not in os.environ:
            if not self._start_one_node(out):
                sys.exit("coverage: the one-node Slurm queue cannot run here (see %s)" % self.slurm_dir)
        self.kind = kind
        if kind == "local":
            bindir = os.path.join(out, "local-queue")
            os.makedirs(bindir, exist_ok=True)
            target = os.path.join(bindir, "qsub")
            if not os.path.exists(target):
                os.symlink(os.path.join(HERE, "local-qsub"), target)
            self.env["PATH"] = bindir + os.pathsep + self.env.get("PATH", "")

    def _detect(self, out):
        if "SLURM_CONF" in os.environ and shutil.which("squeue") and shutil.which("qsub"):
            if subprocess.run(["squeue", "-h"], capture_output=True).returncode == 0:
                return "slurm"
        if hasattr(os, "geteuid") and os.geteuid() == 0 and self._start_one_node(out):
            return "slurm"
        return "local"

    def _start_one_node(self, out):
        self.slurm_dir = os.path.join(out, "slurm")
        r = subprocess.run([os.path.join(ROOT, "scripts", "slurm-one-node"), "start", self.slurm_dir],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print("coverage: no one-node Slurm queue here: " + r.stderr.strip(), flush=True)
            return False
        key, value = r.stdout.strip().split("\n")[-1].split("=", 1)
        self.env[key] = value
        self.started_here = True
        return True

    def describe(self):
        if self.kind == "local":
            return "local workers (qsub stand-in)"
        return "Slurm" + (" (one-node queue of scripts/slurm-one-node)" if self.started_here else "")

    def close(self):
        if getattr(self, "started_here", False):
            subprocess.run([os.path.join(ROOT, "scripts", "slurm-one-node"), "stop", self.slurm_dir])

    def jobs_in_queue(self):
        """Names of the job scripts Slurm still holds (None for local workers)."""
        if self.kind != "slurm":
            return None
        r = subprocess.run(["squeue", "-h", "-o", "%j"], capture_output=True, text=True, env=self.env)
        return set(r.stdout.split()) if r.returncode == 0 else None

    def submit(self, args, work, name, data):
        cmd = [os.path.join(args.bin, "dravel"), "-Q", "-x", work, "-f", name, "-d", data, "-m", args.model]
        # The job inherits the environment, so its runner takes this chain's seed.
        env = dict(self.env, QUORVANE_SEED=chain_seed(args, work, name))
        return run(cmd, work, name + ".submit.log", env=env) == 0

    def state(self, work, name, queued):
        """'running', 'done' or 'failed' for a submitted chain."""
        finished = os.path.exists(os.path.join(work, name + ".current"))
        if self.kind == "local":
            status = os.path.join(work, "q-" + name + ".status")
            if not os.path.exists(status):
                return "running"
            with open(status) as f:
                ok = f.read().strip() == "0"
            return "done" if ok and finished else "failed"
        if finished:
            return "done"
        # A job that Slurm no longer holds has ended; when squeue cannot say, wait.
        return "running" if queued is None or "q-" + name in queued else "failed"


def run_jobs(queue, args, tasks, on_done, deadline=None):
    """Submits the tasks (work directory, chain, alignment, payload) as jobs,
    at most `--jobs` at once, and calls on_done(task, ok) as each ends.
    Tasks not submitted before the deadline are dropped; their count is returned."""
    pending, running, dropped = deque(tasks), [], 0
    while pending or running:
        while pending and len(running) < args.jobs:
            if deadline is not None and time.time() > deadline:
                dropped = len(pending)
                pending.clear()
                break
            task = pending.popleft()
            work, name, data = task[0], task[1], task[2]
            if queue.submit(args, work, name, data):
                running.append(task)
            else:
                on_done(task, False)
        time.sleep(0.5)
        queued = queue.jobs_in_queue()
        still = []
        for task in running:
            s = queue.state(task[0], task[1], queued)
            if s == "running":
                still.append(task)
            else:
                on_done(task, s == "done")
        running = still
    return dropped


# ---------------------------------------------------------------- the study

def chain_seed(args, work, name):
    """The seed of one chain's programs, from the study's seed and the chain's
    place in it: a study run again with the same seed draws the same states."""
    key = "%d/%s/%s" % (args.seed, os.path.basename(os.path.normpath(work)), name)
    return str(int(hashlib.sha256(key.encode()).hexdigest()[:15], 16))


def make_chain(args, work, name, init_text):
    with open(os.path.join(work, "init_" + name), "w") as f:
        f.write(init_text)
    env = dict(os.environ, QUORVANE_SEED=chain_seed(args, work, "create " + name))
    if run([os.path.join(args.bin, "brevold"), "init_" + name, name], work, name + ".log", env=env) != 0:
        raise RuntimeError("brevold failed on " + os.path.join(work, name))


def record(args, rng, truth, rows):
    """One line per checked parameter: where the truth falls among the samples."""
    lines = []
    for p in CHECKED[args.model]:
        values = [r[p] for r in rows]
        ordered = sorted(values)
        l50, h50 = interval(ordered, 50)
        l90, h90 = interval(ordered, 90)
        t = truth[p]
        step = len(values) / float(RANK_DRAWS)
        thinned = [values[int(k * step)] for k in range(RANK_DRAWS)]
        lines.append((p, "%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%d\t%d\t%d\t%d\t%.1f" % (
            t, sum(values) / len(values), l50, h50, l90, h90, l50 <= t <= h50, l90 <= t <= h90,
            rank(t, thinned, rng), RANK_DRAWS, effective_size(values))))
    return lines


def simulate_alignments(args, work, count, first):
    """One alignment per true state of the prior chain in `work`: replicate<j>.nex
    for its j-th state, the study's replicate first + j.

    The posterior-predictive program draws from a fixed seed, so each run of it
    starts the same random stream: taken as they come, the first alignments of
    all prior chains would share their draws of site rates and substitutions,
    and one draw with fast sites would lengthen every tree of the study alike.
    Each state is therefore given as many alignments as the study has
    replicates, one after the other in the stream, and replicate r keeps the
    r-th: no two replicates share a stretch of the stream."""
    copies = args.replicates
    run([os.path.join(args.bin, "ostrel"), "-f", "prior", "-s", "-i", "-b", str(args.prior_burnin),
         "-c", str(copies)], work, "ostrel.log")
    for j in range(count):
        kept = os.path.join(work, "priorSIM_%d.nex" % (j * copies + first + j))
        if not os.path.exists(kept):
            raise RuntimeError("ostrel did not write " + kept)
        os.replace(kept, os.path.join(work, "replicate%d.nex" % j))
    for f in os.listdir(work):
        if f.startswith("priorSIM_"):
            os.remove(os.path.join(work, f))


def starts_at_truth(args, first, truth):
    """Whether a truth-design chain's first sample is its true state."""
    for p in CHECKED[args.model]:
        if p in NOT_IN_STATE:
            continue
        if abs(first[p] - truth[p]) > 1e-8 * max(1.0, abs(truth[p])):
            return False
    return True


def run_study(args):
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    designs = args.designs.split(",")
    for d in designs:
        if d not in DESIGNS:
            sys.exit("coverage: unknown design " + d)
    started = time.time()
    deadline = started + args.minutes * 60 if args.minutes > 0 else None
    rng = random.Random(args.seed)
    queue = Queue(args.queue, out)
    print("coverage: %s %s, %d replicates x %s, jobs through %s" % (
        args.model, args.alphabet, args.replicates, "+".join(designs), queue.describe()), flush=True)
    failures, groups, dropped = [], [], 0
    try:
        if args.prior_from:
            # The true states of an earlier study (same template, same sizes), drawn again by nobody.
            shutil.copytree(os.path.join(args.prior_from, "template"), os.path.join(out, "template"),
                            dirs_exist_ok=True)
        os.makedirs(os.path.join(out, "template"), exist_ok=True)
        template = template_init(args, os.path.join(out, "template"))

        # True states: every prior_thin-th cycle of each prior-only chain after its burn-in.
        share = [args.replicates // args.workers + (1 if w < args.replicates % args.workers else 0)
                 for w in range(args.workers)]
        for w in range(args.workers):
            if share[w] == 0:
                continue
            work = os.path.join(out, "w%d" % w)
            os.makedirs(work, exist_ok=True)
            shutil.copyfile(os.path.join(out, "template", "start.nex"), os.path.join(work, "start.nex"))
            if args.prior_from:
                for f in ("prior.chain", "prior.param", "prior.run", "prior.current"):
                    shutil.copyfile(os.path.join(args.prior_from, "w%d" % w, f), os.path.join(work, f))
            else:
                make_chain(args, work, "prior", prior_start(
                    chain_init(template, "start.nex", args.prior_thin, args.prior_burnin + share[w], True), rng))
            groups.append((work, share[w]))
        if not args.prior_from:
            run_jobs(queue, args, [(work, "prior", "start.nex") for work, _ in groups],
                     lambda task, ok: ok or failures.append("the prior chain of " + task[0]))
        if failures:
            raise RuntimeError("; ".join(failures))

        tasks, truths, first = [], {}, 0
        for work, count in groups:
            truths[work] = trace(args, work, "prior")[args.prior_burnin:]
            simulate_alignments(args, work, count, first)
            first += count
            for j in range(count):
                sim = "replicate%d.nex" % j
                for d in designs:
                    name = "%s%d" % (d, j)
                    make_chain(args, work, name, chain_init(template, sim, args.thin, args.cycles, False))
                    if d == "truth":
                        status = run([os.path.join(args.bin, "validation_start_at"), name, "prior",
                                      str(args.prior_burnin + j)], work, name + ".log")
                        if status != 0:
                            raise RuntimeError("validation_start_at failed on " + os.path.join(work, name))
                    tasks.append((work, name, sim, d, j))
        # Alternate the designs so that a time limit cuts both alike.
        tasks.sort(key=lambda t: (t[4], t[0], t[3]))

        results = os.path.join(out, "results.tsv")
        with open(results, "w") as f:
            f.write("design\tworker\treplicate\tparameter\ttruth\tmean\tlow50\thigh50\tlow90\thigh90\tin50\tin90\t"
                    "rank\tdraws\tess\n")

        def done(task, ok):
            work, name, _, design, j = task
            if not ok:
                failures.append("chain %s in %s (see its .log, q-%s.o* and %s.submit.log)" % (name, work, name, name))
                return
            rows = trace(args, work, name)
            truth = truths[work][j]
            if design == "truth" and not starts_at_truth(args, rows[0], truth):
                failures.append("chain %s in %s does not start at its true state" % (name, work))
                return
            lines = record(args, rng, truth, rows[args.burnin:])
            with open(results, "a") as f:
                for p, text in lines:
                    f.write("%s\t%s\t%d\t%s\t%s\n" % (design, os.path.basename(work), j, p, text))
            if not args.keep:
                for f in os.listdir(work):
                    if f.startswith(name + ".") or f in ("init_" + name, "q-" + name) or f.startswith("q-" + name + "."):
                        os.remove(os.path.join(work, f))

        dropped = run_jobs(queue, args, tasks, done, deadline)
    finally:
        queue.close()
    with open(os.path.join(out, "study.txt"), "w") as f:
        f.write("model %s alphabet %s taxa %d sites %d cycles %d burnin %d thin %d jobs %d wall-seconds %.0f "
                "queue %s dropped %d failed %d prior-chains %d prior-thin %d prior-burnin %d replicates %d\n" % (
                    args.model, args.alphabet, args.taxa, args.sites, args.cycles, args.burnin, args.thin, args.jobs,
                    time.time() - started, queue.kind, dropped, len(failures), len(groups), args.prior_thin,
                    args.prior_burnin, args.replicates))
    if failures:
        sys.exit("coverage: %d run(s) failed:\n  %s" % (len(failures), "\n  ".join(failures)))


def prior_lags(args):
    """Runs one prior-only chain from the template, saving every cycle, and
    prints each parameter's correlation with itself some cycles later (on the
    log scale for the positive continuous ones, whose tails are long): the
    spacing that true states drawn from one prior chain, or from its start,
    need to be independent."""
    out = os.path.abspath(args.out)
    work = os.path.join(out, "lags")
    os.makedirs(os.path.join(out, "template"), exist_ok=True)
    os.makedirs(work, exist_ok=True)
    args.jobs = 1
    queue = Queue(args.queue, out)
    failed = []
    try:
        template = template_init(args, os.path.join(out, "template"))
        shutil.copyfile(os.path.join(out, "template", "start.nex"), os.path.join(work, "start.nex"))
        make_chain(args, work, "prior", prior_start(
            chain_init(template, "start.nex", 1, args.cycles, True), random.Random(args.seed)))
        run_jobs(queue, args, [(work, "prior", "start.nex")], lambda task, ok: ok or failed.append(task))
    finally:
        queue.close()
    if failed:
        sys.exit("coverage: the prior chain failed (see %s)" % work)
    rows = trace(args, work, "prior")[args.skip:]
    lags = [int(x) for x in args.lags.split(",")]
    print("%s %s prior chain, %d cycles after the first %d\n" % (args.model, args.alphabet, len(rows), args.skip))
    print("| parameter | " + " | ".join("lag %d" % k for k in lags) + " | first lag below 0.1 |")
    print("|---" * (len(lags) + 2) + "|")
    for p in CHECKED[args.model]:
        values = [r[p] for r in rows]
        if p not in DISCRETE and min(values) > 0:
            values = [math.log(v) for v in values]
        below = next((k for k in range(1, len(values) // 2) if abs(lag_correlation(values, k)) < 0.1), None)
        print("| %s | %s | %s |" % (p, " | ".join("%.2f" % lag_correlation(values, k) for k in lags),
                                  "-" if below is None else str(below)))


# ---------------------------------------------------------------- summary

def binomial_range(n, p):
    """Central 95% range of the count of successes among n at probability p, as fractions."""
    probs = [math.comb(n, k) * p ** k * (1 - p) ** (n - k) for k in range(n + 1)]
    acc, low = 0.0, 0
    for k in range(n + 1):
        acc += probs[k]
        if acc > 0.025:
            low = k
            break
    acc, high = 0.0, n
    for k in range(n, -1, -1):
        acc += probs[k]
        if acc > 0.025:
            high = k
            break
    return low / n, high / n


def load(dirs):
    """Records by (model, alphabet, design), then by parameter; and each study's settings."""
    records, info = {}, {}
    for d in dirs:
        words = open(os.path.join(d, "study.txt")).read().split()
        study = dict(zip(words[0::2], words[1::2]))
        path = os.path.join(d, "results.tsv")
        if not os.path.exists(path):
            continue
        lines = open(path).read().strip().split("\n")
        head = lines[0].split("\t")
        for line in lines[1:]:
            r = dict(zip(head, line.split("\t")))
            key = (study["model"], study["alphabet"], r["design"])
            info[key] = study
            records.setdefault(key, {}).setdefault(r["parameter"], []).append(r)
    return records, info


def histogram(ranks, draws, bins=10):
    counts = [0] * bins
    for r in ranks:
        counts[min(bins - 1, r * bins // (draws + 1))] += 1
    return counts


def coverage_row(p, rs):
    """The figures of one parameter, and whether each coverage lies outside its range."""
    n = len(rs)
    c50 = sum(int(r["in50"]) for r in rs) / n
    c90 = sum(int(r["in90"]) for r in rs) / n
    lo50, hi50 = binomial_range(n, 0.5)
    lo90, hi90 = binomial_range(n, 0.9)
    counts = histogram([int(r["rank"]) for r in rs], int(rs[0]["draws"]))
    e = n / 10.0
    chi2 = sum((c - e) ** 2 / e for c in counts)
    ess = sorted(float(r["ess"]) for r in rs)
    # Discrete values tie with the interval bounds, which can only raise coverage.
    out50 = not (lo50 <= c50 <= hi50) and not (p in DISCRETE and c50 > hi50)
    out90 = not (lo90 <= c90 <= hi90) and not (p in DISCRETE and c90 > hi90)
    return dict(n=n, c50=c50, c90=c90, lo50=lo50, hi50=hi50, lo90=lo90, hi90=hi90, counts=counts, chi2=chi2,
                ess=ess, out50=out50, out90=out90,
                ess_ok=sum(1 for x in ess if x >= ESS_GOAL) / n)


def true_states_text(study):
    if "prior-chains" not in study:
        return "True states: several per prior chain (spacing not recorded)."
    first = int(study["prior-thin"]) * int(study["prior-burnin"])
    if int(study["prior-chains"]) >= int(study.get("replicates", 0) or 0) > 0:
        return "True states: one per prior chain (%s chains), drawn %d cycles after its start." % (
            study["prior-chains"], first)
    return "True states: from %s prior chains, the first %d cycles after the start, then one every %s cycles." % (
        study["prior-chains"], first, study["prior-thin"])


def summarize(args):
    records, info = load(args.dirs)
    out = []
    rows = {}
    for key in sorted(records):
        model, alphabet, design = key
        study = info[key]
        out.append("### %s on %s, design \"%s\"\n" % (model, alphabet, design))
        out.append("%s taxa, %s sites, %s saved samples per chain, one every %s cycles (burn-in %s), %s jobs at once "
                   "through %s, wall time %s s (both designs)\n" % (
                       study["taxa"], study["sites"], study["cycles"], study.get("thin", "1"), study["burnin"],
                       study["jobs"], study.get("queue", "?"), study["wall-seconds"]))
        out.append(true_states_text(study) + "\n")
        out.append("| parameter | replicates | coverage 50% | 95% range | coverage 90% | 95% range | "
                   "rank histogram (10 bins) | chi2 (9 df) | median ESS | min ESS | ESS >= " + str(ESS_GOAL) + " |")
        out.append("|---|---|---|---|---|---|---|---|---|---|---|")
        for p in CHECKED[model]:
            rs = records[key].get(p, [])
            if not rs:
                continue
            f = coverage_row(p, rs)
            rows[(model, alphabet, p, design)] = f
            out.append("| %s%s | %d | %.2f%s | %.2f-%.2f | %.2f%s | %.2f-%.2f | %s | %.1f | %.0f | %.0f | %.2f |" % (
                p, " (discrete)" if p in DISCRETE else "", f["n"], f["c50"], " **out**" if f["out50"] else "",
                f["lo50"], f["hi50"], f["c90"], " **out**" if f["out90"] else "", f["lo90"], f["hi90"],
                " ".join(map(str, f["counts"])), f["chi2"], f["ess"][f["n"] // 2], f["ess"][0], f["ess_ok"]))
        out.append("")

    # Both designs side by side, and the verdict: a parameter fails when it is
    # outside its range in both (in one alone, slow mixing can explain it).
    failures = []
    pairs = sorted({(m, a, p) for (m, a, p, _) in rows}, key=lambda k: (k[0], k[1], CHECKED[k[0]].index(k[2])))
    if pairs:
        out.append("### Both designs\n")
        out.append("| model | parameter | launcher start: 50% / 90% | truth start: 50% / 90% | verdict |")
        out.append("|---|---|---|---|---|")
    for m, a, p in pairs:
        cells, outside = [], []
        for d in DESIGNS:
            f = rows.get((m, a, p, d))
            if f is None:
                cells.append("-")
                continue
            cells.append("%.2f%s / %.2f%s" % (f["c50"], "*" if f["out50"] else "", f["c90"], "*" if f["out90"] else ""))
            outside.append(f["out50"] or f["out90"])
        if len(outside) == len(DESIGNS) and all(outside):
            verdict = "**outside in both**"
            failures.append("%s %s %s: coverage outside its range in both designs" % (m, a, p))
        elif any(outside):
            verdict = "outside in one"
        else:
            verdict = "in range"
        out.append("| %s %s | %s | %s | %s | %s |" % (m, a, p, cells[0], cells[1], verdict))
    print("\n".join(out))
    if pairs:
        print("\n(* outside the 95% binomial range for the number of replicates)")
    for d in args.dirs:
        words = open(os.path.join(d, "study.txt")).read().split()
        study = dict(zip(words[0::2], words[1::2]))
        if int(study.get("failed", "0")) > 0:
            failures.append("%s: %s run(s) failed" % (d, study["failed"]))

    if args.gross is not None:
        # The short form: a gross fault (a wrong likelihood, a move that never
        # moves) puts one parameter's true value outside its 90% interval in
        # nearly every replicate; chance alone almost never does.
        bad = []
        for key in records:
            for p, rs in records[key].items():
                if p in args.ignore.split(","):
                    continue
                misses = sum(1 - int(r["in90"]) for r in rs)
                print("%s %s %s: true value outside the 90%% interval in %d of %d replicates" % (
                    key[0], key[2], p, misses, len(rs)))
                if misses > args.gross * len(rs):
                    bad.append("%s (%s)" % (p, key[2]))
        if not records or bad:
            sys.exit("coverage: gross miscalibration of " + (", ".join(bad) if bad else "(no replicate ran)"))
    elif failures:
        print("\noutside their range or failed:\n  " + "\n  ".join(failures))
        if args.check:
            sys.exit(1)


def mixing(args):
    """Beside each continuous parameter's coverage, the coverage that an exact
    sampler with the replicates' measured effective sizes would give
    (mixing_coverage.py): under-coverage inside that band is what slow mixing
    alone explains; below it, the sampler or the simulation is at fault."""
    from mixing_coverage import expected_coverage
    records, info = load(args.dirs)
    print("| model | design | parameter | median ESS | coverage 50% | exact sampler at these ESS | "
          "coverage 90% | exact sampler at these ESS |")
    print("|---|---|---|---|---|---|---|---|")
    for key in sorted(records):
        model, alphabet, design = key
        study = info[key]
        draws = int(study["cycles"]) - int(study["burnin"])
        for p in CHECKED[model]:
            rs = records[key].get(p, [])
            if not rs or p in DISCRETE or (args.parameters and p not in args.parameters.split(",")):
                continue
            f = coverage_row(p, rs)
            e = expected_coverage([float(r["ess"]) for r in rs], draws, int(study["burnin"]))
            print("| %s %s | %s | %s | %.0f | %.2f | %.2f (%.2f-%.2f) | %.2f | %.2f (%.2f-%.2f) |" % (
                model, alphabet, design, p, f["ess"][f["n"] // 2], f["c50"], e[50][0], e[50][1], e[50][2],
                f["c90"], e[90][0], e[90][1], e[90][2]), flush=True)


def true_profiles(args):
    """Where each true state's profile concentration falls in its conditional
    prior given the state's profiles (profile_concentration.py): uniform
    quantiles when the prior chains drew concentration and profiles jointly."""
    from profile_concentration import concentration_quantile, parse_profiles_row, uniformity
    for d in args.dirs:
        words = open(os.path.join(d, "study.txt")).read().split()
        study = dict(zip(words[0::2], words[1::2]))
        skip = int(study.get("prior-burnin", "1"))
        quantiles = []
        for w in sorted(os.listdir(d)):
            work = os.path.join(d, w)
            if not (w.startswith("w") and os.path.exists(os.path.join(work, "prior.chain"))):
                continue
            rows = subprocess.run([os.path.join(args.bin, "validation_trace"), "prior", "profiles"], cwd=work,
                                  capture_output=True, text=True, check=True).stdout.split("\n")
            rows = [r for r in rows if r.strip()][skip:]
            quantiles += [concentration_quantile(*parse_profiles_row(r)) for r in rows]
        if not quantiles:
            sys.exit("coverage: no prior chain in " + d)
        mean, distance = uniformity(quantiles)
        print("%s: %d true states, quantile of the concentration given its profiles: mean %.3f, "
              "Kolmogorov-Smirnov distance from uniform %.3f (5%% point %.3f)" % (
                  d, len(quantiles), mean, distance, 1.358 / math.sqrt(len(quantiles))))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--bin", required=True)
    r.add_argument("--model", choices=["bp", "catbp"], required=True)
    r.add_argument("--alphabet", choices=["dna", "protein"], default="dna")
    r.add_argument("--out", required=True)
    r.add_argument("--replicates", type=int, default=100)
    r.add_argument("--workers", type=int, default=0,
                   help="prior chains the true states come from (default: one per replicate, independent states)")
    r.add_argument("--jobs", type=int, default=0, help="jobs in the queue at once (default: --workers)")
    r.add_argument("--queue", choices=["auto", "slurm", "local"], default="auto",
                   help="auto: Slurm when a queue runs or can be started here, else local workers")
    r.add_argument("--designs", default=",".join(DESIGNS), help="launcher, truth or both (comma-separated)")
    r.add_argument("--taxa", type=int, default=8)
    r.add_argument("--sites", type=int, default=200)
    r.add_argument("--modes", type=int, default=5, help="initial number of modes (catbp)")
    r.add_argument("--prior-burnin", type=int, default=1, help="saved samples of the prior chain skipped")
    r.add_argument("--prior-thin", type=int, default=PRIOR_SPACING,
                   help="cycles from the prior chain's start to its first true state and between two of them")
    r.add_argument("--cycles", type=int, default=700, help="saved samples of each chain")
    r.add_argument("--thin", type=int, default=1, help="cycles between two saved samples of each chain")
    r.add_argument("--burnin", type=int, default=100, help="saved samples skipped")
    r.add_argument("--minutes", type=float, default=0, help="stop submitting replicates after this (0: never)")
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--keep", action="store_true", help="keep the chains' files")
    r.add_argument("--prior-from", default="",
                   help="take the template and the prior chains of an earlier study of the same settings")
    g = sub.add_parser("prior-lags", help="lag correlations of one long prior-only chain")
    g.add_argument("--bin", required=True)
    g.add_argument("--model", choices=["bp", "catbp"], required=True)
    g.add_argument("--alphabet", choices=["dna", "protein"], default="dna")
    g.add_argument("--out", required=True)
    g.add_argument("--taxa", type=int, default=8)
    g.add_argument("--sites", type=int, default=200)
    g.add_argument("--modes", type=int, default=5, help="initial number of modes (catbp)")
    g.add_argument("--cycles", type=int, default=2000, help="cycles of the prior chain, each one saved")
    g.add_argument("--skip", type=int, default=100, help="first cycles left out")
    g.add_argument("--lags", default="1,10,20,50,100,200,300,400,600")
    g.add_argument("--queue", choices=["auto", "slurm", "local"], default="local")
    g.add_argument("--seed", type=int, default=1)
    s = sub.add_parser("summarize")
    s.add_argument("dirs", nargs="+")
    s.add_argument("--check", action="store_true",
                   help="exit 1 when a parameter is outside its range in both designs or a run failed")
    s.add_argument("--gross", type=float, default=None,
                   help="fail when, for some parameter, more than this share of the true values lie outside the 90%% intervals")
    s.add_argument("--ignore", default="",
                   help="parameters (comma-separated) left out of the --gross check")
    x = sub.add_parser("mixing", help="coverage beside that of an exact sampler at the measured effective sizes")
    x.add_argument("dirs", nargs="+")
    x.add_argument("--parameters", default="", help="only these parameters (comma-separated)")
    t = sub.add_parser("true-profiles", help="do the true states' profile concentrations go with their profiles")
    t.add_argument("--bin", required=True)
    t.add_argument("dirs", nargs="+")
    a = ap.parse_args()
    if a.command == "run":
        a.bin = os.path.abspath(a.bin)
        a.prior_from = a.prior_from and os.path.abspath(a.prior_from)
        a.workers = a.workers or a.replicates
        a.jobs = a.jobs or min(a.workers, 6)
        run_study(a)
    elif a.command == "prior-lags":
        a.bin = os.path.abspath(a.bin)
        prior_lags(a)
    elif a.command == "true-profiles":
        a.bin = os.path.abspath(a.bin)
        true_profiles(a)
    elif a.command == "mixing":
        mixing(a)
    else:
        summarize(a)


if __name__ == "__main__":
    main()
