#!/usr/bin/env bash
# A long run of the agent's race test: many more requests of each kind, while another thread swaps
# a folder of the home for a link, than the five hundred the test suite sends. Not run by ctest.
# Usage: tests/agent/race-soak.sh [build folder] [requests per kind]   (defaults: build, 200000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
test=$(cd "$build" && pwd)/tests/agent/agent_tst_agentrace
[ -x "$test" ] || { echo "no $test: build the target agent_tst_agentrace first" >&2; exit 1; }
VL_RACE_ROUNDS=${2:-200000} exec "$here/../support/run-test.sh" "$test"
