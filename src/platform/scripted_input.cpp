/*
 * Turns a script of lines such as "30 click 100 200" into a map from frame number to that frame's
 * events, kept in the order they are parsed. Each malformed line adds a message with its line
 * number to the caller's list and is skipped, so one bad line does not stop the rest. A click
 * becomes a move and a left-button press on its own frame, plus a release appended to the next
 * frame. Callers read one frame at a time through events, and last_shot_frame finds the highest
 * frame that holds a shot.
 */
#include "platform/scripted_input.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane {

namespace {

constexpr long kLastFrame = LONG_MAX - 1;

// Accepts only a whole base-10 number within lo..hi. "12x" fails on the leftover character, a
// value beyond long fails on errno, and "-3" fails a lower bound of 0. On failure out is left
// untouched.
[[nodiscard]] bool to_int(const std::string& s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Maps names to the mouse codes the key table uses (1, 2, 4); 0 marks an unknown name.
int button_code(const std::string& name) {
    if (name == "left") return 1;
    if (name == "right") return 2;
    if (name == "middle") return 4;
    return 0;
}

// The rest of the line after `words` words (text and compose take it whole).
std::string rest_after_words(const std::string& line, int words) {
    // Example with words 2 on "10 text  hi there": the loops stop after "text", one space is
    // dropped, and " hi there" is returned with its second space kept.
    size_t p = 0;
    for (int i = 0; i < words; ++i) {
        while (p < line.size() && line[p] == ' ') ++p;
        while (p < line.size() && line[p] != ' ') ++p;
    }
    if (p < line.size() && line[p] == ' ') ++p;
    return line.substr(p);
}

} // namespace

// Reads the whole file in binary, and parse strips carriage returns itself. Returns false once the
// file is read, even when some lines went into errors.
bool CScriptedInput::load(const std::string& path, std::vector<std::string>& errors) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    std::ostringstream s;
    s << in.rdbuf();
    parse(s.str(), errors);
    return false;
}

void CScriptedInput::parse(const std::string& text, std::vector<std::string>& errors) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        // Blank lines and comments are skipped but still counted, so reported line numbers match
        // the file.
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::string frame_text, event, arg1, arg2;
        words >> frame_text >> event >> arg1 >> arg2;
        long frame = 0, x = 0, y = 0, code = 0;
        auto bad = [&](const char* why) { errors.push_back("line " + std::to_string(number) + ": " + why + ": " + line); };
        if (!to_int(frame_text, 0, LONG_MAX, frame)) {
            bad("not a frame number");
            continue;
        }
        // No run gets that far; the clamp leaves room for the frame after (a click's
        // release).
        if (frame > kLastFrame) frame = kLastFrame;
        // Lines for the same frame append, so a frame's events keep file order; a click's release
        // lands on frame + 1 after whatever earlier lines put there.
        std::vector<ScriptedEvent>& out = m_frames[frame];
        using K = ScriptedEvent::Kind;
        if (event == "key") {
            if ((arg1 != "down" && arg1 != "up") || !to_int(arg2, 1, 255, code)) {
                bad("expected key down|up CODE (1-255)");
                continue;
            }
            out.push_back({arg1 == "down" ? K::KeyDown : K::KeyUp, static_cast<int>(code), 0, {}});
        } else if (event == "move" || event == "click") {
            if (!to_int(arg1, INT_MIN, INT_MAX, x) || !to_int(arg2, INT_MIN, INT_MAX, y)) {
                bad("expected X Y");
                continue;
            }
            out.push_back({K::Move, static_cast<int>(x), static_cast<int>(y), {}});
            if (event == "click") {
                out.push_back({K::ButtonDown, 1, 0, {}});
                m_frames[frame + 1].push_back({K::ButtonUp, 1, 0, {}});
            }
        } else if (event == "button") {
            int b = button_code(arg2);
            if ((arg1 != "down" && arg1 != "up") || b == 0) {
                bad("expected button down|up left|right|middle");
                continue;
            }
            out.push_back({arg1 == "down" ? K::ButtonDown : K::ButtonUp, b, 0, {}});
        } else if (event == "wheel") {
            if (arg1 != "up" && arg1 != "down") {
                bad("expected wheel up|down");
                continue;
            }
            // Each notch is 120 units, the same as the window backend's wheel events.
            out.push_back({K::Wheel, arg1 == "up" ? 120 : -120, 0, {}});
        } else if (event == "text" || event == "compose") {
            // The rest of the line is kept verbatim and may be empty.
            out.push_back({event == "text" ? K::Text : K::Compose, 0, 0, rest_after_words(line, 2)});
        } else if (event == "focus") {
            if (arg1 != "in" && arg1 != "out") {
                bad("expected focus in|out");
                continue;
            }
            out.push_back({arg1 == "in" ? K::FocusIn : K::FocusOut, 0, 0, {}});
        } else if (event == "close") {
            out.push_back({K::Close, 0, 0, {}});
        } else if (event == "shot") {
            std::string file = rest_after_words(line, 2);
            if (file.empty()) {
                bad("expected shot FILE.png");
                continue;
            }
            out.push_back({K::Shot, 0, 0, file});
        } else {
            bad("unknown event");
        }
    }
}

// Walks frames from the highest down, so the first shot found is the last one.
long CScriptedInput::last_shot_frame() const {
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
        for (const ScriptedEvent& e : it->second)
            if (e.kind == ScriptedEvent::Kind::Shot) return it->first;
    return -1;
}

const std::vector<ScriptedEvent>& CScriptedInput::events(long frame) const {
    // A shared empty list lets frames without events be returned by reference without inserting
    // into the map.
    static const std::vector<ScriptedEvent> none;
    auto it = m_frames.find(frame);
    return it == m_frames.end() ? none : it->second;
}

} // namespace corvane
