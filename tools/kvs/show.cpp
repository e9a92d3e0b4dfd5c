// SPDX-License-Identifier: MIT
// kvs show: the set as an indented tree, or the library's own display text.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <random>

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

void showSet(const Tree& tree, CTkvs_ct kvs, int level);

void showNested(const Tree& tree, CTkvs_ct nested, int level) {
    if (tree.maxDepth >= 0 && level > tree.maxDepth) {
        tree.out.append(static_cast<size_t>(level * kIndentStep), ' ');
        tree.out += "... " + pairCount(nested) + "\n";
        return;
    }
    showSet(tree, nested, level);
}

void showSet(const Tree& tree, CTkvs_ct kvs, int level) {
    std::string& out = tree.out;
    forEachPair(kvs, [&](CTsymbol key, KvsType code, CTint count) {
        out.append(static_cast<size_t>(level * kIndentStep), ' ');
        out += tree.palette.paint(keyLabel(key), "1") + "  " + tree.palette.paint(typeName(code), "36") + "  " +
               std::to_string(count);
        ValueView view;
        if (!view.fetch(kvs, key, code)) throw Failure("cannot get the value of " + hex32(key));
        if (view.kind() == ValueKind::NestedSet) {
            out += '\n';
            showNested(tree, view.set(0), level + 1);
            return;
        }
        if (view.kind() == ValueKind::SetArray) {
            out += '\n';
            for (CTint i = 0; i < view.count(); ++i) {
                out.append(static_cast<size_t>((level + 1) * kIndentStep), ' ');
                out += "[" + std::to_string(i) + "]";
                out += view.set(i) == 0 ? "  null\n" : "\n";
                if (view.set(i) != 0) showNested(tree, view.set(i), level + 2);
            }
            return;
        }
        out += "  " + renderValue(view, key, tree.display) + "\n";
    });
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
    showSet(Tree{out, options.depth, display, Palette{options.color}}, set.handle(), 0);
    writeOutput("-", out);
    return kExitOk;
}

}  // namespace kvs
