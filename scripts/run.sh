#!/usr/bin/env bash
# Installs what is missing, builds the plugin, the stand-in and plugin-host
# (the run-plugin-host target, not the tests) and runs plugin-host on the
# built plugin, with the stand-in TarnCfg tracing each request it receives.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --workflow --preset run
