#!/bin/sh
# Every compile goes through the compiler cache with keys that do not depend on where the clone
# lives: paths under the clone are hashed relative to it, the working folder is left out, and the
# precompiled headers are cached with the sloppiness ccache asks for. So a fresh clone in another
# folder of a machine that built the same sources before rebuilds from the cache.
#
# A precompiled header is compiled with an `-include` of itself (as CMake writes the command), so
# the header made last time would be part of its key: it is removed first, so that the key is the
# same in every clone. The files using it are keyed on its bytes, and GCC's headers differ byte for
# byte from one compile to the next: only a header the cache hands out lets them hit.
here=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=25G
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

header=
previous=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$argument" in *.gch) header=$argument ;; esac
  fi
  previous=$argument
done
if [ -n "$header" ]; then
  rm -f "$header"
fi
exec ccache "$@"
