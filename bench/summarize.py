#!/usr/bin/env python3
"""Markdown tables from colljac_bench's JSON output (medians of the rounds).

    python3 bench/summarize.py build-bench/results/colljac_bench.json

Every ratio is the median over the repetitions of a ratio taken within one
repetition, between methods run back to back (see colljac_bench.cpp).
"""
import json
import sys

PLUGINS = ["cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", "branchmat", "branchmat_full"]
MAIN_SIZES = ["2x100x4", "10x100x4", "10x1000x4", "50x200x4", "100x100x5", "4x10000x4"]


def dims(label):
    return tuple(int(v) for v in label.split("x"))


def load(path):
    with open(path) as f:
        data = json.load(f)
    have_medians = any(b.get("aggregate_name") == "median" for b in data["benchmarks"])
    med, rounds = {}, set()
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "") != ("median" if have_medians else ""):
            continue
        if "error_message" in b:
            print(f"**{b['run_name']}: {b['error_message']}**\n")
            continue
        rounds.add(b.get("repetitions", 1))
        kind, size, pages = b["run_name"].split("/")[:3]
        med[(kind, size, pages)] = {k: v for k, v in b.items() if isinstance(v, (int, float))}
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


def rows(med, sizes):
    for kind in PLUGINS:
        for size in sizes:
            f, t = med.get((kind, size, "fresh")), med.get((kind, size, "touched"))
            if f and t:
                yield kind, size, f, t


def main(path):
    context, med = load(path)
    out = []
    w = out.append
    load_avg = ", ".join(f"{x:.2f}" for x in context.get("load_avg", []))
    w(f"Run {context.get('date', '?')} of commit {context.get('commit', '?')}: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
      f"load average at the start {load_avg}; medians of {context['rounds']} repetitions.\n")

    w("### Plug-in calls\n")
    w("Page faults per call show where the output landed: in new pages (one fault per 4 KiB page) or in "
      "resident ones.\n")
    w("| plug-in | n×N×m | entries | host calls | new output: ms | ns/entry | GB/s | page faults | resident: ms "
      "| ns/entry | GB/s | page faults | peak MB | peak ÷ (1.1·output + scratch) |")
    w("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
    for kind, size, f, t in rows(med, MAIN_SIZES):
        bound = 1.1 * t["output_MB"] + t["scratch_MB"]
        w(f"| {kind} | {size} | {t['entries']:.0f} | {t['host_calls']:.0f} | {fmt(f['plugin_us'] / 1e3, 3)} "
          f"| {fmt(f['ns_per_entry'])} | {fmt(f['GB_per_s'])} | {f.get('page_faults', 0):.0f} "
          f"| {fmt(t['plugin_us'] / 1e3, 3)} | {fmt(t['ns_per_entry'])} | {fmt(t['GB_per_s'])} "
          f"| {t.get('page_faults', 0):.0f} | {fmt(t['peak_MB'])} | {fmt(t['peak_MB'] / bound, 3)} |")
    w("")

    w("### Output in resident memory\n")
    w("Ratios of the whole call, then of the plug-in's own share: the call minus its host calls (made alone, "
      "as often) and minus the stand-in's making of the empty output (allocation, zero-fill).\n")
    w("| plug-in | n×N×m | setFromTriplets ÷ plug-in | counting sort ÷ plug-in | plug-in ÷ store loop "
      "| host calls | output creation | own ns/entry | setFromTriplets ÷ own | counting sort ÷ own | own ÷ store loop "
      "| ns/entry: setFromTriplets | counting sort | store loop |")
    w("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
    for kind, size, f, t in rows(med, MAIN_SIZES):
        w(f"| {kind} | {size} | {fmt(t['eigen_x'])} | {fmt(t['csort_x'])} | {fmt(t['store_x'])} "
          f"| {100 * t['host_share']:.0f} % | {100 * t['create_share']:.0f} % | {fmt(t['own_ns_per_entry'])} "
          f"| {fmt(t['own_eigen_x'])} | {fmt(t['own_csort_x'])} | {fmt(t['own_store_x'])} "
          f"| {fmt(t['eigen_us'] * 1e3 / t['entries'])} | {fmt(t['csort_us'] * 1e3 / t['entries'])} "
          f"| {fmt(t['store_ns_per_entry'])} |")
    w("")

    w("### New output (its pages faulted in)\n")
    w("| plug-in | n×N×m | plug-in ÷ (calloc + store loop) | setFromTriplets ÷ plug-in | counting sort ÷ plug-in "
      "| calloc + store ns/entry | stand-in output creation ns/entry | host calls ns/entry |")
    w("|---|---|--:|--:|--:|--:|--:|--:|")
    for kind, size, f, t in rows(med, MAIN_SIZES):
        w(f"| {kind} | {size} | {fmt(f['store_x'])} | {fmt(f['eigen_x'])} | {fmt(f['csort_x'])} "
          f"| {fmt(f['store_ns_per_entry'])} | {fmt(f['create_us'] * 1e3 / f['entries'])} "
          f"| {fmt(f['hostcalls_us'] * 1e3 / f['entries'])} |")
    w("")

    w("### Time per entry across N (cyclemat)\n")
    w("| n×N×m | entries | resident ns/entry | vs N = 100 | own ns/entry | vs N = 100 | new output ns/entry "
      "| vs N = 100 |")
    w("|---|--:|--:|--:|--:|--:|--:|--:|")
    for n, m in ((4, 4), (10, 4)):
        base = None
        for N in (100, 1000, 10000):
            size = f"{n}x{N}x{m}"
            f, t = med.get(("cyclemat", size, "fresh")), med.get(("cyclemat", size, "touched"))
            if not f or not t:
                continue
            values = (t["ns_per_entry"], t["own_ns_per_entry"], f["ns_per_entry"])
            base = base or values
            cells = " | ".join(f"{fmt(v)} | {100 * (v / b - 1):+.0f} %" for v, b in zip(values, base))
            w(f"| {size} | {t['entries']:.0f} | {cells} |")
    w("")

    w("### Equal intervals against an adapted mesh (cyclemat, resident)\n")
    w("| n×N×m | equal widths ÷ adapted widths |")
    w("|---|--:|")
    for size in MAIN_SIZES:
        t = med.get(("cyclemat", size, "touched"))
        if t and "uniform_x" in t:
            w(f"| {size} | {fmt(t['uniform_x'])} |")
    w("")

    w("### Targets (n ≥ 10, N ≥ 100)\n")
    targets = [
        ("setFromTriplets ÷ plug-in ≥ 8 (resident)", "touched", "eigen_x", 8, True),
        ("counting sort ÷ plug-in ≥ 4 (resident)", "touched", "csort_x", 4, True),
        ("plug-in ÷ store loop ≤ 2 (resident)", "touched", "store_x", 2, False),
        ("the same, plug-in's own share: setFromTriplets ÷ own ≥ 8", "touched", "own_eigen_x", 8, True),
        ("counting sort ÷ own ≥ 4", "touched", "own_csort_x", 4, True),
        ("own ÷ store loop ≤ 2", "touched", "own_store_x", 2, False),
        ("plug-in ÷ (calloc + store) ≤ 1.15 (new output)", "fresh", "store_x", 1.15, False),
        ("peak ≤ 1.1 × output + one interval's scratch", "touched", "peak", 1.0, False),
    ]
    w("| target | met | worst | best |")
    w("|---|--:|---|---|")
    for title, pages, key, limit, at_least in targets:
        values = []
        for kind, size, f, t in rows(med, MAIN_SIZES):
            n, N, _ = dims(size)
            if n < 10 or N < 100:
                continue
            e = f if pages == "fresh" else t
            v = e["peak_MB"] / (1.1 * e["output_MB"] + e["scratch_MB"]) if key == "peak" else e[key]
            values.append((v, kind, size))
        if not values:
            continue
        met = sum(1 for v, _, _ in values if (v >= limit if at_least else v <= limit))
        ordered = sorted(values, reverse=not at_least)
        worst, best = ordered[0], ordered[-1]
        w(f"| {title} | {met} of {len(values)} | {fmt(worst[0])} ({worst[1]} {worst[2]}) "
          f"| {fmt(best[0])} ({best[1]} {best[2]}) |")
    w("")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build-bench/results/colljac_bench.json")
