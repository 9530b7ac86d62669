#!/usr/bin/env python3
"""Writes the seed corpus fuzz/corpus/<plugin>/ (the same seeds for every
plug-in; the byte layout is described in fuzz_call.h). Other files there
are inputs that fuzzing found worth keeping (short-stride: a border_stride
shorter than an interval's rows, so that the intervals read farthest)."""
import os
import sys

PLUGINS = ["cyclemat", "cyclemat_wide", "foldmat", "flipmat", "torusmat", "branchmat", "branchmat_full", "cyclemult"]


def call(header=(0, 0, 0, 0, 0, 0, 0), mutations=(), host=(), values=b""):
    out = bytearray(header)
    out.append(len(mutations))
    for m in mutations:
        out.extend(m)
    out.append(len(host))
    out.extend(host)
    out.extend(values)
    return bytes(out)


SEEDS = {
    # Zero header bytes: n = 2, N = 2, m = 2, a = 1, K = 2, one output, every input.
    "default": call(),
    "largest": call(header=(1, 2, 2, 2, 2, 0, 0)),                  # n 3, N 4, m 4, a 3, K 4
    "no-intervals": call(header=(0, 3, 0, 0, 0, 0, 0)),             # N = 0
    "most-outputs": call(header=(0, 0, 0, 0, 0, 3, 0)),             # as many outputs as the row returns
    "no-active-params": call(header=(0, 0, 0, 3, 0, 0, 0)),         # a = 0: the stored period
    "special-values": call(values=bytes(range(2, 22)) * 8),         # NaN, ±Inf, ±0, limits ...
    "host-error": call(host=(0, 0, 19)),                            # third host call raises
    "host-bad-result": call(host=(0, 10)),                          # second answers one short
    "allocation-failure": call(header=(0, 0, 0, 0, 0, 0, 209)),     # tenth allocation fails
    # The same two host errors with the host reclaiming after the unwinding.
    "host-error-octave-order": call(header=(0, 0, 0, 0, 0, 0x80, 0), host=(0, 0, 19)),
    "allocation-failure-octave-order": call(header=(0, 0, 0, 0, 0, 0x80, 209)),
    "state-too-short": call(mutations=[(1, 9, 0)]),                 # state_values one short
    "record-few-fields": call(mutations=[(255, 3, 12)]),            # record of 12 fields
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for plugin in PLUGINS:
        directory = os.path.join(root, plugin)
        os.makedirs(directory, exist_ok=True)
        for name, data in SEEDS.items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
