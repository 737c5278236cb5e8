#!/usr/bin/env bash
# Configures the build ./play.sh makes, in the folder given first: the game alone, without the
# tests or anything only they use. test.sh configures a build this same way with the tests'
# packages hidden, so a play build that comes to need one of them fails there first.
set -euo pipefail
folder=$1
shift
cmake -S "$(dirname "$0")/.." -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@"
