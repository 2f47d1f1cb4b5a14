#pragma once

#include <string_view>

namespace vorlund::decode {

// Colour codes of a channel line (the list window's text colours).
constexpr int kColorNormal = 0;     // free channel
constexpr int kColorDarkGreen = 8;  // ringing or dialling
constexpr int kColorRed = 1;        // connected or parked

// The list the channel lines are drawn into: one line per B channel, a few
// columns of text and a colour per line. The main window's list implements
// it; ChannelTable keeps the same in memory for tests and the offline tool.
// Lines and columns are counted from 0 in the order they were added.
class ChannelList {
  public:
    virtual ~ChannelList() = default;

    // Removes every line and every column.
    virtual void Clear() = 0;
    // Appends a column; its index, or -1 when the list takes no more columns.
    virtual int InsertColumn(std::string_view title, int width) = 0;
    // Appends a line with colour 0 whose column 0 reads `column0` and whose
    // other columns are empty; its line number, or -1 when it was not added.
    virtual int AddLine(std::string_view column0) = 0;
    // Replaces one cell's text; false when the line or column does not exist.
    virtual bool SetColumnText(int line, int column, std::string_view text) = 0;
    // Sets the line's colour code; false when the line does not exist.
    virtual bool SetColor(int line, int color) = 0;
};

}  // namespace vorlund::decode
