/*
 * Drives ProfileFiles with randomly generated INI files and operations and checks every outcome
 * against Model, a list of sections and keys compared by folded name. Generator builds names from
 * a small alphabet of letters, blanks, brackets, quotes, high bytes and the mark. Its variant
 * respells known names, and its file method writes a starting file while Model learns each entry
 * through add_key, where the first line wins. After every operation expect_agrees opens a new
 * ProfileFiles on the same directory and compares every value, key list and section list. The
 * fixed seed replays the same sequences on every run.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/private_machine.h"

// Random writes and deletes through the profile functions, each followed by a
// fresh read of the whole file, against a plain model of what the file holds.
namespace vorlund::platform {
namespace {

using namespace std::string_literals;

constexpr std::string_view kFile = "MODEL.INI";
// Default for get_string, so reading it back means the key was not found; generated values never
// contain '<', so no real value can equal it.
constexpr std::string_view kNone = "<none>";
constexpr std::string_view kMark = "\xEF\xBB\xBF";

// The model's own letter case: the letters its names are made of.
char folded(char c) {
    switch (c) {
        case 'a':
            return 'A';
        case 'b':
            return 'B';
        case '\xE4':
            return '\xC4';
        case '\xE9':
            return '\xC9';
        default:
            return c;
    }
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A name as a reader compares it: no blanks or byte-order marks before it, no
// blanks after it, letter case folded.
std::string model_name(std::string_view s) {
    // The loop strips marks repeatedly, trimming blanks after each. For example, blank, mark,
    // blank, 'aB', blank becomes 'AB'.
    s = trimmed(s);
    while (s.substr(0, kMark.size()) == kMark) {
        s = trimmed(s.substr(kMark.size()));
    }
    std::string name(s);
    std::transform(name.begin(), name.end(), name.begin(), folded);
    return name;
}

// The value a reader gets: blanks trimmed, then one pair of matching quotes.
std::string model_value(std::string_view raw) {
    std::string_view s = trimmed(raw);
    // Quotes are removed only when the trimmed value is at least two bytes long and starts and
    // ends with the same quote kind. So ' "x" ' gives x, while "x' and a lone " stay as they are.
    if (s.size() >= 2 && s.front() == s.back() && (s.front() == '"' || s.front() == '\'')) {
        s = s.substr(1, s.size() - 2);
    }
    return std::string(s);
}

// Key names that cannot be written: empty, holding '=', or starting like a
// header or a comment.
bool refused_key(std::string_view key) {
    // The check runs on the model name, so blanks or marks before '[' or ';' still count, and a
    // key of only blanks becomes empty and is refused.
    const std::string name = model_name(key);
    return name.empty() || name.find('=') != std::string::npos || name.front() == '[' ||
           name.front() == ';';
}

struct ModelKey {
    std::string name;  // as first written
    std::string value;
};
struct ModelSection {
    std::string name;
    std::vector<ModelKey> keys;
};

class Model {
  public:
    // sections_ never holds two entries with the same folded name because add_section returns an
    // existing one, so the first match is the only match.
    ModelSection* section(std::string_view name) {
        for (auto& s : sections_) {
            if (model_name(s.name) == model_name(name)) {
                return &s;
            }
        }
        return nullptr;
    }
    ModelSection& add_section(std::string_view name) {
        if (ModelSection* s = section(name)) {
            return *s;
        }
        sections_.push_back({std::string(name), {}});
        return sections_.back();
    }
    static ModelKey* key(ModelSection& s, std::string_view name) {
        for (auto& k : s.keys) {
            if (model_name(k.name) == model_name(name)) {
                return &k;
            }
        }
        return nullptr;
    }
    // A key line as the first one in the file wins.
    static void add_key(ModelSection& s, std::string_view name, std::string value) {
        if (key(s, name) == nullptr) {
            s.keys.push_back({std::string(name), std::move(value)});
        }
    }
    // Unlike add_key, this overwrites an existing key's value but keeps the spelling first
    // written; a new section or key is appended.
    void set(std::string_view section_name, std::string_view name, std::string value) {
        ModelSection& s = add_section(section_name);
        if (ModelKey* k = key(s, name)) {
            k->value = std::move(value);
        } else {
            s.keys.push_back({std::string(name), std::move(value)});
        }
    }
    // A missing section is ignored. A section emptied of keys stays in the model, so a reader is
    // expected to keep listing it.
    void erase_key(std::string_view section_name, std::string_view name) {
        if (ModelSection* s = section(section_name)) {
            std::erase_if(
                s->keys, [&](const ModelKey& k) { return model_name(k.name) == model_name(name); });
        }
    }
    void erase_section(std::string_view name) {
        std::erase_if(sections_, [&](const ModelSection& s) {
            return model_name(s.name) == model_name(name);
        });
    }
    // nullopt means the reader must not find the key; the test turns it into kNone.
    std::optional<std::string> value(std::string_view section_name, std::string_view name) {
        ModelSection* s = section(section_name);
        ModelKey* k = s ? key(*s, name) : nullptr;
        return k ? std::optional<std::string>(k->value) : std::nullopt;
    }
    const std::vector<ModelSection>& sections() const { return sections_; }

  private:
    std::vector<ModelSection> sections_;
};

// Folding, sorting and dropping repeats lets two name lists compare as sets, whatever spelling and
// order each side keeps.
std::vector<std::string> sorted_model_names(std::vector<std::string> names) {
    for (auto& name : names) {
        name = model_name(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // n of 0 yields 0 instead of taking a remainder by zero.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <std::size_t N>
    std::string_view pick(const std::string_view (&from)[N]) {
        return from[below(N)];
    }

    // One to five pieces. Because pieces include blanks, brackets, '=', quotes, ';' and the mark,
    // many names are refused as keys or trim down to another name.
    std::string name() {
        static constexpr std::string_view kPieces[] = {
            "a", "A", "b",  "B", "\xE4", "\xC4", "\xE9", "\xC9", " ", "\t", "[",
            "]", "=", "\"", "'", ";",    "\x80", "\xA7", "x",    "Y", kMark};
        std::string out;
        for (std::size_t n = 1 + below(5); n > 0; --n) {
            out += pick(kPieces);
        }
        return out;
    }

    // The same name as a reader compares it, spelt another way.
    std::string variant(std::string_view name) {
        // Every padding in front is something model_name strips. Each letter then gets a random
        // case from its pair, and a trailing blank may follow, so the folded name never changes.
        static constexpr std::string_view kPads[] = {"", "", " ", "\t", kMark, " \xEF\xBB\xBF "};
        std::string out(pick(kPads));
        for (char c : name) {
            const char upper = folded(c);
            char lower = c;
            for (char l : {'a', 'b', '\xE4', '\xE9'}) {
                if (folded(l) == upper) {
                    lower = l;
                }
            }
            out += chance(50) ? upper : lower;
        }
        out += chance(30) ? " " : "";
        return out;
    }

    // Zero to six pieces, so empty values occur; no piece is a line end, so no value can split a
    // line.
    std::string value() {
        static constexpr std::string_view kPieces[] = {"x", "Y", "1", " ", "\t",   "\"",  "'",
                                                       "=", ";", "[", "]", "\xE4", "\x80"};
        std::string out;
        for (std::size_t n = below(7); n > 0; --n) {
            out += pick(kPieces);
        }
        return out;
    }

    std::string blanks() {
        static constexpr std::string_view kBlanks[] = {"", "", "", " ", "\t", "  \t"};
        return std::string(pick(kBlanks));
    }

    // Lines that hold no entry, and some the reader must skip as damaged.
    std::string garbage() {
        static constexpr std::string_view kLines[] = {"",
                                                      "  \t",
                                                      "; Comment=1",
                                                      "  ;[Comment]",
                                                      "no equals sign",
                                                      "=no name",
                                                      "[unclosed=1",
                                                      " \xEF\xBB\xBF",
                                                      "bad\x01=1",
                                                      "\x7F",
                                                      "\xEF\xBB\xBF; comment"};
        return std::string(pick(kLines));
    }

    // An existing file with sections, keys, duplicates and garbage between
    // them; the model learns what a reader should find in it.
    std::string file(Model& model) {
        // In one file of five, every line picks its own end from CR LF, LF and lone CR; otherwise
        // one end is used throughout.
        static constexpr std::string_view kEnds[] = {"\r\n", "\n", "\r"};
        const bool mixed = chance(20);
        const std::string_view file_eol = pick(kEnds);
        std::string bytes;
        auto line = [&](std::string_view text) {
            bytes += text;
            bytes += mixed ? pick(kEnds) : file_eol;
        };
        if (chance(15)) {
            // The s suffix makes a one-byte string holding a NUL; a plain literal would stop at
            // the NUL and add nothing.
            line("\0"s);  // a damaged first line before a marked header
            bytes += kMark;
        } else if (chance(20)) {
            bytes += kMark;
        }
        if (chance(30)) {
            line("Orphan=before any section");
        }
        std::vector<std::string> section_names;
        for (std::size_t s = below(5); s > 0; --s) {
            if (chance(15)) {
                line("[Lo\0st]"s);  // its lines cannot be placed
                line("Lost=1");
            }
            // again reuses an earlier section name in another spelling. The file then holds a
            // repeated section whose keys a reader must merge into the first, and add_section maps
            // it onto the existing entry.
            const bool again = !section_names.empty() && chance(30);
            const std::string name =
                again ? variant(section_names[below(section_names.size())]) : this->name();
            section_names.push_back(name);
            // The header may start with the mark and has blanks inside and around its brackets,
            // none of which change the name a reader compares.
            line((chance(10) ? std::string(kMark) : "") + blanks() + "[" + blanks() + name +
                 blanks() + "]" + blanks());
            ModelSection& section = model.add_section(name);
            std::vector<std::string> keys;
            for (std::size_t k = below(5); k > 0; --k) {
                if (chance(30)) {
                    line(garbage());
                }
                // One key in five reuses an earlier key of this section in another spelling. Since
                // the first line wins, Model::add_key ignores the later value.
                std::string key =
                    !keys.empty() && chance(20) ? variant(keys[below(keys.size())]) : this->name();
                // Refused names are never written, because a reader would take such a line as a
                // header, a comment or damage rather than a key.
                if (refused_key(key)) {
                    continue;
                }
                const std::string raw = value();
                // The reader strips blanks around '=' and the value's outer blanks and quotes,
                // which is why the model stores model_value(raw) rather than raw.
                line(blanks() + key + blanks() + "=" + blanks() + raw);
                Model::add_key(section, key, model_value(raw));
                keys.push_back(key);
            }
        }
        if (chance(30)) {
            line(garbage());
        }
        if (chance(10)) {
            bytes += "\x1A";  // a DOS editor's end-of-file mark
        }
        return bytes;
    }

  private:
    std::mt19937 random_;
};

class ProfileModelTest : public ::testing::Test {
  protected:
    std::filesystem::path file() { return pm.machine().locations.windows_dir / kFile; }

    // A fresh reader's view of the whole file against the model.
    void expect_agrees(Model& model, Generator& gen) {
        // A new reader on the same directory sees only what the writes left in the file.
        const ProfileFiles fresh(pm.machine().locations.windows_dir);
        std::vector<std::string> model_sections;
        for (const auto& section : model.sections()) {
            model_sections.push_back(section.name);
            std::vector<std::string> model_keys;
            for (const auto& key : section.keys) {
                model_keys.push_back(key.name);
                // Both names are respelled on every check, so every read also tests case folding,
                // padding and marks.
                EXPECT_EQ(fresh.get_string(kFile, gen.variant(section.name), gen.variant(key.name),
                                           kNone),
                          key.value)
                    << "[" << section.name << "] " << key.name;
            }
            // Keys are compared as folded sets because the model keeps only each key's first
            // spelling.
            EXPECT_EQ(sorted_model_names(fresh.key_names(kFile, section.name)),
                      sorted_model_names(model_keys))
                << "[" << section.name << "]";
        }
        EXPECT_EQ(sorted_model_names(fresh.section_names(kFile)),
                  sorted_model_names(model_sections));
    }

    testing::PrivateMachine pm;
};

TEST_F(ProfileModelTest, WritesAndDeletesReadBackAsTheModelSays) {
    constexpr int kSequences = 40;
    constexpr int kSteps = 12;
    Generator gen(20240917);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        // Each sequence starts from an empty directory and a newly generated file.
        std::filesystem::remove_all(pm.machine().locations.windows_dir);
        Model model;
        pm.write(file(), gen.file(model));
        expect_agrees(model, gen);
        ProfileFiles& profiles = pm.machine().profiles;
        for (int step = 0; step < kSteps; ++step) {
            // Names of entries the model holds, spelt another way, or new ones.
            const auto& sections = model.sections();
            // 70% of steps pick a known section, and of those 60% pick a known key, so writes
            // often update and deletions often hit; the rest use new names that usually miss.
            const ModelSection* known = !sections.empty() && gen.chance(70)
                                            ? &sections[gen.below(sections.size())]
                                            : nullptr;
            const std::string section = known ? gen.variant(known->name) : gen.name();
            const std::string key =
                known && !known->keys.empty() && gen.chance(60)
                    ? gen.variant(known->keys[gen.below(known->keys.size())].name)
                    : gen.name();
            // Values 0 to 5 write (60%), 6 to 8 delete a key (30%), and 9 deletes a whole section
            // (10%).
            const auto what = gen.below(10);
            if (what < 6) {
                const std::string value = gen.value();
                SCOPED_TRACE("step " + std::to_string(step) + ": [" + section + "] " + key + "=" +
                             value);
                // A write must succeed exactly when the model accepts the key; values never hold a
                // line end, so the value alone is never a reason to refuse.
                EXPECT_EQ(profiles.write_string(kFile, section, key, value), !refused_key(key));
                if (!refused_key(key)) {
                    model.set(section, key, model_value(value));
                }
            } else if (what < 9) {
                SCOPED_TRACE("step " + std::to_string(step) + ": delete [" + section + "] " + key);
                // A deletion always succeeds: a key no line can hold is not
                // there to delete.
                EXPECT_TRUE(profiles.write_string(kFile, section, key, std::nullopt));
                model.erase_key(section, key);
            } else {
                SCOPED_TRACE("step " + std::to_string(step) + ": delete [" + section + "]");
                // A nullopt key and value together mean deleting the section with all its keys.
                EXPECT_TRUE(profiles.write_string(kFile, section, std::nullopt, std::nullopt));
                model.erase_section(section);
            }
            expect_agrees(model, gen);
            // The names as spelt for this step must read back exactly what the model now holds.
            EXPECT_EQ(profiles.get_string(kFile, section, key, kNone),
                      model.value(section, key).value_or(std::string(kNone)));
            if (HasFailure()) {
                return;  // one broken sequence tells enough
            }
        }
    }
}

}  // namespace
}  // namespace vorlund::platform
