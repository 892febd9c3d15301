#!/bin/sh
# What a plug-in made of core/ and reading/ asks of the program that loads it: none of the
# calls that end a process, print to its terminal's modes, signal it or start threads in it.
# Usage: plugin_symbols.sh SHARED_OBJECT
set -eu
object=$1
undefined=$(nm -D --undefined-only "$object" | awk '{print $NF}' | sed 's/@.*//')
# The listing must be real: a shared object of the reading rules copies memory.
if ! printf '%s\n' "$undefined" | grep -qx 'memcpy\|memchr\|memmove'; then
  echo "plugin_symbols: no undefined memcpy, memchr or memmove in $object: not a listing of it" >&2
  exit 1
fi
found=0
for symbol in exit _exit signal sigaction sigprocmask tcsetattr pthread_create; do
  if printf '%s\n' "$undefined" | grep -qx "$symbol"; then
    echo "plugin_symbols: $object needs $symbol" >&2
    found=1
  fi
done
exit $found
