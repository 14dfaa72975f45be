#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Writes the notices of the code that others wrote and that the linker put
# into az, read from the linker's map: every object file that went in whole
# and every archive member that was pulled in. Each is assigned to its
# component below; the component's copyright and license come from the
# copyright file of the Debian package that holds the object, on this
# machine. Writes two files:
#   NOTICES    plain text, shipped beside LICENSE
#   COPYRIGHT  az's own Debian copyright file with a paragraph for each
#              component, in Debian's machine-readable format
# An object that no component claims is listed at the end of NOTICES under
# "Linked with no notice", and a component whose copyright file is missing
# gets "License: unknown": the tests and the release refuse either.
# Usage: notices.sh MAP AZ_COPYRIGHT NOTICES COPYRIGHT
set -euo pipefail
map=$1 az_copyright=$2 notices=$3 copyright=$4

# Each component: the objects it claims (patterns over the object's real
# path, or archive(member)), its name, and how its license is read: "dep5
# PATTERN" takes the paragraph of that Files: pattern of a copyright file in
# Debian's format; "gcc" takes the runtime library exception of GCC's.
components=(
  '*-linux-musl/crt1.o *-linux-musl/Scrt1.o *-linux-musl/crti.o *-linux-musl/crtn.o'
  "musl's start files" 'dep5 crt/*'
  '*-linux-musl/libc.a(*)'
  "musl's C library" 'dep5 *'
  '*/crtbegin.o */crtend.o */crtbeginS.o */crtendS.o */crtbeginT.o */crtendT.o */libgcc.a(*) */libgcc_eh.a(*)'
  "GCC's runtime library (libgcc, crtbegin and crtend)" 'gcc'
  '*/x86_64-w64-mingw32/lib/crt2u.o */x86_64-w64-mingw32/lib/crt2.o */x86_64-w64-mingw32/lib/libmingw32.a(*)'
  "MinGW-w64's start-up code" 'dep5 mingw-w64-crt/crt/*'
  '*/x86_64-w64-mingw32/lib/libmingwex.a(*) */x86_64-w64-mingw32/lib/libmsvcrt.a(*) */x86_64-w64-mingw32/lib/libkernel32.a(*)'
  "MinGW-w64's runtime and import libraries" 'dep5 *'
)

# The objects: "LOAD file.o" lines outside az's own build, and the members
# listed under "Archive member included", as real paths.
linked=$(
  {
    sed -n 's/^LOAD \(.*\.o\)$/\1/p' "$map"
    sed -n '/^Archive member included/,/^\(Discarded input sections\|Memory Configuration\|Allocating common symbols\)/p' "$map" |
      sed -n 's/^\([^ ()]*\.a\)(\([^()]*\)).*/\1 \2/p'
  } | grep -v 'CMakeFiles/' | while read -r file member; do
    echo "$(realpath -m "$file")${member:+($member)}"
  done | LC_ALL=C sort -u
)

# Prints the Copyright and License fields that a copyright file in Debian's
# format gives the Files: pattern, the license's text from its own License
# paragraph where the Files paragraph has none.
dep5_fields() {
  awk -v pattern="$2" '
    BEGIN { RS = ""; FS = "\n" }
    {
      field = ""; claims = 0; copyright = ""; license = ""; text = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^[A-Za-z-]+:/)
          field = substr($i, 1, index($i, ":") - 1)
        if (field == "Files") {
          n = split(($i ~ /^Files:/) ? substr($i, 7) : $i, words, /[ \t]+/)
          for (w = 1; w <= n; w++)
            if (words[w] == pattern)
              claims = 1
        } else if (field == "Copyright") {
          copyright = copyright $i "\n"
        } else if (field == "License") {
          license = license $i "\n"
          text += ($i !~ /^License:/)
        }
      }
      if (claims && !found) {
        found = 1; fields = copyright license; name = license
        sub(/\n.*/, "", name); needs_text = !text
      }
      if ($1 ~ /^License:/) standalone[$1] = license
    }
    END {
      if (!found) exit 1
      printf "%s", needs_text ? copyright_of(fields) standalone[name] : fields
    }
    function copyright_of(all) { sub(/License:.*/, "", all); return all }
  ' "$1"
}

# The libgcc paragraph and the runtime library exception of GCC's copyright file.
gcc_fields() {
  echo "Copyright: Free Software Foundation, Inc."
  echo "License: GPL-3+ with GCC-exception-3.1"
  { sed -n '/^The following runtime libraries are licensed/,/gcc\/typeclass\.h)\.$/p' "$1"
    echo
    echo "On Debian systems, the complete text of the GNU General Public License"
    echo "version 3 is in /usr/share/common-licenses/GPL-3; it is also published"
    echo "at https://www.gnu.org/licenses/gpl-3.0.txt. Under the exception below,"
    echo "az, which holds these objects, is conveyed under its own license."
    echo
    sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' "$1"
  } | sed 's/^$/./; s/^/ /'
}

{
  echo "The program az holds code from the components below, linked into it"
  echo "statically. Their copyright and license notices follow, as the copyright"
  echo "files of the Debian packages that they were linked from give them."
} >"$notices"
cp "$az_copyright" "$copyright"
claimed=''
for ((i = 0; i < ${#components[@]}; i += 3)); do
  read -ra patterns <<<"${components[i]}"
  name=${components[i + 1]} how=${components[i + 2]}
  objects=() package=''
  while IFS= read -r object; do
    [ -n "$object" ] || continue
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2254 # the pattern is a pattern
      case $object in
      $pattern)
        objects+=("$(basename "$object")")
        claimed+="$object"$'\n'
        [ -n "$package" ] || package=$(dpkg-query -S "${object%%(*}" 2>/dev/null | sed -n '1s/[:,].*//p' || true)
        break ;;
      esac
    done
  done <<<"$linked"
  [ ${#objects[@]} -gt 0 ] || continue
  source_copyright=/usr/share/doc/$package/copyright
  if [ -z "$package" ] || [ ! -f "$source_copyright" ]; then
    fields="Copyright: unknown
License: unknown
 No copyright file was found for ${objects[0]} on the machine that built az."
  elif [ "$how" = gcc ]; then
    fields=$(gcc_fields "$source_copyright")
  else
    fields=$(dep5_fields "$source_copyright" "${how#dep5 }") ||
      fields="Copyright: unknown
License: unknown
 $source_copyright has no paragraph for ${how#dep5 }."
  fi
  {
    echo
    echo "== $name, from the Debian package ${package:-unknown}:"
    printf ' %s\n' "${objects[@]}"
    echo "$fields"
  } >>"$notices"
  {
    echo
    echo "Files: ${objects[0]}"
    [ ${#objects[@]} -eq 1 ] || printf '       %s\n' "${objects[@]:1}"
    echo "Comment: $name, linked into usr/bin/az, from the Debian package ${package:-unknown}"
    echo "$fields"
  } >>"$copyright"
done

unclaimed=$(LC_ALL=C comm -23 <(echo "$linked") <(printf '%s' "$claimed" | LC_ALL=C sort -u) | sed '/^$/d')
if [ -n "$unclaimed" ]; then
  { echo; echo "== Linked with no notice:"; sed 's/^/ /' <<<"$unclaimed"; } >>"$notices"
fi
