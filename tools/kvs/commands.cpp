// SPDX-License-Identifier: MIT
// The commands but show (show.cpp).
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "system.h"
#include "image_io.h"
#include "key_path.h"
#include "kvs_common.h"
#include "render.h"

namespace kvs {
namespace {

std::string displayName(const std::string& name) { return name == "-" ? "standard input" : name; }

// An image is bytes, not text: it goes to a file or a pipe.
void writeImage(const std::string& output, CTkvs_ct kvs, Form form) {
    if (output == "-" && isTerminal(stdout)) {
        throw Failure("an image is not written to a terminal: give -o FILE or redirect standard output");
    }
    writeImageTo(output, kvs, form);
}

// Why the last JSON read refused its text, as the library tells it.
std::string jsonRefusal(CTerror error) {
    PAIRSET_ReadFailure failure{};
    if (PAIRSET_GetLastReadFailure(&failure) && failure.reason != nullptr) return failure.reason;
    return "the JSON is refused: " + codeName(error);
}

// A JSON text the library made: the set's form, or one value's.
std::string libraryJson(CTstatus status, char* text, size_t length, CTerror error, const std::string& what) {
    if (status != CT_statusOK) throw Failure("cannot write " + what + " as JSON: " + codeName(error));
    std::string out(text, length);
    RYNkvs_FreeBuffer(reinterpret_cast<CTbyte*>(text));
    return out;
}

std::string setJson(CTkvs_ct kvs) {
    char* text = nullptr;
    size_t length = 0;
    CTerror error = CT_errorNone;
    const CTstatus status = PAIRSET_WriteJson(kvs, &text, &length, &error);
    return libraryJson(status, text, length, error, "the set");
}

size_t readStream(void* context, char* buffer, size_t capacity) {
    return std::fread(buffer, 1, capacity, static_cast<std::FILE*>(context));
}

// The JSON form keeps a CTbool as its number; on the command line true and
// false say the same (any other number stays as given).
nlohmann::json truthAsNumbers(nlohmann::json value) {
    const auto number = [](nlohmann::json& element) {
        if (element.is_boolean()) element = element.get<bool>() ? 1 : 0;
    };
    number(value);
    if (value.is_array()) {
        for (nlohmann::json& element : value) number(element);
    }
    return value;
}

// One step of a key path: the key's name (hex where it has none), and the
// element of a set array.
std::string stepText(CTsymbol key, CTint element = -1) {
    const std::string name = keyName(key);
    std::string step = name.empty() ? hex32(key) : name;
    if (element >= 0) step += "[" + std::to_string(element) + "]";
    return step;
}

// Deep comparison by key, printing each difference; values are shown as
// show shows them, masked where the display options say. The sets being
// compared are a stack, not a recursion, so images of any depth compare;
// each level keeps its own step, the path is put together only for a line.
class Differ {
public:
    explicit Differ(const DiffOptions& options) : options_(options), display_(Masking{options.reveal}) {}

    bool differs() const { return differences_ != 0; }

    void compare(CTkvs_ct a, CTkvs_ct b) {
        stack_.clear();
        enter(a, b, "");
        while (!stack_.empty() && !stopped()) step();
        stack_.clear();
    }

private:
    struct Entry {
        KvsType code;
        CTint count;
        size_t position;
    };

    // Two sets under the same path, compared pair by pair.
    struct Level {
        Level(CTkvs_ct first, CTkvs_ct second, std::string last) : b(second), walkA(first), step(std::move(last)) {}
        CTkvs_ct b;
        PairWalk walkA;
        std::string step;  // the path's last step to these sets; empty at the top
        std::unordered_map<CTsymbol, Entry> inB;
        std::vector<size_t> commonOrder;
        CTsymbol arrayKey = 0;  // a set array being compared element by element
        CTint element = -1;     // its next element; -1 for none
    };

    static bool isSetArray(KvsType code) { return code == VT_KvsArray; }

    bool stopped() const { return options_.mode != DiffMode::All && differences_ != 0; }

    void enter(CTkvs_ct a, CTkvs_ct b, std::string step) {
        stack_.emplace_back(a, b, std::move(step));
        Level& level = stack_.back();
        size_t position = 0;
        forEachPair(b, [&](CTsymbol key, KvsType code, CTint count) {
            level.inB.emplace(key, Entry{code, count, position++});
        });
    }

    // The path of the sets on top of the stack, with more steps after it.
    std::string pathHere(const std::string& more = "") const {
        std::string path;
        for (const Level& level : stack_) {
            if (level.step.empty()) continue;
            if (!path.empty()) path += '/';
            path += level.step;
        }
        if (!more.empty()) path += (path.empty() ? "" : "/") + more;
        return path;
    }

    // One move of the comparison: a pair of the top sets, an element of
    // the set array in hand, or the end of the top sets.
    void step() {
        Level& level = stack_.back();
        if (level.element >= 0) {
            nextElement(level);
            return;
        }
        CTsymbol key = 0;
        KvsType code = VT_Int;
        CTint count = 0;
        if (!level.walkA.next(key, code, count)) {
            finish(level);
            stack_.pop_back();
            return;
        }
        const CTkvs_ct a = level.walkA.set();
        const auto found = level.inB.find(key);
        if (found == level.inB.end()) {
            report("removed", pathHere(stepText(key)), describe(a, key, code, display_));
            return;
        }
        level.commonOrder.push_back(found->second.position);
        const Entry other = found->second;
        level.inB.erase(found);
        if (other.code != code) {
            report("type", pathHere(stepText(key)), typeName(code) + " -> " + typeName(other.code));
        } else if (other.count != count && !isSetArray(code)) {
            report("count", pathHere(stepText(key)),
                   typeName(code) + " " + std::to_string(count) + " -> " + std::to_string(other.count));
        } else {
            compareValues(level, key, code);
        }
    }

    void nextElement(Level& level) {
        ValueView x;
        ValueView y;
        x.fetch(level.walkA.set(), level.arrayKey, VT_KvsArray);
        y.fetch(level.b, level.arrayKey, VT_KvsArray);
        const CTint i = level.element;
        if (i >= x.count() || i >= y.count()) {
            level.element = -1;
            if (x.count() != y.count()) {
                report("count", pathHere(stepText(level.arrayKey)),
                       typeName(VT_KvsArray) + " " + std::to_string(x.count()) + " -> " + std::to_string(y.count()));
            }
            return;
        }
        ++level.element;
        if (x.set(i) != 0 && y.set(i) != 0) {
            enter(x.set(i), y.set(i), stepText(level.arrayKey, i));  // level is not used after this
        } else if (x.set(i) != y.set(i)) {
            report("value", pathHere(stepText(level.arrayKey, i)),
                   std::string(x.set(i) == 0 ? "null" : "a set") + " -> " + (y.set(i) == 0 ? "null" : "a set"));
        }
    }

    // What only the second set holds, and whether the common keys keep their order.
    void finish(const Level& level) {
        forEachPair(level.b, [&](CTsymbol key, KvsType code, CTint) {
            if (!stopped() && level.inB.count(key) != 0) {
                report("added", pathHere(stepText(key)), describe(level.b, key, code, display_));
            }
        });
        for (size_t i = 1; i < level.commonOrder.size() && !stopped(); ++i) {
            if (level.commonOrder[i] < level.commonOrder[i - 1]) {
                const std::string path = pathHere();
                report("order", path.empty() ? "/" : path, "the same keys stand in another order");
                break;
            }
        }
    }

    void report(const char* kind, const std::string& path, const std::string& detail) {
        if (stopped()) return;
        ++differences_;
        if (options_.mode == DiffMode::Brief) return;
        // "%-8s" by hand: the colour codes take no room on the screen.
        std::string label = kind;
        label.resize(std::max<size_t>(label.size(), 8), ' ');
        const std::string word = label.substr(0, std::char_traits<char>::length(kind));
        const char* colour = word == "removed" ? "31" : word == "added" ? "32" : "33";
        std::printf("%s %s  %s\n", (Palette{options_.color}.paint(word, colour) + label.substr(word.size())).c_str(),
                    path.c_str(), detail.c_str());
    }

    static std::string describe(CTkvs_ct kvs, CTsymbol key, KvsType code,
                                const Masking& display) {
        ValueView view;
        view.fetch(kvs, key, code);
        return typeName(code) + "  " + renderValue(view, key, display);
    }

    static bool sameText(const CTchar* x, const CTchar* y) {
        if (x == nullptr || y == nullptr) return x == y;
        while (*x != 0 && *x == *y) {
            ++x;
            ++y;
        }
        return *x == *y;
    }

    void compareValues(Level& level, CTsymbol key, KvsType code) {
        ValueView x;
        ValueView y;
        x.fetch(level.walkA.set(), key, code);
        y.fetch(level.b, key, code);
        switch (x.kind()) {
            case ValueKind::NestedSet: enter(x.set(0), y.set(0), stepText(key)); return;
            case ValueKind::SetArray:
                level.arrayKey = key;
                level.element = 0;
                return;
            default: break;
        }
        bool same = true;
        for (CTint i = 0; i < x.count() && same; ++i) {
            switch (x.kind()) {
                case ValueKind::String:
                case ValueKind::StringArray: same = sameText(x.text(i), y.text(i)); break;
                case ValueKind::Range: {
                    const CTirange r = x.range(i);
                    const CTirange s = y.range(i);
                    same = r.lower == s.lower && r.upper == s.upper;
                    break;
                }
                default:
                    if (code == VT_IrangeArray) {
                        const CTirange r = x.range(i);
                        const CTirange s = y.range(i);
                        same = r.lower == s.lower && r.upper == s.upper;
                    } else {
                        same = x.word(i) == y.word(i);
                    }
            }
        }
        if (!same) {
            report("value", pathHere(stepText(key)),
                   typeName(code) + "  " + renderValue(x, key, display_) + " -> " + renderValue(y, key, display_));
        }
    }

    const DiffOptions options_;
    const Masking display_;
    size_t differences_ = 0;
    std::vector<Level> stack_;
};

}  // namespace

// The JSON form is written by recursion: a set nested deeper than it goes
// is refused before a byte is written.
void checkJsonDepth(CTkvs_ct kvs, int above) {
    const int depth = above + nestingDepth(kvs);
    if (depth > kMaxToolNesting) {
        throw Failure("sets nested " + std::to_string(depth) + " deep: the JSON form is written only " +
                      std::to_string(kMaxToolNesting) + " deep");
    }
}

int jsonCommand(const std::string& input, const std::string& output, bool color) {
    OwnedSet set;
    loadOrFail(input, set.handle());
    checkJsonDepth(set.handle(), 0);
    writeOutput(output, paintJson(setJson(set.handle()), Palette{color}));
    return kExitOk;
}

int fromJsonCommand(const std::string& input, const std::string& output, bool memory) {
    OwnedSet set;
    {
        const InputFile file(input);
        CTerror error = CT_errorNone;
        if (PAIRSET_ReadJsonStream(set.handle(), readStream, file.stream(), &error) != CT_statusOK) {
            const std::string why = jsonRefusal(error);
            file.checkRead();
            throw Failure(displayName(input) + ": " + why);
        }
        file.checkRead();
    }
    writeImage(output, set.handle(), memory ? Form::MemoryBlock : Form::File);
    return kExitOk;
}

int lintCommand(const std::vector<std::string>& inputs) {
    // A bad image is lint's answer (1, on standard output); a file it cannot
    // read is trouble (2, on standard error), as for every other command.
    int result = kExitOk;
    for (const std::string& input : inputs) {
        std::string bytes;
        try {
            bytes = readInput(input);
        } catch (const Failure& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "kvs: %s\n", e.what());
            result = kExitTrouble;
            continue;
        }
        OwnedSet set;
        Loaded loaded;
        ReadProblem problem;
        if (!loadImage(bytes, set.handle(), loaded, problem)) {
            std::printf("%s\n", describeProblem(displayName(input), problem).c_str());
            result = std::max(result, kExitNo);
            continue;
        }
        std::string line = displayName(input) + ": OK, " + formName(loaded.form) + ", " +
                           pairCount(set.handle());
        if (loaded.unreadInBlock != 0) {
            line += "; " + std::to_string(loaded.unreadInBlock) + " bytes between the image and the end mark are not read";
        }
        if (loaded.used < bytes.size()) {
            line += "; " + std::to_string(bytes.size() - loaded.used) + " bytes after the image are not read";
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return result;
}

int convertCommand(const std::string& to, const std::string& input, const std::string& output) {
    OwnedSet set;
    loadOrFail(input, set.handle());
    writeImage(output, set.handle(), to == "memory" ? Form::MemoryBlock : Form::File);
    return kExitOk;
}

int diffCommand(const std::string& first, const std::string& second, const DiffOptions& options) {
    if (first == "-" && second == "-") throw Failure("only one of the two images can come from standard input");
    OwnedSet a;
    OwnedSet b;
    loadOrFail(first, a.handle());
    loadOrFail(second, b.handle());
    Differ differ(options);
    differ.compare(a.handle(), b.handle());
    if (options.mode == DiffMode::Brief && differ.differs()) {
        std::printf("Files %s and %s differ\n", displayName(first).c_str(), displayName(second).c_str());
    }
    std::fflush(stdout);
    return differ.differs() ? kExitNo : kExitOk;
}

int getCommand(const std::string& input, const std::string& pathText, bool raw) {
    const std::vector<KeyStep> path = parseKeyPath(pathText);
    OwnedSet set;
    loadOrFail(input, set.handle());
    const CTkvs_ct parent = resolveParent(set.handle(), path, pathText);
    const KeyStep& last = path.back();
    KvsType code = VT_Int;
    if (!typeOfKey(parent, last.key, code)) throw Failure("key path " + pathText + ": no key " + hex32(last.key), kExitNo);
    std::string out;
    if (last.element >= 0) {
        ValueView view;
        view.fetch(parent, last.key, code);
        if (view.kind() != ValueKind::SetArray) {
            throw pathMismatch(pathText, last.key, code, ", not a set array: an index needs one");
        }
        if (last.element >= view.count()) throw Failure("key path " + pathText + ": no element " + std::to_string(last.element), kExitNo);
        if (view.set(last.element) == 0) {
            out = "null\n";
        } else {
            checkJsonDepth(view.set(last.element), 0);
            out = setJson(view.set(last.element));
        }
    } else {
        ValueView view;
        view.fetch(parent, last.key, code);
        if (view.kind() == ValueKind::NestedSet || view.kind() == ValueKind::SetArray) {
            for (CTint i = 0; i < view.count(); ++i) {
                if (view.set(i) != 0) checkJsonDepth(view.set(i), 1);
            }
        }
        char* text = nullptr;
        size_t length = 0;
        CTerror error = CT_errorNone;
        const CTstatus status = PAIRSET_WriteValueJson(parent, last.key, &text, &length, &error);
        out = libraryJson(status, text, length, error, "the value of " + hex32(last.key));
        if (raw && code == VT_String) {
            const nlohmann::json value = nlohmann::json::parse(out);
            out = value.is_string() ? value.get<std::string>() : out;
        }
        out += '\n';
    }
    writeOutput("-", out);
    return kExitOk;
}

int setCommand(const std::string& file, const std::string& pathText, const std::string& type, const std::string& value,
               bool jsonValue) {
    const std::vector<KeyStep> path = parseKeyPath(pathText);
    if (path.back().element >= 0) throw Failure("key path " + pathText + ": set the whole set array, not one element");
    KvsType code = VT_Int;
    if (!parseTypeCode(type, code)) throw Failure(type + " is no type name (VT_Int, VT_String, ...)");
    // A text value is taken as it is, any other as JSON. The value is put
    // into a set of its own first, so that a value the library refuses is
    // told before anything of the file; its message never quotes a secret's
    // value.
    const bool raw = code == VT_String && !jsonValue;
    std::string given = value;
    if (code == VT_Bool || code == VT_BoolArray) {
        // Text the parser refuses goes on as it is, for the library's message.
        const nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
        if (!parsed.is_discarded()) given = truthAsNumbers(parsed).dump();
    }
    const auto put = [&](CTkvs_ct kvs) {
        CTerror error = CT_errorNone;
        if (raw) {
            if (PAIRSET_PutStringUtf8(kvs, path.back().key, value.c_str(), &error) == CT_statusOK) return;
            if (PAIRSET_IsSecretKey(path.back().key)) {
                throw Failure(pathText + ": the " + typeName(code) + " value given is refused (a secret's value is not shown)");
            }
            if (error == CT_errorInvalidValue) throw Failure(pathText + ": text is not UTF-8");
            throw Failure(pathText + ": the library refuses this " + typeName(code) + " value: " + codeName(error));
        }
        if (PAIRSET_PutValueJson(kvs, path.back().key, code, given.data(), given.size(), pathText.c_str(), &error) !=
            CT_statusOK) {
            throw Failure(jsonRefusal(error));
        }
    };
    {
        OwnedSet trial;
        put(trial.handle());
    }
    std::unique_ptr<FileLock> lock;
    if (file != "-") lock = std::make_unique<FileLock>(file);
    OwnedSet set;
    const Form form = loadOrFail(file, set.handle());
    const CTkvs_ct parent = resolveParent(set.handle(), path, pathText);
    put(parent);
    writeImageTo(file, set.handle(), form);
    return kExitOk;
}

int removeCommand(const std::string& file, const std::string& pathText) {
    const std::vector<KeyStep> path = parseKeyPath(pathText);
    if (path.back().element >= 0) throw Failure("key path " + pathText + ": remove the whole set array, not one element");
    std::unique_ptr<FileLock> lock;
    if (file != "-") lock = std::make_unique<FileLock>(file);
    OwnedSet set;
    const Form form = loadOrFail(file, set.handle());
    const CTkvs_ct parent = resolveParent(set.handle(), path, pathText);
    KvsType code = VT_Int;
    if (!typeOfKey(parent, path.back().key, code)) {
        throw Failure("key path " + pathText + ": no key " + hex32(path.back().key), kExitNo);
    }
    CTerror error = CT_errorNone;
    if (CTkvs_Remove(parent, &path.back().key, 1, &error) != CT_statusOK) {
        throw Failure("key path " + pathText + ": cannot remove: " + codeName(error));
    }
    writeImageTo(file, set.handle(), form);
    return kExitOk;
}

int completeCommand(const std::string& what, const std::string& file, const std::string& prefix) {
    std::string words;
    if (what == "types") {
        // Every number the library calls a type; type codes are small.
        for (CTint code = 0; code < 256; ++code) {
            PAIRSET_TypeInfo info;
            if (PAIRSET_GetTypeInfo(code, &info)) words += typeName(code) + "\n";
        }
        writeOutput("-", words);
        return kExitOk;
    }
    try {
        OwnedSet set;
        loadOrFail(file, set.handle());
        const size_t slash = prefix.rfind('/');
        const std::string parentText = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
        CTkvs_ct parent = set.handle();
        if (!parentText.empty()) {
            std::vector<KeyStep> steps = parseKeyPath(parentText.substr(0, slash));
            steps.push_back({});  // the set the path names holds the step to come
            parent = resolveParent(set.handle(), steps, parentText);
        }
        forEachPair(parent, [&](CTsymbol key, KvsType code, CTint) {
            ValueView view;
            view.fetch(parent, key, code);
            if (view.kind() == ValueKind::SetArray) {
                for (CTint i = 0; i < view.count(); ++i) {
                    if (view.set(i) != 0) words += parentText + stepText(key, i) + "/\n";
                }
                return;
            }
            words += parentText + stepText(key) + (view.kind() == ValueKind::NestedSet ? "/" : "") + "\n";
        });
    } catch (const Failure&) {
        return kExitNo;
    }
    writeOutput("-", words);
    return kExitOk;
}

}  // namespace kvs
