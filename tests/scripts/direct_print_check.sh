#!/usr/bin/env bash
# Every line the client prints goes through its logger (core/diag/Log.h):
# no file of the client's own folders writes to standard output or standard
# error by itself. The test peers, generators, tests, benchmarks and fuzz
# targets are not the client and may print as they like; the logger's own
# file is where the writing is.
set -euo pipefail
root=${1:?"the source folder"}
cd "$root"
outside='^(tools|tests|bench|fuzz|build|cmake|docs|scripts|assets)/'
direct='std::(cout|cerr|clog)|(^|[^a-z_])(printf|fprintf|vfprintf|puts|fputs|perror)\(|SDL_Log|\b(stdout|stderr)\b|STD(OUT|ERR)_FILENO'
# The tracked files, or every source file where the folder is no checkout.
files=$(git ls-files '*.cpp' '*.h' '*.inc' 2>/dev/null ||
  find . -name '*.cpp' -o -name '*.h' -o -name '*.inc' | sed 's|^\./||')
found=$(echo "$files" | grep -Ev "$outside" | grep -v '^core/diag/Log\.cpp$' |
  xargs grep -nE "$direct" | grep -vE '^[^:]+:[0-9]+:\s*//' || true)
if [ -n "$found" ]; then
  echo "direct-print: these lines print without the logger:"
  echo "$found"
  exit 1
fi
echo "direct-print: every line goes through the logger"
