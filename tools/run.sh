#!/usr/bin/env bash
# Opens the window. When the local service is built, it is started first and the window is pointed
# at it; the window is closed, the service stops.
set -euo pipefail
build=${1:-build}
args=()
if [ -x "$build/tessary-devservice" ]; then
  state=$(mktemp -d)
  "$build/tessary-devservice" --state-dir "$state" > "$state/service.log" 2>&1 &
  service=$!
  trap 'kill $service 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -s "$state/service.json" ] && break; sleep 0.1; done
  echo "The local service runs; its log (sign-in codes appear there): $state/service.log"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or set DISPLAY)." >&2
  exit 1
fi
"$build/tessary" "${args[@]}"
