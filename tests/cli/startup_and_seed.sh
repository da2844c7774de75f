#!/usr/bin/env bash
# The seed command and the program's store preparation against a fresh data folder.
set -euo pipefail
seed=$1
program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TILLORA_DATA_DIR=$dir

"$seed" > /dev/null
"$seed" > /dev/null
admins=$(grep -c 'Default administrator seeded: admin' "$dir/app.log")
completed=$(grep -c 'Database seeding completed.' "$dir/app.log")
[ "$admins" = 1 ] || { echo "expected one administrator line, got $admins"; exit 1; }
[ "$completed" = 2 ] || { echo "expected two completed lines, got $completed"; exit 1; }

# A store file that is not a database stops the program with status 1.
bad=$(mktemp -d)
trap 'rm -rf "$dir" "$bad"' EXIT
head -c 4096 /dev/urandom > "$bad/shop.db"
set +e
TILLORA_DATA_DIR=$bad QT_QPA_PLATFORM=offscreen "$program" > /dev/null 2>&1
status=$?
set -e
[ "$status" = 1 ] || { echo "expected exit status 1 for a broken store, got $status"; exit 1; }
grep -q '\[CRITICAL\] POSApp: Critical error initializing database tables' "$bad/app.log"
echo "seed command: ok"
