"""Reads bench_crypto's JSON on standard input and prints each class call's median time over the
bare derivation's (run with --benchmark_repetitions so that medians exist)."""
import json
import sys

PAIRS = [("BM_HashPassword", "BM_BareScrypt64"), ("BM_Decrypt", "BM_BareScrypt48"),
         ("BM_HashPasswordNewTask", "BM_BareScrypt64")]

medians = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"].split("/")[0]] = b["real_time"]
for ours, bare in PAIRS:
    print(f"{ours}/{bare}: {medians[ours]:.2f} ms / {medians[bare]:.2f} ms = {medians[ours] / medians[bare]:.3f}")
