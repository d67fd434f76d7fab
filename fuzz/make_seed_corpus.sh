#!/usr/bin/env bash
# Rewrites the reader fuzzer's seed corpus from the golden byte cases of the value types, and
# the answer fuzzer's from the stand-in's answers: run from the repository root after a build
# in build/, and commit what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=fuzz/corpus/value_reader
rm -rf "$corpus" && mkdir -p "$corpus"
TORMO_FUZZ_SEEDS="$PWD/$corpus" build/tests/cpp/extracted/extracted_tests >/dev/null
ls "$corpus" | wc -l
.venv/bin/python fuzz/make_answer_seeds.py
