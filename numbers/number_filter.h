#pragma once

#include <string>
#include <string_view>

namespace vorlund::numbers {

// True for the characters a dialled number may hold: digits, '*', '#', ';',
// '!', the DTMF letters A-D and 'P' (pause). A '-' is kept only in the first
// position.
bool is_number_character(char c, bool first_position);

// Cleans a number taken from the phone book in place: every character that is
// not a number character goes ("030/123-45" becomes "03012345"); a text left
// without a single digit becomes empty. Returns the text.
std::string& NummernFilter(std::string& text);

// The directory and file name joined: the data directories end in '/' (or in
// '\' as the product family's Windows programs wrote them); a directory
// without a separator at its end gets one. An empty directory leaves the bare
// name.
std::string data_file_path(std::string_view directory, std::string_view name);

}  // namespace vorlund::numbers
