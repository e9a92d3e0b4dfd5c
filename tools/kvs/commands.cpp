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

// "-" means standard input, and messages name it that way instead of printing "-".
std::string displayName(const std::string& name) { return name == "-" ? "standard input" : name; }

// An image is bytes, not text: it goes to a file or a pipe.
void writeImage(const std::string& output, CTkvs_ct kvs, Form form) {
    // The check comes before writing, so nothing reaches the terminal. "-" going to a pipe or a
    // redirected file goes through.
    if (output == "-" && isTerminal(stdout)) {
        throw Failure("an image is not written to a terminal: give -o FILE or redirect standard output");
    }
    writeImageTo(output, kvs, form);
}

// Why the last JSON read refused its text, as the library tells it.
std::string jsonRefusal(CTerror error) {
    PAIRSET_ReadFailure failure{};
    // The library's own reason for the last read is preferred when it keeps one; otherwise only
    // the error code's name is given.
    if (PAIRSET_GetLastReadFailure(&failure) && failure.reason != nullptr) return failure.reason;
    return "the JSON is refused: " + codeName(error);
}

// A JSON text the library made: the set's form, or one value's.
std::string libraryJson(CTstatus status, char* text, size_t length, CTerror error, const std::string& what) {
    if (status != CT_statusOK) throw Failure("cannot write " + what + " as JSON: " + codeName(error));
    // Copies exactly length bytes, so the text need not be terminated, and the copy is made before
    // the library's buffer is freed.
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

// Read callback for PAIRSET_ReadJsonStream, whose context is the FILE*. It returns 0 both at the
// end of input and on a read error, so fromJsonCommand tells the two apart with checkRead.
size_t readStream(void* context, char* buffer, size_t capacity) {
    return std::fread(buffer, 1, capacity, static_cast<std::FILE*>(context));
}

// A key without a name is written in hex32's form, and an element of 0 or more is appended as an
// index; steps are joined by "/". Parent "A", step "B" and element 2 give "A/B[2]"; an empty
// parent gives the step alone.
std::string pathText(const std::string& parent, CTsymbol key, CTint element = -1) {
    const std::string name = keyName(key);
    std::string step = name.empty() ? hex32(key) : name;
    if (element >= 0) step += "[" + std::to_string(element) + "]";
    return parent.empty() ? step : parent + "/" + step;
}

// Deep comparison by key, printing each difference; values are shown as
// show shows them, masked where the display options say.
class Differ {
public:
    explicit Differ(const DiffOptions& options) : options_(options), display_(Masking{options.reveal}) {}

    bool differs() const { return differences_ != 0; }

    // Indexes b's keys with their positions in b, then walks a. Keys not in b are reported
    // removed; matched keys are erased from the index, so what is left afterwards are the added
    // keys. The b positions of the common keys, collected in a's order, must rise. With a holding
    // k1, k2 and b holding k2, k1, they are 1, 0, and one "order" difference is reported for the
    // set.
    void compareSets(CTkvs_ct a, CTkvs_ct b, const std::string& path) {
        struct Entry {
            KvsType code;
            CTint count;
            size_t position;
        };
        std::unordered_map<CTsymbol, Entry> inB;
        size_t position = 0;
        forEachPair(b, [&](CTsymbol key, KvsType code, CTint count) { inB.emplace(key, Entry{code, count, position++}); });
        std::vector<size_t> commonOrder;
        forEachPair(a, [&](CTsymbol key, KvsType code, CTint count) {
            if (stopped()) return;
            const std::string here = pathText(path, key);
            const auto found = inB.find(key);
            if (found == inB.end()) {
                report("removed", here, describe(a, key, code, display_));
                return;
            }
            commonOrder.push_back(found->second.position);
            const Entry other = found->second;
            inB.erase(found);
            // A type change is reported alone; the values are not compared.
            if (other.code != code) {
                report("type", here, typeName(code) + " -> " + typeName(other.code));
            } else if (other.count != count && !isSetArray(code)) {
                report("count", here, typeName(code) + " " + std::to_string(count) + " -> " + std::to_string(other.count));
            } else {
                compareValues(a, b, key, code, path);
            }
        });
        if (stopped()) return;
        // Walks b again instead of the index, so added keys are reported in b's order; the
        // unordered map keeps none.
        forEachPair(b, [&](CTsymbol key, KvsType code, CTint) {
            if (!stopped() && inB.count(key) != 0) report("added", pathText(path, key), describe(b, key, code, display_));
        });
        for (size_t i = 1; i < commonOrder.size() && !stopped(); ++i) {
            if (commonOrder[i] < commonOrder[i - 1]) {
                // Reported once for the set, however many keys moved.
                report("order", path.empty() ? "/" : path, "the same keys stand in another order");
                break;
            }
        }
    }

private:
    static bool isSetArray(KvsType code) { return code == VT_KvsArray; }

    // In Brief and First modes the walk stops at the first difference; in All mode it never stops.
    bool stopped() const { return options_.mode != DiffMode::All && differences_ != 0; }

    void report(const char* kind, const std::string& path, const std::string& detail) {
        if (stopped()) return;
        // Counted before the Brief check, so Brief mode still knows whether the sets differ while
        // printing nothing.
        ++differences_;
        if (options_.mode == DiffMode::Brief) return;
        // "%-8s" by hand: the colour codes take no room on the screen.
        std::string label = kind;
        // The kind is padded to eight columns by hand and only the word is coloured, which keeps
        // the colour codes out of the width. "type", for instance, is coloured and followed by
        // four plain spaces.
        label.resize(std::max<size_t>(label.size(), 8), ' ');
        const std::string word = label.substr(0, std::char_traits<char>::length(kind));
        // 31 for removed keys, 32 for added ones and 33 for every other kind.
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

    // Two null texts are equal and a single null is not; otherwise units are compared up to the
    // first difference or to both terminators.
    static bool sameText(const CTchar* x, const CTchar* y) {
        if (x == nullptr || y == nullptr) return x == y;
        while (*x != 0 && *x == *y) {
            ++x;
            ++y;
        }
        return *x == *y;
    }

    // Nested sets and set arrays recurse with their own paths. Every other kind is compared
    // element by element up to the first difference, and both whole values are shown in a single
    // "value" report.
    void compareValues(CTkvs_ct a, CTkvs_ct b, CTsymbol key, KvsType code, const std::string& path) {
        const std::string here = pathText(path, key);
        ValueView x;
        ValueView y;
        x.fetch(a, key, code);
        y.fetch(b, key, code);
        switch (x.kind()) {
            // y is fetched with a's code, which compareSets allows only when both keys have that
            // type.
            case ValueKind::NestedSet: compareSets(x.set(0), y.set(0), here); return;
            case ValueKind::SetArray:
                // Only the elements both arrays have are compared; a longer array shows up in the
                // count report that follows.
                for (CTint i = 0; i < x.count() && i < y.count() && !stopped(); ++i) {
                    const std::string element = pathText(path, key, i);
                    // Two null elements are equal, a null against a set is a value difference, and
                    // two sets are compared key by key.
                    if (x.set(i) != 0 && y.set(i) != 0) {
                        compareSets(x.set(i), y.set(i), element);
                    } else if (x.set(i) != y.set(i)) {
                        report("value", element, std::string(x.set(i) == 0 ? "null" : "a set") + " -> " +
                                                      (y.set(i) == 0 ? "null" : "a set"));
                    }
                }
                if (x.count() != y.count()) {
                    report("count", here, typeName(code) + " " + std::to_string(x.count()) + " -> " + std::to_string(y.count()));
                }
                return;
            default: break;
        }
        bool same = true;
        // compareSets lets differing counts through only for set arrays, so here y is indexed with
        // x's count.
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
                    // VT_IrangeArray falls to the default kind here, yet its elements are compared
                    // by their bounds, as a range is.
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
            report("value", here,
                   typeName(code) + "  " + renderValue(x, key, display_) + " -> " +
                       renderValue(y, key, display_));
        }
    }

    // Copied, so the Differ does not depend on the caller's options staying alive.
    const DiffOptions options_;
    const Masking display_;
    size_t differences_ = 0;
};

}  // namespace

int jsonCommand(const std::string& input, const std::string& output) {
    OwnedSet set;
    loadOrFail(input, set.handle());
    writeOutput(output, setJson(set.handle()));
    return kExitOk;
}

int fromJsonCommand(const std::string& input, const std::string& output, bool memory) {
    OwnedSet set;
    {
        // The scope ends the InputFile's lifetime before the image is written.
        const InputFile file(input);
        CTerror error = CT_errorNone;
        if (PAIRSET_ReadJsonStream(set.handle(), readStream, file.stream(), &error) != CT_statusOK) {
            // The reason is fetched first, and checkRead runs before the throw, so that checkRead
            // can report a failed read of the input ahead of the JSON refusal.
            const std::string why = jsonRefusal(error);
            file.checkRead();
            throw Failure(displayName(input) + ": " + why);
        }
        file.checkRead();
    }
    // With memory, the image is written in the memory-block form; otherwise it is written as a
    // file image.
    writeImage(output, set.handle(), memory ? Form::MemoryBlock : Form::File);
    return kExitOk;
}

int lintCommand(const std::vector<std::string>& inputs) {
    int result = kExitOk;
    // Each input is checked on its own. A failure prints its message to standard output, sets the
    // result to kExitNo and moves on to the next input.
    for (const std::string& input : inputs) {
        std::string bytes;
        try {
            bytes = readInput(input);
        } catch (const Failure& e) {
            std::printf("%s\n", e.what());
            result = kExitNo;
            continue;
        }
        OwnedSet set;
        Loaded loaded;
        ReadProblem problem;
        if (!loadImage(bytes, set.handle(), loaded, problem)) {
            std::printf("%s\n", describeProblem(displayName(input), problem).c_str());
            result = kExitNo;
            continue;
        }
        std::string line = displayName(input) + ": OK, " + formName(loaded.form) + ", " +
                           pairCount(set.handle());
        // Unread bytes inside the block and bytes after the image are reported, but the image
        // still counts as OK.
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
    // Any target other than "memory" gives the file form.
    writeImage(output, set.handle(), to == "memory" ? Form::MemoryBlock : Form::File);
    return kExitOk;
}

int diffCommand(const std::string& first, const std::string& second, const DiffOptions& options) {
    // Standard input can be read only once, so it can supply at most one of the two images.
    if (first == "-" && second == "-") throw Failure("only one of the two images can come from standard input");
    OwnedSet a;
    OwnedSet b;
    loadOrFail(first, a.handle());
    loadOrFail(second, b.handle());
    Differ differ(options);
    differ.compareSets(a.handle(), b.handle(), "");
    // In Brief mode nothing is printed for each difference, so this line is the only output.
    if (options.mode == DiffMode::Brief && differ.differs()) {
        std::printf("Files %s and %s differ\n", displayName(first).c_str(), displayName(second).c_str());
    }
    std::fflush(stdout);
    // Returns kExitNo when the images differ, as diff does; failures reach the caller as Failure.
    return differ.differs() ? kExitNo : kExitOk;
}

int getCommand(const std::string& input, const std::string& pathText, bool raw) {
    const std::vector<KeyStep> path = parseKeyPath(pathText);
    OwnedSet set;
    loadOrFail(input, set.handle());
    // resolveParent walks the path up to the last step, and the last step's key is looked up in
    // the set it returns.
    const CTkvs_ct parent = resolveParent(set.handle(), path, pathText);
    const KeyStep& last = path.back();
    KvsType code = VT_Int;
    // A missing key exits with kExitNo rather than as a usage error.
    if (!typeOfKey(parent, last.key, code)) throw Failure("key path " + pathText + ": no key " + hex32(last.key), kExitNo);
    std::string out;
    // An index selects one set of a set array: a null element prints "null", and a set prints as
    // the set's JSON.
    if (last.element >= 0) {
        ValueView view;
        view.fetch(parent, last.key, code);
        if (view.kind() != ValueKind::SetArray) throw Failure("key path " + pathText + ": an index needs a set array");
        if (last.element >= view.count()) throw Failure("key path " + pathText + ": no element " + std::to_string(last.element), kExitNo);
        if (view.set(last.element) == 0) {
            out = "null\n";
        } else {
            out = setJson(view.set(last.element));
        }
    } else {
        char* text = nullptr;
        size_t length = 0;
        CTerror error = CT_errorNone;
        const CTstatus status = PAIRSET_WriteValueJson(parent, last.key, &text, &length, &error);
        out = libraryJson(status, text, length, error, "the value of " + hex32(last.key));
        // With raw, a string value is printed without its JSON quotes and escapes, so the JSON
        // "abc" prints as abc; any other type keeps its JSON.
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
    // Only whole keys can be set.
    if (path.back().element >= 0) throw Failure("key path " + pathText + ": set the whole set array, not one element");
    KvsType code = VT_Int;
    if (!parseTypeCode(type, code)) throw Failure(type + " is no type name (VT_Int, VT_String, ...)");
    // A text value is taken as it is, any other as JSON. The value is put
    // into a set of its own first, so that a value the library refuses is
    // told before anything of the file; its message never quotes a secret's
    // value.
    const bool raw = code == VT_String && !jsonValue;
    // One writer serves both the trial set and the file's set, so a value refused in the trial is
    // refused for the same reason it would be in the file.
    const auto put = [&](CTkvs_ct kvs) {
        CTerror error = CT_errorNone;
        if (raw) {
            // Success returns at once; the checks below only shape the message.
            if (PAIRSET_PutStringUtf8(kvs, path.back().key, value.c_str(), &error) == CT_statusOK) return;
            if (PAIRSET_IsSecretKey(path.back().key)) {
                throw Failure(pathText + ": the " + typeName(code) + " value given is refused (a secret's value is not shown)");
            }
            // For a text put, CT_errorInvalidValue is read as text that is not valid UTF-8.
            if (error == CT_errorInvalidValue) throw Failure(pathText + ": text is not UTF-8");
            throw Failure(pathText + ": the library refuses this " + typeName(code) + " value: " + codeName(error));
        }
        if (PAIRSET_PutValueJson(kvs, path.back().key, code, value.data(), value.size(), pathText.c_str(), &error) !=
            CT_statusOK) {
            throw Failure(jsonRefusal(error));
        }
    };
    {
        // The trial set starts empty and is thrown away; the file is neither locked nor read until
        // the value has passed.
        OwnedSet trial;
        put(trial.handle());
    }
    std::unique_ptr<FileLock> lock;
    // Standard input is not locked. A file stays locked from before it is read until after it is
    // written, when lock is destroyed on return.
    if (file != "-") lock = std::make_unique<FileLock>(file);
    OwnedSet set;
    // The form the file had is kept and used to write it back.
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
    // Locked as in setCommand, from before the read until after the write.
    if (file != "-") lock = std::make_unique<FileLock>(file);
    OwnedSet set;
    const Form form = loadOrFail(file, set.handle());
    const CTkvs_ct parent = resolveParent(set.handle(), path, pathText);
    KvsType code = VT_Int;
    // Checked first, so a missing key exits with kExitNo instead of failing on the library's
    // removal error.
    if (!typeOfKey(parent, path.back().key, code)) {
        throw Failure("key path " + pathText + ": no key " + hex32(path.back().key), kExitNo);
    }
    CTerror error = CT_errorNone;
    // CTkvs_Remove takes an array of keys and its length; here it gets one key.
    if (CTkvs_Remove(parent, &path.back().key, 1, &error) != CT_statusOK) {
        throw Failure("key path " + pathText + ": cannot remove: " + codeName(error));
    }
    writeImageTo(file, set.handle(), form);
    return kExitOk;
}

}  // namespace kvs
