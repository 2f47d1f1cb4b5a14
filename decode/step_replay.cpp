/*
 * Replays a recorded trace one frame per step() call. The first step opens the file, builds a
 * reader over it and forgets every controller's calls. Later steps hand each frame to the
 * monitor's decoder and show its comment. When the reader runs dry, finish() drops the reader and
 * closes the file, so the next step starts over.
 */
#include "decode/step_replay.h"

#include "platform/file_lookup.h"

namespace vorlund::decode {

StepReplay::StepReplay(LineMonitor& monitor, std::filesystem::path program_directory,
                       StepView& view)
    : monitor_(monitor), program_directory_(std::move(program_directory)), view_(view) {}

bool StepReplay::available() const {
    return platform::find_file_nocase(program_directory_ / kFileName).has_value();
}

void StepReplay::step() {
    if (!reader_) {
        const auto path = platform::find_file_nocase(program_directory_ / kFileName);
        if (!path) {
            return;
        }
        // Binary mode keeps the CR of CR LF line ends; the reader's read_line removes it.
        file_ = std::ifstream(*path, std::ios::binary);
        if (!file_) {
            return;
        }
        reader_.emplace(file_);
        view_.show_replay_file(kFileName);
        for (int controller = 1; controller <= kMaxControllers; ++controller) {
            monitor_.calls().reset_controller(controller);
            view_.refresh_channels(controller);
        }
    }
    const std::optional<RecordedFrame> frame = reader_->next();
    if (!frame) {
        finish();
        return;
    }
    // A block without hex bytes is passed over, and the status line keeps its old text.
    if (frame->bytes.empty()) {
        return;
    }
    if (monitor_.decode_frame(frame->controller, frame->bytes)) {
        view_.refresh_channels(frame->controller);
    }
    view_.show_status(frame->comment);
}

void StepReplay::finish() {
    // The reader holds a reference to file_, so it goes before the file is closed.
    reader_.reset();
    file_.close();
    view_.show_replay_file("");
    view_.show_status(kFinished);
}

}  // namespace vorlund::decode
