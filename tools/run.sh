#!/usr/bin/env bash
# Opens the window. When the local service is built, it is started first (with its demo users) and
# the window is pointed at it; when the window is closed, the service stops.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or set DISPLAY)." >&2
  exit 1
fi
args=()
devservice="$build/devservice/tessary-devservice"
if [ -x "$devservice" ]; then
  state=$(mktemp -d)
  log="$state/service.log"
  "$devservice" --ca-file "$state/ca.pem" > "$log" 2>&1 &
  service=$!
  trap 'kill $service 2>/dev/null || true; rm -rf "$state"' EXIT
  for _ in $(seq 100); do
    grep -q '^ca file: ' "$log" 2>/dev/null && break
    sleep 0.1
  done
  hosts=$(sed -n 's/^api hosts: //p' "$log")
  if [ -z "$hosts" ]; then
    echo "The local service did not start; its log:" >&2
    cat "$log" >&2
    exit 1
  fi
  first=${hosts%%;*}
  # A fresh profile for every run: the service keeps its sessions in memory only.
  args+=(--service "$first" --ca-file "$state/ca.pem" --profile-dir "$state/profile")
  echo "The local service runs at https://$first (log: $log)."
  echo "Sign in with the demo e-mail alice@demo.tessary.test (also bob@ and carol@demo.tessary.test)."
  echo "Sign-in codes appear here and in the service's log, as \"sign-in code for <address>: <code>\"."
  tail -n +1 -f --pid=$$ "$log" | grep --line-buffered '^sign-in code' &
fi
"$build/tessary" "${args[@]}"
