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
    show) options+=" --log --depth --reveal --color -C --color-output -M --monochrome-output" ;;
    json) options+=" -o --output --color -C --color-output -M --monochrome-output" ;;
    from-json) options+=" -o --output --memory" ;;
    convert) options+=" --to -o --output" ;;
    diff) options+=" -q --brief --first --reveal --color -C --color-output -M --monochrome-output" ;;
    get) options+=" -r --raw" ;;
    set) options+=" --json" ;;
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # get, set and remove: FILE, then a key path in it, then (set) a type;
  # kvs itself names the keys and the types.
  local words=() kvs=${COMP_WORDS[0]}
  for ((i++; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -* ]] || words+=("${COMP_WORDS[i]}")
  done
  case $command:${#words[@]} in
    get:1 | set:1 | remove:1)
      compopt +o filenames 2>/dev/null
      COMPREPLY=($(compgen -W "$("$kvs" __complete paths "${words[0]}" "$cur" 2>/dev/null)" -- "$cur"))
      # A set's path goes on with its keys: no space after the "/".
      [[ ${COMPREPLY[0]-} == */ ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    set:2)
      compopt +o filenames 2>/dev/null
      COMPREPLY=($(compgen -W "$("$kvs" __complete types 2>/dev/null)" -- "$cur"))
      return
      ;;
    get:* | set:* | remove:*) [ ${#words[@]} -ge 1 ] && return ;;
  esac
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _kvs kvs
