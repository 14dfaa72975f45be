#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What az.exe asks of Windows, seen by Wine's relay trace: the calls, on any
# thread and of any name, whose return address lies in az.exe's own image
# are az.exe's (its code and the C runtime's start-up linked into it).
# They must begin with the C runtime's start-up, which is what a program of
# the same build that does nothing (START_UP_PROGRAM) makes before its
# exit(0), run with the same words and traced here: the same calls and
# returns in the same order. After the start-up and before exit(0) they
# must be exactly ANSWER_CALLS for an answer and SILENCE_CALLS for silence,
# in order (the table of allowed calls, test/binaries/allowed_calls.json,
# gives both): today one GetStdHandle(STD_OUTPUT_HANDLE) and one WriteFile
# of the whole answer to that handle, or neither; never anything else, so
# that no file, pipe, registry key, environment variable, standard input or
# console input is opened, read or queried. They must all be made on the
# thread that loaded the program, and each trace must show one process, the
# program's start and its end, or it proves nothing.
# The wineserver and Wine's services must already run, so that the trace is
# the program's process alone.
# Usage: check_windows_calls.sh WINE_RUN OBJDUMP PROGRAM START_UP_PROGRAM ANSWER_CALLS SILENCE_CALLS [WORDS...]
# (each list of calls with a comma between the names, DLL.function each)
set -euo pipefail
wine_run=$1 objdump=$2 program=$3 start_up_program=$4 answer_calls=$5 silence_calls=$6
shift 6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "az.exe $*: $failure" >&2
  exit 1
}

# own_calls PROGRAM [WORDS...]: into the array own, the program's own calls
# and returns of its traced run, in order, without the thread and return
# address; its standard output into $work/output.
own_calls() {
  local program=$1
  shift
  "$wine_run" --trace-calls "$program" "$@" >"$work/output" 2>"$work/trace"
  local name load thread base size processes line address
  name=$(basename "$program")
  failure="the trace does not show $name being loaded"
  load=$(grep -m1 -E "^[0-9a-f]+:trace:loaddll:build_module Loaded L\".*[\\]$name\" at [0-9A-Fa-f]+: native$" \
    "$work/trace") || fail "$@"
  thread=${load%%:*}
  base=$((16#$(sed -E 's/.* at ([0-9A-Fa-f]+): native$/\1/' <<<"$load")))
  size=$((16#$("$objdump" -p "$program" | sed -n 's/^SizeOfImage[[:space:]]*//p')))
  failure="the trace of $name does not show the process's end"
  grep -q "^$thread:Ret  PE DLL (proc=[0-9A-F]*,module=[0-9A-F]* L\"ntdll.dll\",reason=PROCESS_DETACH," "$work/trace" ||
    fail "$@"
  # Each process of Wine attaches ntdll.dll once, on its first thread.
  processes=$(grep -c "^[0-9a-f]*:Call PE DLL (proc=[0-9A-F]*,module=[0-9A-F]* L\"ntdll.dll\",reason=PROCESS_ATTACH," \
    "$work/trace" || true)
  failure="the trace shows $processes processes, where $name is one"
  [ "$processes" -eq 1 ] || fail "$@"
  own=()
  local relay='^([0-9a-f]+):(Call|Ret ) (.*) ret=([0-9a-f]+)$'
  while IFS= read -r line; do
    [[ $line =~ $relay ]] || continue
    address=$((16#${BASH_REMATCH[4]}))
    if [ "$address" -ge "$base" ] && [ "$address" -lt $((base + size)) ]; then
      failure="$name calls from a second thread, ${BASH_REMATCH[1]}: $line"
      [ "${BASH_REMATCH[1]}" = "$thread" ] || fail "$@"
      own+=("${BASH_REMATCH[2]} ${BASH_REMATCH[3]}")
    fi
  done <"$work/trace"
}

# A call or return by its direction and name alone: the start-up's arguments
# are addresses and the lengths of the program's path and words.
named() {
  local call=${1%%(*}
  REPLY="${call%% *} ${call##* }"
}

exit_call='Call msvcrt.exit(00000000)'
own_calls "$start_up_program" "$@"
failure="$(basename "$start_up_program") does not end with exit(0), its last call: ${own[-1]:-none}"
[ "${own[-1]:-}" = "$exit_call" ] || fail "$@"
start_up=()
for call in "${own[@]:0:${#own[@]}-1}"; do
  named "$call"
  start_up+=("$REPLY")
done

"$wine_run" "$program" "$@" >"$work/answer"
own_calls "$program" "$@"
failure="the traced run printed other bytes than the untraced one"
cmp -s "$work/answer" "$work/output" || fail "$@"

for i in "${!start_up[@]}"; do
  named "${own[i]:-}"
  failure="makes another start-up than the C runtime's, where $(basename "$start_up_program") makes ${start_up[i]}: ${own[i]:-nothing}"
  [ "$REPLY" = "${start_up[i]}" ] || fail "$@"
done
answer_size=$(stat -c %s "$work/answer")
expected=$silence_calls
[ "$answer_size" -eq 0 ] || expected=$answer_calls
handle='' made=()
for call in "${own[@]:${#start_up[@]}}"; do
  case $call in
  Ret\ *)
    [[ $call != "Ret  KERNEL32.GetStdHandle() retval="* ]] || handle=${call##*retval=}
    continue
    ;;
  "$exit_call") continue ;;
  esac
  name=${call#Call }
  name=${name%%(*}
  failure="makes a call that is neither the C runtime's start-up nor one of [$expected]: $call"
  [[ ",$expected," == *",$name,"* ]] || fail "$@"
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
[ "${own[-1]:-}" = "$exit_call" ] || fail "$@"
echo "az.exe $*: ${#own[@]} calls and returns of its own, ${#start_up[@]} of them the C runtime's start-up; [$made_list] for $answer_size bytes"
