#!/bin/bash
# check-completion.sh COMPLETION-FILE: the bash completion of orvanta-say
# offers its options, and after -v the voices that the program lists
# (here a stand-in program that lists three voices, one with a blank).
set -eu
file=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
check "orvanta-say --l" '--list-voices'
check "orvanta-say -" '-H\n-P\n-v\n-p\n-t\n-o\n-h\n--list-voices'
check "orvanta-say -P " ''
: >"$work/mowa.wav"
cd "$work"
check "orvanta-say -o mo" 'mowa.wav'
[ "$fail" -eq 0 ] || exit 1
echo "completion offers options, voices and files"
