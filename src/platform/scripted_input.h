#pragma once
// Scripted input for tests and automation: one event a line, "FRAME EVENT ARGS".
#include <map>
#include <string>
#include <vector>

namespace corvane {

struct ScriptedEvent {
    enum class Kind { KeyDown, KeyUp, Move, ButtonDown, ButtonUp, Wheel, Text, Compose, FocusIn, FocusOut, Close, Shot };
    ScriptedEvent(Kind k, int a_ = 0, int b_ = 0, std::string text_ = {})
        : kind(k), a(a_), b(b_), text(std::move(text_)) {}

    Kind kind;
    int a = 0;          // key code, button (1, 2, 4), x, or wheel delta
    int b = 0;          // y
    std::string text;   // text, composition or file name
};

class CScriptedInput {
public:
    // Parses the file; bad lines are reported in `errors` (with their line numbers) and
    // skipped. True when the file cannot be read.
    [[nodiscard]] bool load(const std::string& path, std::vector<std::string>& errors);
    void parse(const std::string& text, std::vector<std::string>& errors);
    // The events of one frame, in file order ("click" already split over two frames).
    const std::vector<ScriptedEvent>& events(long frame) const;
    // The last frame with a `shot`, or -1 when there is none.
    long last_shot_frame() const;

private:
    std::map<long, std::vector<ScriptedEvent>> m_frames;
};

} // namespace corvane
