#!/bin/sh
# Every compile goes through the compiler cache with keys that do not depend on where the clone
# lives: paths under the clone are hashed relative to it, the working folder is left out, and the
# precompiled headers are cached with the sloppiness ccache asks for. So a fresh clone in another
# folder of a machine that built the same sources before rebuilds from the cache.
#
# A precompiled header needs two more things. CMake compiles it with an `-include` of itself, so
# the header made last time would be part of its key: it is removed first, so that the key is the
# same in every clone. And each file using it would hash its 120-160 MB for its key: a hit took
# 5-7 s instead of a fraction of one. ccache hashes a checksum file beside it instead, written here
# once the header is made. (GCC's headers differ byte for byte from one compile to the next, so the
# checksum is of the bytes the cache handed out: the same in every clone.)
here=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=25G CCACHE_PCH_EXTSUM=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

header=
previous=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$argument" in *.gch) header=$argument ;; esac
  fi
  previous=$argument
done
if [ -z "$header" ]; then
  exec ccache "$@"
fi
rm -f "$header" "$header.sum"
ccache "$@" || exit
md5sum < "$header" > "$header.sum"
