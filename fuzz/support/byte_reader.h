#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorlund::fuzz {

// Takes a fuzz input apart from the front: bytes, little-endian numbers and
// runs of bytes. Past the end every read gives zeros or an empty run, so a
// target never has to count what is left.
class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool empty() const { return position_ >= bytes_.size(); }
    std::size_t left() const { return bytes_.size() - position_; }

    std::uint8_t u8() { return empty() ? 0 : bytes_[position_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | (std::uint32_t{u16()} << 16); }

    // The next `count` bytes, fewer at the end of the input.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        const std::size_t taken = count < left() ? count : left();
        const auto run = bytes_.subspan(position_, taken);
        position_ += taken;
        return run;
    }
    // A run with its length in the byte before it.
    std::span<const std::uint8_t> counted() { return bytes(u8()); }
    std::string_view counted_text() { return text(counted()); }
    // Everything not read yet.
    std::span<const std::uint8_t> rest() { return bytes(left()); }
    std::string_view rest_text() { return text(rest()); }

    static std::string_view text(std::span<const std::uint8_t> run) {
        return {reinterpret_cast<const char*>(run.data()), run.size()};
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace vorlund::fuzz
