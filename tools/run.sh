#!/usr/bin/env bash
# Opens the window. When the local service is built, it is started first (with its demo users) and
# the window is pointed at it; the local peer broker for calls is started beside it when it is
# built. When the window is closed, both stop. WINDOWS=2 opens a second window with its own profile
# on the same service, so two demo users can talk to each other. SIGN_IN=alice (`make run USER=alice`)
# signs that demo user (or an e-mail address or phone number the service knows) in through the
# service before the first window opens.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or set DISPLAY)." >&2
  exit 1
fi

# Waits until the program writing `log` has printed its "ca file: " line; fails with its log.
wait_for_start() {
  local name=$1 log=$2
  for _ in $(seq 100); do
    grep -q '^ca file: ' "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "The local $name did not start; its log:" >&2
  cat "$log" >&2
  exit 1
}

args=()
profiles=()
windows=${WINDOWS:-1}
devservice="$build/devservice/tessary-devservice"
broker="$build/devservice/broker/tessary-broker"
state=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$state"' EXIT

# The file chooser keeps its settings through dconf, which needs a session bus: without one it
# prints a warning for every setting it writes. A desktop session has one; elsewhere (a bare X
# server, a remote display) the window gets its own, quiet, for as long as it runs.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>>"$state/bus.log") || bus=""
  if [ -n "$bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
    pids+=("${bus##*$'\n'}")
  fi
fi

if [ -x "$devservice" ]; then
  log="$state/service.log"
  "$devservice" --ca-file "$state/ca.pem" > "$log" 2>&1 &
  pids+=($!)
  wait_for_start service "$log"
  hosts=$(sed -n 's/^api hosts: //p' "$log")
  first=${hosts%%;*}
  # One trust file for the window: the service's certificate, and the broker's when it runs.
  cat "$state/ca.pem" > "$state/trust.pem"
  # A fresh profile for every run: the service keeps its sessions in memory only.
  args+=(--service "$first" --storage "$(sed -n 's/^storage host: //p' "$log")")
  for i in $(seq "$windows"); do profiles+=("$state/profile-$i"); done
  echo "The local service runs at https://$first (log: $log)."
  if [ -x "$broker" ]; then
    broker_log="$state/broker.log"
    "$broker" --ca-file "$state/broker-ca.pem" > "$broker_log" 2>&1 &
    pids+=($!)
    wait_for_start "peer broker" "$broker_log"
    cat "$state/broker-ca.pem" >> "$state/trust.pem"
    broker_host=$(sed -n 's/^broker host: //p' "$broker_log")
    args+=(--broker "$broker_host"
           --broker-key "$(sed -n 's/^broker key: //p' "$broker_log")"
           --broker-socket "$(sed -n 's/^broker socket: //p' "$broker_log")")
    echo "The local peer broker for calls runs at https://$broker_host (log: $broker_log)."
  fi
  args+=(--ca-file "$state/trust.pem")
  if [ -n "${SIGN_IN:-}" ]; then
    contact=$SIGN_IN
    case $contact in *@* | +*) ;; *) contact="$contact@demo.tessary.test" ;; esac
    "$build/account/tools/tessary-dev-sign-in" --service "$first" --ca-file "$state/ca.pem" \
      --profile-dir "${profiles[0]}" --contact "$contact" --code-log "$log"
  fi
  echo "Sign in with the demo e-mail alice@demo.tessary.test (also bob@ and carol@demo.tessary.test)."
  echo "Sign-in codes appear here and in the service's log, as \"sign-in code for <address>: <code>\"."
  tail -n +1 -f --pid=$$ "$log" | grep --line-buffered '^sign-in code' &
fi
if [ ${#profiles[@]} -eq 0 ]; then
  if [ -n "${SIGN_IN:-}" ]; then echo "The local service is not built: nobody is signed in." >&2; fi
  "$build/tessary" "${args[@]}"
  exit
fi
# Every window but the first runs beside it; closing the first ends them all.
for profile in "${profiles[@]:1}"; do
  "$build/tessary" "${args[@]}" --profile-dir "$profile" &
  pids+=($!)
done
"$build/tessary" "${args[@]}" --profile-dir "${profiles[0]}"
