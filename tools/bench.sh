#!/usr/bin/env bash
# Runs every benchmark of the project. Each prints `bench <name>: <value> <unit>` lines and, for a
# compared figure, `ratio <name>: <value> (target <= <t>)`.
set -uo pipefail
build=${1:-build}
status=0
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  echo "== $name"
  case "$name" in
    startup_bench)
      # Whole-window start-up needs a display: a private Xvfb.
      xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$build/tessary" "$build/bench/bare_webkit" || status=1 ;;
    chat_window_bench)
      # The long chat's open and scroll, then the directory of 1,000 chats.
      "$program" || status=1
      "$program" --directory || status=1 ;;
    *)
      "$program" || status=1 ;;
  esac
done
exit $status
