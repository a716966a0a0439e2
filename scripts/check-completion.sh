#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check-completion.sh COMPLETION-FILE ORVANTA-SAY: the bash completion of
# orvanta-say offers its options, and after -v the voices that the program
# lists: those of a stand-in program (three voices, one with a blank), and
# those that the real program reads from an orvanta.cfg.
set -eu
file=$1 say=$2
work=$(mktemp -d)
stand_in=$work
trap 'rm -rf "$stand_in"' EXIT
cat >"$work/orvanta-say" <<'SH'
#!/bin/sh
[ "$1" = --list-voices ] && printf 'Ewa\nJacek\nMaja Nowa\n'
SH
chmod +x "$work/orvanta-say"
# shellcheck source=/dev/null
source "$file"
complete -p orvanta-say >/dev/null

fail=0
# words typed | what the completion must offer (one per line, in order)
check() {
  local typed=$1 want=$2
  read -r -a COMP_WORDS <<<"$typed"
  [[ $typed == *' ' ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$work/orvanta-say
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _orvanta_say "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]:-}" || true
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  if [[ $got != "$(printf '%b' "$want" | sort)" ]]; then
    echo "after '$typed': got [$(echo $got)], want [$(printf '%b' "$want" | tr '\n' ' ')]"
    fail=1
  fi
}
check "orvanta-say -v " 'Ewa\nJacek\nMaja Nowa'
check "orvanta-say -v J" 'Jacek'
check "orvanta-say -t 1.5 -v Ma" 'Maja Nowa'
check "orvanta-say --voice Ew" 'Ewa'
check "orvanta-say --l" '--list-voices'
check "orvanta-say --v" '--voice\n--version'
check "orvanta-say -P " ''
check "orvanta-say --type f" 'flac'
check "orvanta-say --enc" '--encoding'
check "orvanta-say --encoding ISO-8859-2" 'ISO-8859-2'
check "orvanta-say -f t.txt --encoding CP125" 'CP1250\nCP1251\nCP1252\nCP1253\nCP1254\nCP1255\nCP1256\nCP1257\nCP1258'
: >"$work/mowa.wav"
cd "$work"
check "orvanta-say -o mo" 'mowa.wav'
check "orvanta-say -q --file mo" 'mowa.wav'

real=$work/real
mkdir "$real" && cd "$real"
printf '[ewa]\nmode = native\n[JACEK]\nmode = native\n' >orvanta.cfg
export HOME=$real
ln -s "$say" "$real/orvanta-say"
work=$real
check "orvanta-say -v " 'Ewa\nJacek'
[ "$fail" -eq 0 ] || exit 1
echo "completion offers options, voices and files"
