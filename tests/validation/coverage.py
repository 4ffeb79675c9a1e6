#!/usr/bin/env python3
"""Coverage of the sampler on data simulated from its own prior.

For one model of the launcher ("bp" or "catbp") and one alphabet, each worker:
  1. writes a random alignment of the study's size and has the launcher (dravel)
     write the model's init file for it; that file is the template of every
     chain of the worker;
  2. runs a prior-only chain (tempering power 0, no substitution mapping) from
     the template with brevold and quorvane; every `--prior-thin` cycles after
     `--prior-burnin` saved samples its state is one true state drawn from the
     prior;
  3. simulates one alignment from each true state with the posterior-predictive
     program (ostrel -s -i: the site modes of the true state are kept, the site
     rates and root states are drawn);
  4. for each simulated alignment creates a chain from the template (brevold)
     and runs it (quorvane), and records where each true value falls among the
     chain's samples after burn-in: inside the 50% and 90% credibility intervals
     (the summary program's rule), and its rank among a thinned set of samples.

The summary (`summarize`) turns the records into coverage figures with their
binomial 95% ranges and rank histograms.

  coverage.py run --bin build/bin --model bp --out DIR [options]
  coverage.py summarize DIR [DIR...] [--markdown]
"""

import argparse
import math
import os
import random
import re
import shutil
import subprocess
import sys
import time

COLUMNS = ["length", "meanrate", "gamma", "numberBP", "HPmeanNbBP", "HPstatBPconcentration",
           "numberMode", "HPmeanLength", "HPmodeAlpha"]
CHECKED = {
    "bp": ["length", "meanrate", "gamma", "numberBP", "HPmeanNbBP", "HPstatBPconcentration", "HPmeanLength"],
    "catbp": ["length", "meanrate", "gamma", "numberBP", "HPmeanNbBP", "HPstatBPconcentration", "numberMode",
              "HPmeanLength", "HPmodeAlpha"],
}
DISCRETE = {"numberBP", "numberMode"}
RANK_DRAWS = 99  # thinned posterior samples the truth is ranked among (ranks 0..99)


# ---------------------------------------------------------------- helpers

def run(cmd, cwd, log, timeout=None):
    with open(os.path.join(cwd, log), "ab") as out:
        return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode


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


def make_chain(args, work, name, init_text):
    with open(os.path.join(work, "init_" + name), "w") as f:
        f.write(init_text)
    run([os.path.join(args.bin, "brevold"), "init_" + name, name], work, name + ".log")
    if run([os.path.join(args.bin, "quorvane"), name], work, name + ".log") != 0:
        raise RuntimeError("the runner failed on " + os.path.join(work, name))


def trace(args, work, name):
    out = subprocess.run([os.path.join(args.bin, "validation_trace"), name], cwd=work, capture_output=True,
                         text=True, check=True).stdout.split("\n")
    head = out[0].split("\t")
    rows = [dict(zip(head, map(float, line.split("\t")))) for line in out[1:] if line.strip()]
    return rows


def interval(sorted_values, ci):
    """The summary program's equal-tailed interval of a sorted sample."""
    s = len(sorted_values)
    x = s * ((1 - ci * 0.01) * 0.5)
    return sorted_values[int(x)], sorted_values[int(s - x) - 1]


def effective_size(values):
    """The summary program's effective size (lag-window estimate)."""
    n = len(values)
    h = n // 2
    m = sum(values) / n
    d = [v - m for v in values]
    c0 = sum(v * v for v in d) / n
    if c0 == 0 or h < 2:
        return float(n)
    tau = 1.0
    for t in range(1, h):
        c = sum(d[l + t] * d[l] for l in range(n - t)) / n
        tau += 2 * 0.5 * (1 + math.cos(6.28311854 * t / n)) * (c / c0)
    return n if tau < 1 else n / tau


def rank(truth, values, rng):
    """Rank of the truth among the values, ties broken at random."""
    below = sum(1 for v in values if v < truth)
    equal = sum(1 for v in values if v == truth)
    return below + rng.randint(0, equal)


# ---------------------------------------------------------------- one worker

def worker(args):
    work = os.path.abspath(args.out)
    os.makedirs(work, exist_ok=True)
    rng = random.Random(args.seed)
    template = template_init(args, work)
    stop_time = time.time() + args.minutes * 60 if args.minutes > 0 else None

    # True states: every prior_thin-th cycle of one prior-only chain after its burn-in.
    wanted = args.replicates
    make_chain(args, work, "prior",
               prior_start(chain_init(template, "start.nex", args.prior_thin, args.prior_burnin + wanted, True), rng))
    truths = trace(args, work, "prior")[args.prior_burnin:]
    run([os.path.join(args.bin, "ostrel"), "-f", "prior", "-s", "-i", "-b", str(args.prior_burnin)], work,
        "ostrel.log")

    results = os.path.join(work, "results.tsv")
    checked = CHECKED[args.model]
    with open(results, "w") as out:
        out.write("replicate\tparameter\ttruth\tmean\tlow50\thigh50\tlow90\thigh90\tin50\tin90\trank\tdraws\tess\tseconds\n")
    for j, truth in enumerate(truths):
        if stop_time is not None and time.time() > stop_time:
            break
        sim = "priorSIM_%d.nex" % j
        if not os.path.exists(os.path.join(work, sim)):
            raise RuntimeError("ostrel did not write " + os.path.join(work, sim))
        name = "post%d" % j
        started = time.time()
        make_chain(args, work, name, chain_init(template, sim, 1, args.cycles, False))
        rows = trace(args, work, name)[args.burnin:]
        seconds = time.time() - started
        lines = []
        for p in checked:
            values = [r[p] for r in rows]
            ordered = sorted(values)
            l50, h50 = interval(ordered, 50)
            l90, h90 = interval(ordered, 90)
            t = truth[p]
            step = len(values) / float(RANK_DRAWS)
            thinned = [values[int(k * step)] for k in range(RANK_DRAWS)]
            lines.append("%d\t%s\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%d\t%d\t%d\t%d\t%.1f\t%.1f\n" % (
                j, p, t, sum(values) / len(values), l50, h50, l90, h90, l50 <= t <= h50, l90 <= t <= h90,
                rank(t, thinned, rng), RANK_DRAWS, effective_size(values), seconds))
        with open(results, "a") as out:
            out.writelines(lines)
        if not args.keep:
            for f in os.listdir(work):
                if f.startswith(name + ".") or f == "init_" + name:
                    os.remove(os.path.join(work, f))


def run_study(args):
    """Starts `--workers` workers, each with its share of the replicates and its own seed."""
    if args.worker:
        worker(args)
        return
    os.makedirs(args.out, exist_ok=True)
    share = [args.replicates // args.workers + (1 if w < args.replicates % args.workers else 0)
             for w in range(args.workers)]
    procs = []
    started = time.time()
    for w in range(args.workers):
        if share[w] == 0:
            continue
        cmd = [sys.executable, os.path.abspath(__file__), "run", "--worker", "--bin", args.bin, "--model", args.model,
               "--alphabet", args.alphabet, "--out", os.path.join(args.out, "w%d" % w), "--replicates", str(share[w]),
               "--taxa", str(args.taxa), "--sites", str(args.sites), "--modes", str(args.modes),
               "--prior-burnin", str(args.prior_burnin), "--prior-thin", str(args.prior_thin),
               "--cycles", str(args.cycles), "--burnin", str(args.burnin), "--minutes", str(args.minutes),
               "--seed", str(args.seed * 1000 + w)] + (["--keep"] if args.keep else [])
        procs.append(subprocess.Popen(cmd))
    status = 0
    for p in procs:
        status |= p.wait()
    with open(os.path.join(args.out, "study.txt"), "w") as f:
        f.write("model %s alphabet %s taxa %d sites %d cycles %d burnin %d workers %d wall-seconds %.0f\n" % (
            args.model, args.alphabet, args.taxa, args.sites, args.cycles, args.burnin, args.workers,
            time.time() - started))
    if status != 0:
        sys.exit("coverage: a worker failed; see the logs under " + args.out)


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
    records = {}
    info = {}
    for d in dirs:
        study = open(os.path.join(d, "study.txt")).read().split()
        key = (study[1], study[3])
        info[key] = study
        for w in sorted(os.listdir(d)):
            path = os.path.join(d, w, "results.tsv")
            if not os.path.exists(path):
                continue
            lines = open(path).read().strip().split("\n")
            head = lines[0].split("\t")
            for line in lines[1:]:
                r = dict(zip(head, line.split("\t")))
                records.setdefault(key, {}).setdefault(r["parameter"], []).append(r)
    return records, info


def histogram(ranks, draws, bins=10):
    counts = [0] * bins
    for r in ranks:
        counts[min(bins - 1, r * bins // (draws + 1))] += 1
    return counts


def summarize(args):
    records, info = load(args.dirs)
    failures = []
    out = []
    for key in sorted(records):
        model, alphabet = key
        study = info[key]
        out.append("### %s on %s\n" % (model, alphabet))
        out.append("%s taxa, %s sites, %s cycles per chain (burn-in %s), %s workers, wall time %s s\n" % (
            study[5], study[7], study[9], study[11], study[13], study[15]))
        out.append("| parameter | replicates | coverage 50% | 95% range | coverage 90% | 95% range | "
                   "rank histogram (10 bins) | chi2 (9 df) | median ESS | min ESS |")
        out.append("|---|---|---|---|---|---|---|---|---|---|")
        for p in CHECKED[model]:
            rs = records[key].get(p, [])
            n = len(rs)
            if n == 0:
                continue
            c50 = sum(int(r["in50"]) for r in rs) / n
            c90 = sum(int(r["in90"]) for r in rs) / n
            lo50, hi50 = binomial_range(n, 0.5)
            lo90, hi90 = binomial_range(n, 0.9)
            draws = int(rs[0]["draws"])
            counts = histogram([int(r["rank"]) for r in rs], draws)
            e = n / 10.0
            chi2 = sum((c - e) ** 2 / e for c in counts)
            ess = sorted(float(r["ess"]) for r in rs)
            flag50 = "" if lo50 <= c50 <= hi50 else " **out**"
            flag90 = "" if lo90 <= c90 <= hi90 else " **out**"
            note = " (discrete)" if p in DISCRETE else ""
            out.append("| %s%s | %d | %.2f%s | %.2f-%.2f | %.2f%s | %.2f-%.2f | %s | %.1f | %.0f | %.0f |" % (
                p, note, n, c50, flag50, lo50, hi50, c90, flag90, lo90, hi90, " ".join(map(str, counts)), chi2,
                ess[n // 2], ess[0]))
            # Discrete values tie with the interval bounds, which can only raise coverage.
            if not (lo90 <= c90 <= hi90) and not (p in DISCRETE and c90 > hi90):
                failures.append("%s %s: coverage 90%% %.2f outside %.2f-%.2f" % (model, p, c90, lo90, hi90))
            if not (lo50 <= c50 <= hi50) and not (p in DISCRETE and c50 > hi50):
                failures.append("%s %s: coverage 50%% %.2f outside %.2f-%.2f" % (model, p, c50, lo50, hi50))
        out.append("")
    print("\n".join(out))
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
                print("%s %s: true value outside the 90%% interval in %d of %d replicates" % (key[0], p, misses,
                                                                                             len(rs)))
                if misses > args.gross * len(rs):
                    bad.append(p)
        if not records or bad:
            sys.exit("coverage: gross miscalibration of " + (", ".join(bad) if bad else "(no replicate ran)"))
    elif failures:
        print("outside their range:\n  " + "\n  ".join(failures))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--bin", required=True)
    r.add_argument("--model", choices=["bp", "catbp"], required=True)
    r.add_argument("--alphabet", choices=["dna", "protein"], default="dna")
    r.add_argument("--out", required=True)
    r.add_argument("--replicates", type=int, default=100)
    r.add_argument("--workers", type=int, default=5)
    r.add_argument("--taxa", type=int, default=8)
    r.add_argument("--sites", type=int, default=200)
    r.add_argument("--modes", type=int, default=5, help="initial number of modes (catbp)")
    r.add_argument("--prior-burnin", type=int, default=10, help="saved samples of the prior chain skipped")
    r.add_argument("--prior-thin", type=int, default=20, help="cycles between two true states")
    r.add_argument("--cycles", type=int, default=700, help="saved samples of each chain (one per cycle)")
    r.add_argument("--burnin", type=int, default=100)
    r.add_argument("--minutes", type=float, default=0, help="stop starting replicates after this (0: never)")
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--keep", action="store_true", help="keep the chains' files")
    r.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    s = sub.add_parser("summarize")
    s.add_argument("dirs", nargs="+")
    s.add_argument("--gross", type=float, default=None,
                   help="fail when, for some parameter, more than this share of the true values lie outside the 90%% intervals")
    s.add_argument("--ignore", default="",
                   help="parameters (comma-separated) left out of the --gross check")
    a = ap.parse_args()
    if a.command == "run":
        a.bin = os.path.abspath(a.bin)
        run_study(a)
    else:
        summarize(a)


if __name__ == "__main__":
    main()
