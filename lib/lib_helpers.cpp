/*
 * Builds paths from a directory and a name, takes the part of a path after its last separator, and
 * scrambles text in place with a reversible XOR.
 */
#include "lib/lib_helpers.h"

namespace vorlund::lib {

std::string join_path(std::string_view directory, std::string_view name) {
    if (directory.empty()) {
        return "./" + std::string(name);
    }
    std::string path(directory);
    if (path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

std::string_view LIB_Filename(std::string_view path, char separator) {
    const auto last = path.rfind(separator);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

void LIB_xor(std::span<char> buffer) {
    for (char& c : buffer) {
        // 0x1A touches only the low five bits, so a byte above 31 stays above 31, and a second
        // pass restores it.
        if (static_cast<unsigned char>(c) > 31) {
            c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x1A);
        }
    }
}

}  // namespace vorlund::lib
