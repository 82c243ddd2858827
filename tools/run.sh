#!/usr/bin/env bash
# Opens the window. When the local service is built, it is started first and the window is pointed
# at it; the local peer broker for calls is started beside it when it is built. When the window is
# closed, both stop. The service keeps its state in $XDG_STATE_HOME/tessary-devservice (seeded with
# the demo users on the first run) and the windows keep their profiles in
# $XDG_STATE_HOME/tessary-run, so a user stays signed in from one run to the next; FRESH=1 removes
# both first. WINDOWS=2 opens a second window with its own profile on the same service, so two demo
# users can talk to each other. SIGN_IN=alice (`make run USER=alice`) signs that demo user (or an
# e-mail address or phone number the service knows) in through the service before the first window
# opens.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or set DISPLAY)." >&2
  exit 1
fi

# Waits until the program `pid` writing `log` has printed its "ca file: " line; fails with its log.
wait_for_start() {
  local name=$1 log=$2 pid=$3
  for _ in $(seq 100); do
    grep -q '^ca file: ' "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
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
kept=${XDG_STATE_HOME:-$HOME/.local/state}
service_state="$kept/tessary-devservice"
profile_root="$kept/tessary-run"
if [ -n "${FRESH:-}" ]; then
  if [ -e "$service_state/lock" ] && ! flock -n "$service_state/lock" true; then
    echo "Another make run uses $service_state: close its window first." >&2
    exit 1
  fi
  rm -rf "$service_state" "$profile_root"
  echo "Starting afresh: removed $service_state and $profile_root."
fi
run_dir=$(mktemp -d)  # this run's logs and certificates
pids=()
service_pid=""
# The service saves its state when it is told to stop: the next run waits for that, not for a lock.
trap 'kill "${pids[@]}" 2>/dev/null || true; [ -z "$service_pid" ] || wait "$service_pid" 2>/dev/null || true; rm -rf "$run_dir"' EXIT

# The file chooser keeps its settings through dconf, which needs a session bus: without one it
# prints a warning for every setting it writes. A desktop session has one; elsewhere (a bare X
# server, a remote display) the window gets its own, quiet, for as long as it runs.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>>"$run_dir/bus.log") || bus=""
  if [ -n "$bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
    pids+=("${bus##*$'\n'}")
  fi
fi

if [ -x "$devservice" ]; then
  log="$run_dir/service.log"
  # Refresh tokens that last a month: a profile stays signed in between runs days apart.
  "$devservice" --ca-file "$run_dir/ca.pem" --state-dir "$service_state" --refresh-ttl 2592000 > "$log" 2>&1 &
  service_pid=$!
  pids+=($!)
  wait_for_start service "$log" "$service_pid"
  # What the service says about its state (a file it could not read and set aside).
  grep '^tessary-devservice: ' "$log" >&2 || true
  hosts=$(sed -n 's/^api hosts: //p' "$log")
  first=${hosts%%;*}
  # One trust file for the window: the service's certificate, and the broker's when it runs.
  cat "$run_dir/ca.pem" > "$run_dir/trust.pem"
  # Kept profiles: the service keeps the sessions they hold.
  args+=(--service "$first" --storage "$(sed -n 's/^storage host: //p' "$log")")
  for i in $(seq "$windows"); do profiles+=("$profile_root/profile-$i"); done
  echo "The local service runs at https://$first (log: $log; state: $service_state)."
  if [ -x "$broker" ]; then
    broker_log="$run_dir/broker.log"
    "$broker" --ca-file "$run_dir/broker-ca.pem" > "$broker_log" 2>&1 &
    pids+=($!)
    wait_for_start "peer broker" "$broker_log" "$!"
    cat "$run_dir/broker-ca.pem" >> "$run_dir/trust.pem"
    broker_host=$(sed -n 's/^broker host: //p' "$broker_log")
    args+=(--broker "$broker_host"
           --broker-key "$(sed -n 's/^broker key: //p' "$broker_log")"
           --broker-socket "$(sed -n 's/^broker socket: //p' "$broker_log")")
    echo "The local peer broker for calls runs at https://$broker_host (log: $broker_log)."
  fi
  args+=(--ca-file "$run_dir/trust.pem")
  if [ -n "${SIGN_IN:-}" ]; then
    contact=$SIGN_IN
    case $contact in *@* | +*) ;; *) contact="$contact@demo.tessary.test" ;; esac
    "$build/account/tools/tessary-dev-sign-in" --service "$first" --ca-file "$run_dir/ca.pem" \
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
