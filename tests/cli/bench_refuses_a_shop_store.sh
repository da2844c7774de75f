#!/usr/bin/env bash
# The benchmark never touches a store it did not build: a shop's real store
# (here one made by the seed command) is refused and left exactly as it was.
set -euo pipefail
seed=$1
bench=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

TILLORA_DATA_DIR=$dir "$seed" > /dev/null
before=$(sha256sum "$dir/shop.db")
set +e
message=$(TILLORA_DATA_DIR=$dir QT_QPA_PLATFORM=offscreen "$bench" --quick 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 1 ] || { echo "expected exit status 1, got $status"; exit 1; }
case "$message" in
  *"was not made by tillora-bench; it is left untouched"*) ;;
  *) echo "unexpected message: $message"; exit 1 ;;
esac
[ "$(sha256sum "$dir/shop.db")" = "$before" ] || { echo "the store was changed"; exit 1; }
echo "benchmark refuses a shop's store: ok"
