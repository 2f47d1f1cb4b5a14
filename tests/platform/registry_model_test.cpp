/*
 * Checks the registry store against a small in-memory model, using random sequences. Generator
 * draws key paths, value names and data from pieces that mix letter case, blanks, quotes,
 * backslashes and control bytes. It also writes whole starting hive files and tells the Model what
 * a reader should find in them. Model holds keys by folded path and values in insertion order, and
 * it adds every key on the way to a new one, as the store does. Each step does a set, delete or
 * create on the shared store and updates the model only when the store should accept the call. A
 * fresh store then rereads the file and is compared with every model key and its values.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/private_machine.h"

// Random writes, deletes and new keys through the registry store, each
// followed by a fresh read, against a plain model of the hive.
namespace vorlund::platform {
namespace {

using namespace std::literals;

// Every write and every comparison in this file goes to this one hive.
constexpr Hive kHive = Hive::CurrentUser;

// The model's own letter case: the letters its names are made of.
char folded(char c) {
    // Only 'a', 's' and one high byte have an upper-case partner. Every other byte passes
    // unchanged, and that is enough because the generators never produce the other case of 'x' or
    // of any other byte.
    switch (c) {
        case 'a':
            return 'A';
        case 's':
            return 'S';
        case '\xE4':
            return '\xC4';
        default:
            return c;
    }
}

// Folds byte by byte, so the length never changes; e.g. "aS x" becomes "AS x".
std::string folded(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return folded(c); });
    return out;
}

// True when any byte is below 0x20 or is 0x7F, so tab, CR and LF count too. The test expects the
// store to refuse such key and value names, so a generator's leading tab or CR LF marks a name as
// refused.
bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

// A key path as the store compares it: the names between backslashes without
// the blanks around them, empty ones skipped, letter case folded.
std::vector<std::string> model_path(std::string_view key) {
    std::vector<std::string> path;
    for (;;) {
        const auto slash = key.find('\\');
        std::string_view name = key.substr(0, slash);
        // Only spaces are trimmed; a tab inside or at the edge of a name stays.
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            path.push_back(folded(name));
        }
        // The last name has no backslash after it; a trailing backslash leaves an empty last name,
        // which is skipped above.
        if (slash == std::string_view::npos) {
            return path;
        }
        key.remove_prefix(slash + 1);
    }
}

// One value of a model key; its name is only ever compared after folding.
struct ModelValue {
    std::string name;
    std::optional<std::string> data;  // nothing for a value of another type
};
// Lookups compare path, which is model_path of the spelling. Values stay in the order first added,
// and expect_agrees checks that order against value_names.
struct ModelKey {
    std::string spelling;  // as first given
    std::vector<std::string> path;
    std::vector<ModelValue> values;
    bool on_the_way = false;  // made by the store on the way to another key
};

class Model {
  public:
    // Linear search by folded path, so ' a\S' and 'A\S ' find the same key. The pointer points
    // into keys_, and a later push_back in create may invalidate it.
    ModelKey* key(std::string_view spelling) {
        const auto path = model_path(spelling);
        for (auto& k : keys_) {
            if (k.path == path) {
                return &k;
            }
        }
        return nullptr;
    }
    // A key and every key on the way to it.
    ModelKey& create(std::string_view spelling) {
        const auto path = model_path(spelling);
        // Adds each proper prefix that no key holds yet, marked on_the_way with an empty spelling;
        // for the path [A, S, X] it checks [A], then [A, S].
        for (std::size_t length = 1; length < path.size(); ++length) {
            const std::vector<std::string> above(
                path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
            if (std::none_of(keys_.begin(), keys_.end(),
                             [&](const ModelKey& k) { return k.path == above; })) {
                keys_.push_back({"", above, {}, true});
            }
        }
        // A key first made on the way becomes a key of its own with this spelling; a key that
        // already has its own spelling keeps it.
        if (ModelKey* k = key(spelling)) {
            if (k->on_the_way) {
                k->spelling = std::string(spelling);
                k->on_the_way = false;
            }
            return *k;
        }
        keys_.push_back({std::string(spelling), path, {}, false});
        return keys_.back();
    }
    // A key exists when some model key has its path as a prefix, so keys made only on the way
    // count too. An empty path counts whenever the model holds any key.
    bool exists(std::string_view spelling) const {
        const auto path = model_path(spelling);
        return std::any_of(keys_.begin(), keys_.end(), [&](const ModelKey& k) {
            return k.path.size() >= path.size() &&
                   std::equal(path.begin(), path.end(), k.path.begin());
        });
    }
    // Static so it works on keys reached through keys(); compares folded names, so "as" finds
    // "AS".
    static ModelValue* value(ModelKey& k, std::string_view name) {
        for (auto& v : k.values) {
            if (folded(v.name) == folded(name)) {
                return &v;
            }
        }
        return nullptr;
    }
    // The names keep the case they were first written in.
    void set(std::string_view spelling, std::string_view name, std::string data) {
        // Creating first mirrors the store, which makes the key and its parents on any set.
        ModelKey& k = create(spelling);
        if (ModelValue* v = value(k, name)) {
            v->data = std::move(data);
        } else {
            k.values.push_back({std::string(name), std::move(data)});
        }
    }
    // A missing key or value leaves the model unchanged; the test expects the store to report
    // success in both cases as well.
    void erase(std::string_view spelling, std::string_view name) {
        if (ModelKey* k = key(spelling)) {
            std::erase_if(k->values,
                          [&](const ModelValue& v) { return folded(v.name) == folded(name); });
        }
    }
    std::vector<ModelKey>& keys() { return keys_; }

  private:
    std::vector<ModelKey> keys_;
};

// Text as the registry editor quotes it.
std::string reg_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Returns 0 for n == 0 instead of taking a remainder by zero.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
    // Draws 0..99, so chance(30) is true for 30 of the 100 equally likely values.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <std::size_t N>
    std::string_view pick(const std::string_view (&from)[N]) {
        return from[below(N)];
    }
    std::string pieces(std::size_t min, std::size_t max, auto&& from) {
        std::string out;
        // Draws the count first, from min to max inclusive; pieces(1, 6, ...) joins 1 to 6 pieces,
        // each of one or more bytes.
        for (std::size_t n = min + below(max - min + 1); n > 0; --n) {
            out += pick(from);
        }
        return out;
    }

    std::string key() {
        static constexpr std::string_view kPieces[] = {"a", "A",    "s", "S",  "\xE4", "\xC4",
                                                       " ", "[",    "]", "\"", "=",    ";",
                                                       "@", "\x80", "x", "\\", "\\",   " \\ "};
        return (chance(3) ? "\t" : "") + pieces(1, 6, kPieces);
    }
    std::string value_name() {
        static constexpr std::string_view kPieces[] = {"a", "A", "s",    "S",  "\xE4", "\xC4",
                                                       " ", "[", "]",    "\"", "\\",   "=",
                                                       "@", ";", "\x80", "x"};
        // The minimum of 0 pieces allows the empty name, which stands for the default value; a
        // leading CR LF makes the name one the store must refuse.
        return (chance(3) ? "\r\n" : "") + pieces(0, 4, kPieces);
    }
    std::string data() {
        static constexpr std::string_view kPieces[] = {"x",    " ",    "\"",   "\\",   "\r\n", "\t",
                                                       "\x01", "\0"sv, "\xE4", "\x80", "hex:", "@"};
        return pieces(0, 6, kPieces);
    }
    // The same value name as the store compares it, in other letter case.
    std::string name_variant(std::string_view name) {
        // For each byte, finds the partner whose fold equals the byte's fold and emits either case
        // at random. Bytes without a partner, such as 'x' or a backslash, stay as they are; "aS"
        // can come out as "AS", "as", "As" or "aS".
        std::string out;
        for (char c : name) {
            const char upper = folded(c);
            char lower = c;
            for (char l : {'a', 's', '\xE4'}) {
                if (folded(l) == upper) {
                    lower = l;
                }
            }
            out += chance(50) ? upper : lower;
        }
        return out;
    }
    // The same key path, in other letter case and with blanks around names.
    std::string key_variant(std::string_view path) {
        // Blanks go only at the start, after backslashes and into a trailing ' \', all of which
        // model_path trims or skips, so the result keeps the same model path.
        std::string out = chance(20) ? " " : "";
        for (char c : name_variant(path)) {
            out += c;
            if (c == '\\' && chance(20)) {
                out += " ";
            }
        }
        return out + (chance(20) ? " \\" : "");
    }

    // An existing hive file: keys with blanks in their headers, string values
    // and values of other types, duplicates and garbage between them; the
    // model learns what a reader should find in it.
    std::string file(Model& model) {
        // One line end is drawn per file and used for every line.
        static constexpr std::string_view kEnds[] = {"\r\n", "\n", "\r"};
        // The model learns nothing from these lines, so expect_agrees requires the reader to add
        // no value for any of them.
        static constexpr std::string_view kGarbage[] = {
            "", "; comment", "  ", "Bad=x", "\"cut", "\x01\x02", "\"n\"=\"\0\""sv, "\"NoData\""};
        const std::string_view eol = pick(kEnds);
        std::string bytes;
        auto line = [&](std::string_view text) {
            bytes += text;
            bytes += eol;
        };
        // Both headers must be accepted; 80 in 100 files use the first.
        line(chance(80) ? "REGEDIT4" : "Windows Registry Editor Version 5.00");
        line("");
        // Zero to three key blocks per file; a drawn key may repeat an earlier one.
        for (std::size_t k = below(4); k > 0; --k) {
            if (chance(15)) {
                line("[ \\ ]");  // a header of no key: its values are lost
                line("\"Lost\"=\"1\"");
            }
            std::string spelling = key();
            // Key names with control bytes are left out of both the file and the model.
            if (has_control(spelling)) {
                continue;
            }
            // A quarter of later blocks reuse a model key's spelling in other case and blanks, so
            // the reader must merge two headers of one key. An on-the-way key's spelling is empty.
            if (!model.keys().empty() && chance(25)) {
                spelling = key_variant(model.keys()[below(model.keys().size())].spelling);
            }
            // Blanks inside the brackets are optional and must not change which key the header
            // names.
            line((chance(20) ? " [" : "[") + std::string(hive_name(kHive)) + "\\" + spelling +
                 (chance(20) ? " ]" : "]"));
            // create merges this block with any earlier one of the same folded path, so a repeated
            // key collects values from both.
            ModelKey& key = model.create(spelling);
            for (std::size_t v = below(4); v > 0; --v) {
                if (chance(30)) {
                    line(pick(kGarbage));
                }
                std::string name = value_name();
                if (has_control(name)) {
                    continue;
                }
                // One in five names repeats an existing value's name in other case, so the reader
                // must let the later line replace the earlier one.
                if (!key.values.empty() && chance(20)) {
                    name = name_variant(key.values[below(key.values.size())].name);
                }
                // The empty name is written as @, the default value.
                const std::string prefix = name.empty() ? "@=" : reg_quoted(name) + "=";
                std::optional<std::string> data;
                // A dword value has no string data, so the model stores nullopt: get_string must
                // return nothing, while value_names still lists the name.
                if (chance(20)) {
                    line(prefix + "dword:0000002a");
                } else {
                    data = data_without_controls();
                    line(prefix + reg_quoted(*data));
                }
                // As an import would, the later value of a name wins.
                if (ModelValue* same = Model::value(key, name)) {
                    *same = {name, data};
                } else {
                    key.values.push_back({name, data});
                }
            }
        }
        // No value Cut enters the model, so the reader must drop the unfinished line rather than
        // give it to the last key.
        if (chance(20)) {
            line("\"Cut\"=hex(1):41,\\");  // a continuation that never comes
        }
        return bytes;
    }

  private:
    std::string data_without_controls() {
        std::string text = data();
        // Tests each byte alone through has_control, so zero bytes, tabs and CR/LF go while
        // quotes, backslashes and high bytes stay.
        std::erase_if(text, [](char c) { return has_control(std::string_view(&c, 1)); });
        return text;
    }

    // Seeded by the test, so every run draws the same sequences.
    std::mt19937 random_;
};

class RegistryModelTest : public ::testing::Test {
  protected:
    // The test removes this file's directory before each sequence.
    std::filesystem::path file() { return pm.machine().registry.file(kHive); }

    // A fresh reader's view of every key the model holds.
    void expect_agrees(Model& model, Generator& gen) {
        // A new store on the same files, so the comparison sees what is on disk and not what the
        // shared store may hold in memory.
        const RegistryStore fresh(file(), pm.machine().registry.file(Hive::LocalMachine));
        for (auto& key : model.keys()) {
            if (key.on_the_way) {
                continue;  // it has no spelling of its own
            }
            // Each lookup takes a fresh random spelling, so every check also exercises case
            // folding and blank trimming.
            const std::string spelling = gen.key_variant(key.spelling);
            EXPECT_TRUE(fresh.key_exists(kHive, spelling)) << key.spelling;
            std::vector<std::string> names;
            for (const auto& value : key.values) {
                names.push_back(value.name);
                // Strings must match byte for byte; values of another type must give nullopt.
                EXPECT_EQ(fresh.get_string(kHive, spelling, gen.name_variant(value.name)),
                          value.data)
                    << key.spelling << " / " << value.name;
            }
            // The order matters: names must come back in the model's order, in the spelling the
            // model holds.
            EXPECT_EQ(fresh.value_names(kHive, spelling), names) << key.spelling;
        }
    }

    testing::PrivateMachine pm;
};

TEST_F(RegistryModelTest, WritesAndDeletesReadBackAsTheModelSays) {
    // 40 sequences of 12 steps. The fixed seed makes a failure repeat on every run, and the traces
    // name its sequence and step.
    constexpr int kSequences = 40;
    constexpr int kSteps = 12;
    Generator gen(20240917);
    RegistryStore& registry = pm.machine().registry;
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        std::filesystem::remove_all(file().parent_path());
        Model model;
        pm.write(file(), gen.file(model));
        // Checked before any step, so a failure here lies in reading the generated file.
        expect_agrees(model, gen);
        for (int step = 0; step < kSteps; ++step) {
            // Names the model holds, spelt another way, or new ones.
            auto& keys = model.keys();
            // 70 in 100 steps aim at an existing model key; for a key made only on the way, a new
            // key is drawn instead because it has no spelling.
            ModelKey* known =
                !keys.empty() && gen.chance(70) ? &keys[gen.below(keys.size())] : nullptr;
            const std::string key =
                known && !known->on_the_way ? gen.key_variant(known->spelling) : gen.key();
            const std::string name =
                known && !known->values.empty() && gen.chance(60)
                    ? gen.name_variant(known->values[gen.below(known->values.size())].name)
                    : gen.value_name();
            // A refused key must make every operation fail or, for delete, return false, and the
            // model is then left alone.
            const bool key_refused = has_control(key);
            // 0-5 is a set, 6-8 a delete and 9 a create: 60, 30 and 10 in 100.
            const auto what = gen.below(10);
            const std::string data = what < 6 ? gen.data() : std::string();
            SCOPED_TRACE("step " + std::to_string(step) +
                         (what < 6   ? ": set [" + key + "] " + name + "=" + data
                          : what < 9 ? ": delete [" + key + "] " + name
                                     : ": create [" + key + "]"));
            if (what < 6) {
                const bool refused = key_refused || has_control(name);
                // Data with control bytes is accepted; only a control byte in the key or value
                // name must make set_string return false.
                EXPECT_EQ(registry.set_string(kHive, key, name, data), !refused);
                if (!refused) {
                    model.set(key, name, data);
                }
            } else if (what < 9) {
                // Deleting a missing value, or from a missing key, still returns true; only a
                // refused key makes it false.
                EXPECT_EQ(registry.delete_value(kHive, key, name), !key_refused);
                model.erase(key, name);
            } else {
                EXPECT_EQ(registry.create_key(kHive, key), !key_refused);
                if (!key_refused) {
                    model.create(key);
                }
            }
            // Every model key is compared after every step, so a write that damages another key is
            // caught.
            expect_agrees(model, gen);
            if (!key_refused) {
                // Checks the step's exact spelling, which expect_agrees replaced with variants.
                const RegistryStore fresh(file(), pm.machine().registry.file(Hive::LocalMachine));
                // Keys made only on the way must exist too, since Model::exists matches prefixes.
                EXPECT_EQ(fresh.key_exists(kHive, key), model.exists(key)) << key;
                ModelKey* k = model.key(key);
                ModelValue* v = k ? Model::value(*k, name) : nullptr;
                EXPECT_EQ(fresh.get_string(kHive, key, name), v ? v->data : std::nullopt);
            }
            // HasFailure also sees failures from earlier sequences, and this return ends the whole
            // test.
            if (HasFailure()) {
                return;  // one broken sequence tells enough
            }
        }
    }
}

}  // namespace
}  // namespace vorlund::platform
