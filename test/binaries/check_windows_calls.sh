#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What az.exe asks of Windows, seen by Wine's relay trace: the calls, on any
# thread and of any name, whose return address lies in az.exe's own image
# are az.exe's (its code and the C runtime's start-up linked into it).
# Besides the start-up and exit(0) they must be exactly ANSWER_CALLS for an
# answer and SILENCE_CALLS for silence, in order (the table of allowed
# calls, test/binaries/allowed_calls.json, gives both): today one
# GetStdHandle(STD_OUTPUT_HANDLE) and one WriteFile of the whole answer to
# that handle, or neither; never anything else, so that no file, pipe,
# registry key, environment variable, standard input or console input is
# opened, read or queried. They must all be made on the thread that loaded
# az.exe, and the trace must show one process, az.exe's start and its end,
# or it proves nothing.
# The wineserver and Wine's services must already run, so that the trace is
# az.exe's process alone.
# Usage: check_windows_calls.sh WINE_RUN OBJDUMP PROGRAM ANSWER_CALLS SILENCE_CALLS [WORDS...]
# (each list of calls with a comma between the names, DLL.function each)
set -euo pipefail
wine_run=$1 objdump=$2 program=$3 answer_calls=$4 silence_calls=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "az.exe $*: $failure" >&2
  exit 1
}

"$wine_run" "$program" "$@" >"$work/answer"
"$wine_run" --trace-calls "$program" "$@" >"$work/output" 2>"$work/trace"
failure="the traced run printed other bytes than the untraced one"
cmp -s "$work/answer" "$work/output" || fail "$@"

name=$(basename "$program")
failure="the trace does not show $name being loaded"
load=$(grep -m1 -E "^[0-9a-f]+:trace:loaddll:build_module Loaded L\".*[\\]$name\" at [0-9A-Fa-f]+: native$" \
  "$work/trace") || fail "$@"
thread=${load%%:*}
base=$((16#$(sed -E 's/.* at ([0-9A-Fa-f]+): native$/\1/' <<<"$load")))
size=$((16#$("$objdump" -p "$program" | sed -n 's/^SizeOfImage[[:space:]]*//p')))
failure="the trace does not show the process's end"
grep -q "^$thread:Ret  PE DLL (proc=[0-9A-F]*,module=[0-9A-F]* L\"ntdll.dll\",reason=PROCESS_DETACH," "$work/trace" ||
  fail "$@"
# Each process of Wine attaches ntdll.dll once, on its first thread.
processes=$(grep -c "^[0-9a-f]*:Call PE DLL (proc=[0-9A-F]*,module=[0-9A-F]* L\"ntdll.dll\",reason=PROCESS_ATTACH," \
  "$work/trace" || true)
failure="the trace shows $processes processes, where az.exe is one"
[ "$processes" -eq 1 ] || fail "$@"

# az.exe's own calls and returns, in order, without the thread and return address.
own=()
relay='^([0-9a-f]+):(Call|Ret ) (.*) ret=([0-9a-f]+)$'
while IFS= read -r line; do
  [[ $line =~ $relay ]] || continue
  address=$((16#${BASH_REMATCH[4]}))
  if [ "$address" -ge "$base" ] && [ "$address" -lt $((base + size)) ]; then
    failure="calls from a second thread, ${BASH_REMATCH[1]}: $line"
    [ "${BASH_REMATCH[1]}" = "$thread" ] || fail "$@"
    own+=("${BASH_REMATCH[2]} ${BASH_REMATCH[3]}")
  fi
done <"$work/trace"

# The C runtime's start-up and exit, which read nothing but the command line.
start_up='^Call (msvcrt\.(__set_app_type|__wgetmainargs|_initterm|_onexit|malloc|memcpy)|ntdll\.RtlInitializeCriticalSection|KERNEL32\.SetUnhandledExceptionFilter)\('
answer_size=$(stat -c %s "$work/answer")
expected=$silence_calls
[ "$answer_size" -eq 0 ] || expected=$answer_calls
handle='' made=()
for call in "${own[@]}"; do
  case $call in
  Ret\ *)
    [[ $call != "Ret  KERNEL32.GetStdHandle() retval="* ]] || handle=${call##*retval=}
    continue
    ;;
  'Call msvcrt.exit(00000000)') continue ;;
  esac
  name=${call#Call }
  name=${name%%(*}
  if [[ ",$expected," != *",$name,"* ]]; then
    failure="makes a call that is neither the C runtime's start-up nor one of [$expected]: $call"
    [[ $call =~ $start_up ]] || fail "$@"
    continue
  fi
  made+=("$name")
  case $name in
  KERNEL32.GetStdHandle)
    failure="asks for another handle than standard output's: $call"
    [ "$call" = 'Call KERNEL32.GetStdHandle(fffffff5)' ] || fail "$@"
    ;;
  KERNEL32.WriteFile)
    failure="writes other than the whole answer to standard output: $call"
    [[ $call =~ ^Call\ KERNEL32\.WriteFile\(([0-9a-f]+),[0-9a-f]+,([0-9a-f]+), ]] || fail "$@"
    [ -n "$handle" ] && [ "$((16#${BASH_REMATCH[1]}))" -eq "$((16#$handle))" ] || fail "$@"
    [ "$((16#${BASH_REMATCH[2]}))" -eq "$answer_size" ] || fail "$@"
    ;;
  esac
done
made_list=$(IFS=,; echo "${made[*]}")
failure="makes the calls [$made_list] where it answers with $answer_size bytes, not [$expected]"
[ "$made_list" = "$expected" ] || fail "$@"
failure="does not end with exit(0), its last call: ${own[-1]:-none}"
[ "${own[-1]:-}" = 'Call msvcrt.exit(00000000)' ] || fail "$@"
echo "az.exe $*: ${#own[@]} calls and returns of its own; [$made_list] for $answer_size bytes"
