#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vorlund::decode {

// A text of a fixed-size field: at most Capacity - 1 bytes, like the
// zero-terminated buffer it stands for. Everything that would not fit is cut;
// nothing is ever written past the field. A zero byte ends the text, as it
// would end the copy into such a buffer.
template <std::size_t Capacity>
class FixedText {
    static_assert(Capacity >= 1);

  public:
    static constexpr std::size_t kMaxLength = Capacity - 1;

    FixedText() = default;
    explicit FixedText(std::string_view text) { assign(text); }

    std::string_view view() const { return {bytes_.data(), length_}; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char front() const { return length_ ? bytes_[0] : '\0'; }

    void clear() { length_ = 0; }

    void assign(std::string_view text) {
        length_ = 0;
        append(text);
    }

    // Appends what still fits; stops at a zero byte.
    void append(std::string_view text) {
        const std::size_t stop = std::min(text.find('\0'), text.size());
        const std::size_t count = std::min(stop, kMaxLength - length_);
        std::copy_n(text.data(), count, bytes_.data() + length_);
        length_ += count;
    }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

  private:
    std::array<char, Capacity> bytes_{};
    std::size_t length_ = 0;
};

}  // namespace vorlund::decode
