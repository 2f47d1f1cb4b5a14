#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decode/channel_list.h"

namespace vorlund::decode {

// A channel list held in memory: every line's column texts and colour, and
// every column's title and width, readable back. Used by the tests and by the
// offline tool in place of the window's list.
class ChannelTable final : public ChannelList {
  public:
    // The list window keeps at most this many columns per line.
    static constexpr int kMaxColumns = 20;

    void Clear() override;
    int InsertColumn(std::string_view title, int width) override;
    int AddLine(std::string_view column0) override;
    bool SetColumnText(int line, int column, std::string_view text) override;
    bool SetColor(int line, int color) override;

    int line_count() const { return static_cast<int>(lines_.size()); }
    int column_count() const { return static_cast<int>(columns_.size()); }
    // Every column text of the line, empty ones included; nothing for a line
    // that does not exist.
    std::vector<std::string> texts(int line) const;
    // One cell; empty when the line or column does not exist.
    std::string text(int line, int column) const;
    // The line's colour code; 0 when the line does not exist.
    int color(int line) const;
    // The column's title and width; empty / 0 when it does not exist.
    std::string title(int column) const;
    int width(int column) const;

  private:
    struct Column {
        std::string title;
        int width = 0;
    };
    struct Line {
        std::vector<std::string> texts;
        int color = kColorNormal;
    };
    bool has_line(int line) const { return line >= 0 && line < line_count(); }
    bool has_column(int column) const { return column >= 0 && column < column_count(); }

    std::vector<Column> columns_;
    std::vector<Line> lines_;
};

}  // namespace vorlund::decode
