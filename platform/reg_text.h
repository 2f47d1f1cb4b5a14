#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlund::platform {

// The text of one registry hive file in the format of the Windows registry
// editor's exports ("REGEDIT4", or "Windows Registry Editor Version 5.00"
// with an 8-bit text), read whole and written whole:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Brennick]
//   "Language"="<deutsch>"
//   "List"=hex(1):41,0d,0a,00
//
// String values (quoted, or hex(1)/hex(2) bytes ending in their terminator)
// can be read; values of any other type, and values nobody changes, are
// written back exactly as they were read. The file is written in a tidy
// layout: the header, a blank line, then every key with its values followed
// by a blank line; comments are not kept.
//
// A file that cannot be parsed whole is damaged: binary bytes, a missing
// header, a line that is neither key, value, comment nor blank, a string
// without its closing quote, hex bytes that are cut short or a continuation
// line that never comes. Such a file gives every value that can be read, and
// the damaged parts count as missing (values behind a damaged key header
// too, as their key is unknown).
class RegText {
  public:
    // A key's full path: the hive name, then the key names below it.
    using KeyPath = std::vector<std::string>;

    static RegText parse(std::string_view bytes);
    // "Software\\Brennick\\Vorlund" as its key names. The one rule for key
    // names, in the headers read as in the paths written: the blanks around
    // each name do not count, and names left empty are skipped.
    static KeyPath split_key_path(std::string_view text);

    bool damaged() const { return damaged_; }

    // A key exists when it has a section of its own or a key below it has one.
    bool key_exists(const KeyPath& path) const;
    // A string value (an expandable string unexpanded); nothing for a missing
    // value or one of another type. The name "" is the key's default value.
    std::optional<std::string> string_value(const KeyPath& path, std::string_view name) const;
    std::vector<std::string> value_names(const KeyPath& path) const;

    // The edits; each returns true when the text changed. Missing keys on the
    // way are created, each with a section of its own.
    bool create_key(const KeyPath& path);
    bool set_string(const KeyPath& path, std::string_view name, std::string_view data);
    bool erase_value(const KeyPath& path, std::string_view name);

    std::string text() const;

  private:
    enum class Format { Regedit4, Version5 };
    enum class Type { String, ExpandString, Other };
    struct Value {
        std::string name;
        Type type = Type::Other;
        std::string data;                // the text of a string value
        std::vector<std::string> lines;  // the value's lines in the file
    };
    struct Key {
        std::string header;  // the text between the brackets
        KeyPath path;
        std::vector<Value> values;
    };
    class Parser;

    const Key* find_key(const KeyPath& path) const;
    Key* find_key(const KeyPath& path);
    std::vector<std::string> format_string(std::string_view name, std::string_view data) const;

    std::vector<Key> keys_;
    Format format_ = Format::Regedit4;
    std::string eol_ = "\r\n";
    bool damaged_ = false;
};

}  // namespace vorlund::platform
