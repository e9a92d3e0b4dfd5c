# SPDX-License-Identifier: MIT
# Doxygen's input filter for the Markdown pages: a name of the interface
# written as code (`CTkvs_ReadFile`, `KVSet::read`) becomes a link to its
# reference entry, which plain Markdown readers never see. Fenced code
# blocks are left alone. A name that has no entry fails the docs build.
/^[[:space:]]*```/,/^[[:space:]]*```/!{
s/`((CTkvs_[A-Z]|RYNkvs_|RYNKvs_|CTsym_|PAIRSET_[A-Z][a-z])[A-Za-z0-9_]*|ValidateKVS)(\(\))?`/[`\1\3`](@ref \1)/g
s/`((KVSet|KVSetException|KVSetPair|KVSetPairIterator|rynMakeCallOptionaArgs)(::[A-Za-z][A-Za-z0-9_]*)?)(\(\))?`/[`\1\4`](@ref \1)/g
}
