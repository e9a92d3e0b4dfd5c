// SPDX-License-Identifier: MIT
// kvs show: the set as an indented tree, or the library's own display text.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "commands.h"
#include "image_io.h"
#include "kvs_common.h"
#include "render.h"

namespace kvs {
namespace {

constexpr int kIndentStep = 3;

struct Tree {
    std::string& out;
    int maxDepth;
    const Masking& display;
    Palette palette;
};

// One set being listed, or the elements of a set array; a stack of these
// takes the place of recursion, so any depth the library reads is shown.
struct Level {
    PairWalk walk;      // the set, or the set that holds the array
    int level;          // indent of the set's pairs, or of the array's elements
    CTsymbol arrayKey;  // the set array's key
    CTint next = -1;    // the array's next element; -1 for a set
};

void showSet(const Tree& tree, CTkvs_ct kvs) {
    std::string& out = tree.out;
    std::vector<Level> stack{{PairWalk(kvs), 0, 0}};
    // A nested set is listed, or only counted below --depth.
    const auto enter = [&](CTkvs_ct nested, int level) {
        if (tree.maxDepth >= 0 && level > tree.maxDepth) {
            out.append(static_cast<size_t>(level * kIndentStep), ' ');
            out += "... " + pairCount(nested) + "\n";
            return;
        }
        stack.push_back({PairWalk(nested), level, 0});
    };
    while (!stack.empty()) {
        Level& top = stack.back();
        const int level = top.level;
        if (top.next >= 0) {
            ValueView view;
            view.fetch(top.walk.set(), top.arrayKey, VT_KvsArray);
            if (top.next >= view.count()) {
                stack.pop_back();
                continue;
            }
            const CTint i = top.next++;
            out.append(static_cast<size_t>(level * kIndentStep), ' ');
            out += "[" + std::to_string(i) + "]";
            out += view.set(i) == 0 ? "  null\n" : "\n";
            if (view.set(i) != 0) enter(view.set(i), level + 1);
            continue;
        }
        CTsymbol key = 0;
        KvsType code = VT_Int;
        CTint count = 0;
        if (!top.walk.next(key, code, count)) {
            stack.pop_back();
            continue;
        }
        const CTkvs_ct holder = top.walk.set();
        out.append(static_cast<size_t>(level * kIndentStep), ' ');
        out += tree.palette.paint(keyLabel(key), "1") + "  " + tree.palette.paint(typeName(code), "36") + "  " +
               std::to_string(count);
        ValueView view;
        if (!view.fetch(holder, key, code)) throw Failure("cannot get the value of " + hex32(key));
        if (view.kind() == ValueKind::NestedSet) {
            out += '\n';
            enter(view.set(0), level + 1);
        } else if (view.kind() == ValueKind::SetArray) {
            out += '\n';
            stack.push_back({PairWalk(holder), level + 1, key, 0});
        } else {
            out += "  " + renderValue(view, key, tree.display) + "\n";
        }
    }
}

// The display writes to Logs/kvs_log.txt below the working directory when
// there is one, else to standard output: it runs in an empty directory.
void displayToStandardOutput(CTkvs_ct kvs, const Masking& masking) {
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    std::random_device random;
    fs::path scratch;
    for (int tries = 0;; ++tries) {
        scratch = fs::temp_directory_path() / ("kvs-display-" + std::to_string(random()));
        if (fs::create_directory(scratch)) break;
        if (tries == 100) throw Failure("cannot make an empty directory for the display");
    }
    fs::current_path(scratch);
    std::setlocale(LC_CTYPE, "");
    if (masking.reveal) {
        RYNkvs_Display(kvs);
    } else {
        PAIRSET_DisplayMasked(kvs);
    }
    std::fflush(stdout);
    fs::current_path(home);
    fs::remove(scratch);
}

}  // namespace

int showCommand(const std::string& input, const ShowOptions& options) {
    OwnedSet set;
    const Form form = loadOrFail(input, set.handle());
    const Masking display{options.reveal};
    if (options.log) {
        displayToStandardOutput(set.handle(), display);
        return kExitOk;
    }
    std::string out = std::string(formName(form)) + ", " + pairCount(set.handle()) + "\n";
    showSet(Tree{out, options.depth, display, Palette{options.color}}, set.handle());
    writeOutput("-", out);
    return kExitOk;
}

}  // namespace kvs
