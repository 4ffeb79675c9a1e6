#!/usr/bin/env python3
"""Writes the example alignments of data/ (run from anywhere; same bytes every time).

Each alignment is simulated along a fixed rooted tree by a small process written
here, independent of the suite's code, with its own seeded generator:

  data/example-dna.nex      10 taxa x 400 sites, DNA. F81 process whose composition
                            changes on two branches (a GC-rich clade and an AT-rich
                            lineage), discrete gamma rates, some invariable sites:
                            the kind of data the breakpoint model ("bp") is for.
  data/example-protein.nex  8 taxa x 250 sites, protein. CAT mixture: each site takes
                            one of 12 amino-acid profiles and evolves under F81 with
                            that profile ("catbp").
  data/example-rna.nex      8 taxa x 300 sites, RNA (letter U), F81 with a GC shift
                            on one branch.

A few cells are gaps ("-"), as aligned sequences have. The files are sequential
Nexus of the layout that the suite's alignment reader, the launcher's alignment
checker and the converter all accept.
"""

import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data")


# ---------------------------------------------------------------- trees
# A node is (name, length, children); the root has length 0.

def parse_newick(text):
    pos = 0

    def node():
        nonlocal pos
        children = []
        if text[pos] == "(":
            pos += 1
            while True:
                children.append(node())
                if text[pos] == ",":
                    pos += 1
                    continue
                assert text[pos] == ")"
                pos += 1
                break
        start = pos
        while text[pos] not in ":,);":
            pos += 1
        name = text[start:pos]
        length = 0.0
        if text[pos] == ":":
            pos += 1
            start = pos
            while text[pos] not in ",);":
                pos += 1
            length = float(text[start:pos])
        return (name, length, children)

    return node()


def leaves(tree):
    name, _, children = tree
    if not children:
        return [name]
    out = []
    for c in children:
        out += leaves(c)
    return out


# ---------------------------------------------------------------- process
def gamma_category_rates(alpha, ncat, rng, samples=20000):
    """Mean rate of each of ncat equal-probability gamma categories, by sorting draws."""
    draws = sorted(rng.gammavariate(alpha, 1.0 / alpha) for _ in range(samples))
    size = samples // ncat
    rates = [sum(draws[k * size:(k + 1) * size]) / size for k in range(ncat)]
    mean = sum(rates) / ncat
    return [r / mean for r in rates]


def choose(weights, rng):
    u = rng.random() * sum(weights)
    acc = 0.0
    for i, w in enumerate(weights):
        acc += w
        if u < acc:
            return i
    return len(weights) - 1


def f81_step(state, t, rate, profile, rng):
    """One branch of an F81 process scaled to one substitution per unit of time."""
    mu = 1.0 / (1.0 - sum(p * p for p in profile))
    if rng.random() < math.exp(-mu * rate * t):
        return state
    return choose(profile, rng)


def evolve(tree, state, rate, profile_of, lineage_profile, rng, out):
    """Walks down the tree; profile_of(name, inherited) may change the composition on a branch."""
    name, length, children = tree
    profile = profile_of(name, lineage_profile)
    state = f81_step(state, length, rate, profile, rng)
    if not children:
        out[name] = state
        return
    for c in children:
        evolve(c, state, rate, profile_of, profile, rng, out)


def simulate(tree, nsite, nstate, site_profile, profile_of, alpha, pinv, rng):
    taxa = leaves(tree)
    rates = gamma_category_rates(alpha, 4, rng)
    columns = []
    for s in range(nsite):
        base = site_profile(s)
        if rng.random() < pinv:
            root = choose(base, rng)
            columns.append({t: root for t in taxa})
            continue
        rate = rates[rng.randrange(4)]
        root = choose(base, rng)
        cells = {}
        evolve(tree, root, rate, lambda n, inherited: profile_of(n, inherited, base), base, rng, cells)
        columns.append(cells)
    return taxa, columns


def add_gaps(rows, rng, blocks):
    """A few runs of gaps, as indels leave in an alignment."""
    names = list(rows)
    for _ in range(blocks):
        name = names[rng.randrange(len(names))]
        row = rows[name]
        start = rng.randrange(len(row) - 12)
        length = 1 + rng.randrange(9)
        rows[name] = row[:start] + "-" * length + row[start + length:]


def write_nexus(path, datatype, taxa, rows):
    width = max(len(t) for t in taxa) + 2
    nsite = len(rows[taxa[0]])
    with open(path, "w", newline="\n") as f:
        f.write("#NEXUS\n\nBegin data;\n")
        f.write("    dimensions ntax=%d nchar=%d;\n" % (len(taxa), nsite))
        f.write("    format datatype=%s gap=-;\n" % datatype)
        f.write("    Matrix\n")
        for t in taxa:
            f.write(t.ljust(width) + rows[t] + "\n")
        f.write(";\nend;\n")


def dirichlet(center, concentration, rng):
    draws = [rng.gammavariate(max(c * concentration, 1e-3), 1.0) for c in center]
    total = sum(draws)
    return [max(d / total, 1e-6) for d in draws]


# ---------------------------------------------------------------- data sets
def dna():
    rng = random.Random(20261217)
    tree = parse_newick(
        "(((Arvina_lenta:0.08,Arvina_ruba:0.11):0.06,(Belso_major:0.14,"
        "(Belso_minor:0.05,Belso_parva:0.07):0.09):0.05):0.04,((Corvel_alta:0.12,"
        "Corvel_nana:0.10):0.10,((Dumra_ferox:0.09,Dumra_mitis:0.13):0.07,"
        "Estel_solus:0.22):0.06):0.05);")
    base = [0.30, 0.20, 0.20, 0.30]      # A C G T
    gc_rich = [0.17, 0.33, 0.33, 0.17]
    at_rich = [0.38, 0.12, 0.12, 0.38]

    # Composition shifts: the Belso clade becomes GC rich on its stem, Estel_solus AT rich.
    def shifted(name, inherited, site_base):
        if name == "Belso_stem":
            return gc_rich
        if name == "Estel_solus":
            return at_rich
        return inherited

    # Name the stem of the Belso clade so the shift can be placed on it.
    def label(tree):
        name, length, children = tree
        children = [label(c) for c in children]
        if children and sorted(leaves((name, length, children))) == ["Belso_major", "Belso_minor", "Belso_parva"]:
            name = "Belso_stem"
        return (name, length, children)

    tree = label(tree)
    taxa, columns = simulate(tree, 400, 4, lambda s: base, shifted, 0.6, 0.15, rng)
    rows = {t: "".join("ACGT"[c[t]] for c in columns) for t in taxa}
    add_gaps(rows, rng, 6)
    write_nexus(os.path.join(OUT, "example-dna.nex"), "dna", taxa, rows)


def protein():
    rng = random.Random(8101)
    tree = parse_newick(
        "((Halva_prima:0.21,(Halva_secunda:0.12,Halva_tertia:0.15):0.10):0.08,"
        "((Morin_cava:0.18,Morin_lata:0.16):0.12,(Tessa_borea:0.25,"
        "(Tessa_nota:0.11,Tessa_austra:0.14):0.09):0.07):0.06);")
    letters = "ACDEFGHIKLMNPQRSTVWY"
    center = [1.0 / 20] * 20
    profiles = [dirichlet(center, 1.5, rng) for _ in range(12)]
    weights = [rng.gammavariate(2.0, 1.0) for _ in profiles]
    site_modes = [choose(weights, rng) for _ in range(250)]
    taxa, columns = simulate(tree, 250, 20, lambda s: profiles[site_modes[s]],
                             lambda n, inherited, base: inherited, 0.9, 0.05, rng)
    rows = {t: "".join(letters[c[t]] for c in columns) for t in taxa}
    add_gaps(rows, rng, 5)
    write_nexus(os.path.join(OUT, "example-protein.nex"), "protein", taxa, rows)


def rna():
    rng = random.Random(4242)
    tree = parse_newick(
        "(((Rilo_alba:0.07,Rilo_nigra:0.09):0.05,Rilo_viridis:0.13):0.06,"
        "(((Sarn_acuta:0.10,Sarn_media:0.06):0.03,Sarn_obtusa:0.08):0.07,(Tuva_lenis:0.16,"
        "Tuva_aspera:0.12):0.05):0.04);")
    base = [0.26, 0.24, 0.24, 0.26]      # A C G U
    gc_rich = [0.15, 0.35, 0.35, 0.15]

    def shifted(name, inherited, site_base):
        return gc_rich if name in ("Tuva_lenis", "Tuva_aspera") else inherited

    taxa, columns = simulate(tree, 300, 4, lambda s: base, shifted, 0.8, 0.10, rng)
    rows = {t: "".join("ACGU"[c[t]] for c in columns) for t in taxa}
    add_gaps(rows, rng, 4)
    write_nexus(os.path.join(OUT, "example-rna.nex"), "rna", taxa, rows)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    dna()
    protein()
    rna()
