#!/usr/bin/env python3
"""Tables (Markdown) from colljac_bench's JSON output: medians of the rounds.

    python3 bench/summarize.py build-bench/results/colljac_bench.json
"""
import json
import sys

PLUGINS = ["cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", "branchmat", "branchmat_full"]


def size_key(label):
    return tuple(int(v) for v in label.split("x"))


def load(path):
    with open(path) as f:
        data = json.load(f)
    med = {}
    rounds = set()
    # Medians when the run has rounds; the single run otherwise.
    have_medians = any(b.get("aggregate_name") == "median" for b in data["benchmarks"])
    for b in data["benchmarks"]:
        if "repetitions" in b:
            rounds.add(b["repetitions"])
        if b.get("aggregate_name", "") != ("median" if have_medians else ""):
            continue
        parts = b["run_name"].split("/")
        kind, size, method, pages = parts[0], parts[1], parts[2], parts[3]
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        entry = {k: v for k, v in b.items() if isinstance(v, (int, float))}
        entry["us"] = b["real_time"] * scale
        med[(kind, size, method, pages)] = entry
    context = data.get("context", {})
    context["rounds"] = "/".join(str(r) for r in sorted(rounds)) or "?"
    return context, med


def fmt(v, digits=2):
    if v is None:
        return "–"
    if abs(v) >= 100:
        return f"{v:.0f}"
    if abs(v) >= 10:
        return f"{v:.1f}"
    return f"{v:.{digits}f}"


def get(med, kind, size, method, pages, field="us"):
    e = med.get((kind, size, method, pages))
    return None if e is None else e.get(field)


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def main(path):
    context, med = load(path)
    sizes = sorted({k[1] for k in med if k[0] != "cyclemat" or (k[0], k[1], "eigen", "touched") in med},
                   key=lambda s: (size_key(s)[0], size_key(s)[1]))
    main_sizes = sorted({k[1] for k in med if k[2] == "eigen"}, key=size_key)
    order = {s: i for i, s in enumerate(["2x100x4", "10x100x4", "10x1000x4", "50x200x4", "100x100x5", "4x10000x4"])}
    main_sizes.sort(key=lambda s: order.get(s, 99))
    out = []
    w = out.append

    w(f"Run: {context.get('date', '?')}, {context.get('num_cpus', '?')} CPUs at "
      f"{context.get('mhz_per_cpu', '?')} MHz, load average "
      f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}; medians of "
      f"{context['rounds']} rounds per benchmark.\n" if context.get("load_avg") else "")

    w("### Plug-in calls\n")
    w("| plug-in | n×N×m | entries | new output: ms | ns/entry | GB/s | resident: ms | ns/entry | GB/s "
      "| host calls | peak MB | peak ÷ (output + scratch) |")
    w("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
    for kind in PLUGINS:
        for size in main_sizes:
            f = med.get((kind, size, "plugin", "fresh"))
            t = med.get((kind, size, "plugin", "touched"))
            if not f or not t:
                continue
            bound = t["output_MB"] + t["scratch_MB"]
            w(f"| {kind} | {size} | {t['entries']:.0f} | {fmt(f['us'] / 1e3, 3)} | {fmt(f['ns_per_entry'])} "
              f"| {fmt(f['GB_per_s'])} | {fmt(t['us'] / 1e3, 3)} | {fmt(t['ns_per_entry'])} | {fmt(t['GB_per_s'])} "
              f"| {t['host_calls']:.0f} | {fmt(t['peak_MB'])} | {fmt(t['peak_MB'] / bound, 3)} |")
    w("")

    w("### Output in resident memory: ratios of medians\n")
    w("The plug-in's own share is the call minus its host calls (timed alone, the same number of times) "
      "and minus the stand-in's making of the empty output (allocation and zero-fill).\n")
    w("| plug-in | n×N×m | setFromTriplets ÷ plug-in | counting sort ÷ plug-in | plug-in ÷ store loop "
      "| host calls, % of call | output creation, % | own ns/entry | setFromTriplets ÷ own | counting sort ÷ own "
      "| own ÷ store loop |")
    w("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
    for kind in PLUGINS:
        for size in main_sizes:
            p = get(med, kind, size, "plugin", "touched")
            if p is None:
                continue
            e = get(med, kind, size, "eigen", "touched")
            c = get(med, kind, size, "csort", "touched")
            s = get(med, kind, size, "store", "touched")
            h = get(med, kind, size, "hostcalls", "touched")
            k = get(med, kind, size, "create", "touched")
            entries = med[(kind, size, "plugin", "touched")]["entries"]
            own = p - (h or 0) - (k or 0)
            w(f"| {kind} | {size} | {fmt(ratio(e, p))} | {fmt(ratio(c, p))} | {fmt(ratio(p, s))} "
              f"| {fmt(100 * ratio(h, p), 1)} | {fmt(100 * ratio(k, p), 1)} | {fmt(own * 1e3 / entries)} "
              f"| {fmt(ratio(e, own))} | {fmt(ratio(c, own))} | {fmt(ratio(own, s))} |")
    w("")

    w("### New output (pages faulted in): ratios of medians\n")
    w("| plug-in | n×N×m | plug-in ÷ (calloc + store loop) | setFromTriplets ÷ plug-in | counting sort ÷ plug-in "
      "| calloc + store ns/entry | stand-in output creation ns/entry | host calls ns/entry |")
    w("|---|---|--:|--:|--:|--:|--:|--:|")
    for kind in PLUGINS:
        for size in main_sizes:
            p = get(med, kind, size, "plugin", "fresh")
            if p is None:
                continue
            e = get(med, kind, size, "eigen", "fresh")
            c = get(med, kind, size, "csort", "fresh")
            s = get(med, kind, size, "store", "fresh")
            w(f"| {kind} | {size} | {fmt(ratio(p, s))} | {fmt(ratio(e, p))} | {fmt(ratio(c, p))} "
              f"| {fmt(get(med, kind, size, 'store', 'fresh', 'ns_per_entry'))} "
              f"| {fmt(get(med, kind, size, 'create', 'fresh', 'ns_per_entry'))} "
              f"| {fmt(get(med, kind, size, 'hostcalls', 'touched', 'ns_per_entry'))} |")
    w("")

    w("### Time per entry across N (cyclemat)\n")
    w("| n×N×m | entries | resident ns/entry | vs N = 100 | new output ns/entry | vs N = 100 | host calls ns/entry |")
    w("|---|--:|--:|--:|--:|--:|--:|")
    for n, m in ((4, 4), (10, 4)):
        base_t = base_f = None
        for N in (100, 1000, 10000):
            size = f"{n}x{N}x{m}"
            t = get(med, "cyclemat", size, "plugin", "touched", "ns_per_entry")
            f = get(med, "cyclemat", size, "plugin", "fresh", "ns_per_entry")
            if t is None:
                continue
            if N == 100:
                base_t, base_f = t, f
            dev = lambda v, b: None if v is None or b is None else 100 * (v / b - 1)
            entries = med[("cyclemat", size, "plugin", "touched")]["entries"]
            w(f"| {size} | {entries:.0f} | {fmt(t)} | {fmt(dev(t, base_t), 1)} % | {fmt(f)} | {fmt(dev(f, base_f), 1)} % "
              f"| {fmt(get(med, 'cyclemat', size, 'hostcalls', 'touched', 'ns_per_entry'))} |")
    w("")

    # The targets, for n >= 10 and N >= 100.
    w("### Targets (n ≥ 10, N ≥ 100)\n")
    checks = {
        "setFromTriplets ÷ plug-in ≥ 8 (resident)": [],
        "counting sort ÷ plug-in ≥ 4 (resident)": [],
        "plug-in ÷ store loop ≤ 2 (resident)": [],
        "plug-in ÷ (calloc + store) ≤ 1.15 (new output)": [],
        "peak ≤ 1.1 × output + one interval's scratch": [],
    }
    for kind in PLUGINS:
        for size in main_sizes:
            n, N, _ = size_key(size)
            if n < 10 or N < 100 or (kind, size, "plugin", "touched") not in med:
                continue
            p = get(med, kind, size, "plugin", "touched")
            pf = get(med, kind, size, "plugin", "fresh")
            t = med[(kind, size, "plugin", "touched")]
            vals = [ratio(get(med, kind, size, "eigen", "touched"), p),
                    ratio(get(med, kind, size, "csort", "touched"), p),
                    ratio(p, get(med, kind, size, "store", "touched")),
                    ratio(pf, get(med, kind, size, "store", "fresh")),
                    t["peak_MB"] / (1.1 * t["output_MB"] + t["scratch_MB"])]
            for (name, lst), v in zip(checks.items(), vals):
                lst.append((kind, size, v))
    limits = [(8, True), (4, True), (2, False), (1.15, False), (1.0, False)]
    w("| target | met | worst | best |")
    w("|---|--:|---|---|")
    for (name, lst), (limit, at_least) in zip(checks.items(), limits):
        good = [x for x in lst if x[2] is not None and (x[2] >= limit if at_least else x[2] <= limit)]
        valid = [x for x in lst if x[2] is not None]
        if not valid:
            continue
        worst = min(valid, key=lambda x: x[2]) if at_least else max(valid, key=lambda x: x[2])
        best = max(valid, key=lambda x: x[2]) if at_least else min(valid, key=lambda x: x[2])
        w(f"| {name} | {len(good)} of {len(valid)} | {fmt(worst[2])} ({worst[0]} {worst[1]}) "
          f"| {fmt(best[2])} ({best[0]} {best[1]}) |")
    w("")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build-bench/results/colljac_bench.json")
