#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlund::platform {

enum class BoxIcon { None, Stop, Exclamation, Information, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };
enum class BeepKind { Default, Stop, Exclamation, Information, Question };

// Message boxes and beeps. The shell shows Qt message boxes; tests and the
// offline tools record what would have been shown and answer as told.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual BoxAnswer message_box(std::string_view text, std::string_view caption, BoxIcon icon,
                                  BoxButtons buttons) = 0;
    virtual void beep(BeepKind kind) = 0;
};

class RecordingNotifier final : public Notifier {
  public:
    struct Box {
        std::string text;
        std::string caption;
        BoxIcon icon;
        BoxButtons buttons;
    };

    BoxAnswer message_box(std::string_view text, std::string_view caption, BoxIcon icon,
                          BoxButtons buttons) override {
        boxes.push_back({std::string(text), std::string(caption), icon, buttons});
        return answer;
    }
    void beep(BeepKind kind) override { beeps.push_back(kind); }

    std::vector<Box> boxes;
    std::vector<BeepKind> beeps;
    BoxAnswer answer = BoxAnswer::Ok;
};

}  // namespace vorlund::platform
