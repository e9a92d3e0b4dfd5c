# SPDX-License-Identifier: MIT
# bash completion for kvs(1)
_kvs() {
  local cur prev command i
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="show json from-json lint convert diff get set remove help"
  command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  case $prev in
    --to) COMPREPLY=($(compgen -W "file memory" -- "$cur")); return ;;
    --color) COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
    --depth) return ;;
    -o | --output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  local options="--help"
  case $command in
    show) options+=" --log --depth --reveal --color" ;;
    json) options+=" -o --output" ;;
    from-json) options+=" -o --output --memory" ;;
    convert) options+=" --to -o --output" ;;
    diff) options+=" -q --brief --first --reveal --color" ;;
    get) options+=" -r --raw" ;;
    set) options+=" --json" ;;
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _kvs kvs
