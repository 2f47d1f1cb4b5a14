/*
 * Keeps a channel list in memory: columns_ holds each column's title and width, and lines_ holds
 * each line's cell texts and colour. Every line has exactly one text per column. Writes to a
 * missing line or column return false, and reads of one give an empty value.
 */
#include "decode/channel_table.h"

namespace vorlund::decode {

void ChannelTable::Clear() {
    columns_.clear();
    lines_.clear();
}

int ChannelTable::InsertColumn(std::string_view title, int width) {
    // Once kMaxColumns columns exist, a further insert returns -1 and changes nothing.
    if (column_count() >= kMaxColumns) {
        return -1;
    }
    columns_.push_back({std::string(title), width});
    // Existing lines get an empty cell for the new column, so each line keeps one text per column.
    for (Line& line : lines_) {
        line.texts.resize(columns_.size());
    }
    return column_count() - 1;
}

int ChannelTable::AddLine(std::string_view column0) {
    Line line;
    line.texts.resize(columns_.size());
    // Before any column exists a line has no cells: `column0` is dropped, but the line is still
    // added and counted.
    if (!line.texts.empty()) {
        line.texts[0] = std::string(column0);
    }
    lines_.push_back(std::move(line));
    return line_count() - 1;
}

bool ChannelTable::SetColumnText(int line, int column, std::string_view text) {
    if (!has_line(line) || !has_column(column)) {
        return false;
    }
    lines_[static_cast<std::size_t>(line)].texts[static_cast<std::size_t>(column)] =
        std::string(text);
    return true;
}

bool ChannelTable::SetColor(int line, int color) {
    if (!has_line(line)) {
        return false;
    }
    lines_[static_cast<std::size_t>(line)].color = color;
    return true;
}

// Returns a copy of the line's texts.
std::vector<std::string> ChannelTable::texts(int line) const {
    if (!has_line(line)) {
        return {};
    }
    return lines_[static_cast<std::size_t>(line)].texts;
}

std::string ChannelTable::text(int line, int column) const {
    if (!has_line(line) || !has_column(column)) {
        return {};
    }
    return lines_[static_cast<std::size_t>(line)].texts[static_cast<std::size_t>(column)];
}

int ChannelTable::color(int line) const {
    return has_line(line) ? lines_[static_cast<std::size_t>(line)].color : kColorNormal;
}

std::string ChannelTable::title(int column) const {
    return has_column(column) ? columns_[static_cast<std::size_t>(column)].title : std::string();
}

int ChannelTable::width(int column) const {
    return has_column(column) ? columns_[static_cast<std::size_t>(column)].width : 0;
}

}  // namespace vorlund::decode
