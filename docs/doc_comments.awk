# Doxygen input filter: the public headers are commented in plain C, for
# people reading the headers. This reads every comment as documentation: a
# comment on a line of its own documents what follows it, a comment after
# code documents that code, the first comment of a file the file itself.
# Rules such as "/* ---- Scalar types ---- */" stay plain comments, and a
# comment already written for Doxygen (/** ... */) is taken as it stands. Doxygen's
# command characters (\ and @) in comment text are escaped; text in double
# quotes (the library's message texts) Doxygen takes as it stands. Line
# numbers are kept.

# Escapes the markup characters of one piece of comment text.
function literal(text) {
    gsub(/\\/, "\\\\", text)
    gsub(/@/, "\\@", text)
    return text
}

# Text of a comment that may end on this line: escaped up to "*/", and the
# state updated.
function comment_text(text,    end) {
    end = index(text, "*/")
    if (end == 0) {
        in_block = 1
        return literal(text)
    }
    in_block = 0
    return literal(substr(text, 1, end - 1)) substr(text, end)
}

{
    line = $0
    if (in_block && raw_block) {
        print line
        if (index(line, "*/") > 0) {
            in_block = 0
            raw_block = 0
        }
        next
    }
    if (in_block) {
        print comment_text(line)
        next
    }
    if (line ~ /^[ \t]*\/\* -+ /) {
        print line
        next
    }
    block = index(line, "/*")
    slash = index(line, "//")
    if (block > 0 && (slash == 0 || block < slash)) {
        code = substr(line, 1, block - 1)
        rest = substr(line, block + 2)
        # A comment already written for Doxygen ("/**", "/**<") is left as it is.
        if (substr(rest, 1, 1) == "*" && substr(rest, 1, 2) != "*/") {
            print line
            if (index(substr(rest, 2), "*/") == 0) {
                in_block = 1
                raw_block = 1
            }
            next
        }
        if (NR == 1 && code ~ /^[ \t]*$/) {
            opener = "/** @file"
        } else if (code ~ /^[ \t]*$/) {
            opener = "/**"
        } else {
            opener = "/**<"
        }
        print code opener comment_text(rest)
        next
    }
    if (slash > 0) {
        code = substr(line, 1, slash - 1)
        opener = (code ~ /^[ \t]*$/) ? "///" : "///<"
        print code opener literal(substr(line, slash + 2))
        next
    }
    print line
}
