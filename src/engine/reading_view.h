#pragma once
// What the engine's reading modes ask of the message layers: hiding them for the hidden
// window, browsing the backlog, whether text is still being revealed, and the automode
// indicator. The text subsystem implements it; without one (no message layers) hiding
// and the backlog do nothing.
#include <string>
#include <vector>

namespace corvane {

class IReadingView {
public:
    virtual ~IReadingView() = default;

    // The hidden window: the message layers play their hide effect and go, and so do the
    // named layers of the layer tree; `hidden` false brings all of them back.
    virtual void hide_messages(bool hidden, const std::vector<std::string>& layers) = 0;
    // The backlog's own permission for the player's backlog key.
    virtual bool backlog_allowed() const = 0;
    // Opens backlog browsing on the newest page, hiding what browsing hides; false when
    // there is nothing to browse (no page, or no browsing layer).
    virtual bool open_backlog() = 0;
    // One frame of browsing: the older and newer roles turn pages. True when browsing
    // asks to close (newer on the newest page).
    virtual bool step_backlog() = 0;
    // Closes browsing; what it hid comes back.
    virtual void close_backlog() = 0;
    // True while what the current message layer was given is still being revealed.
    virtual bool is_revealing() const = 0;
    // The automode indicator layer of the current message layer (empty: none), and
    // showing or taking away the indicator of the current message layer.
    virtual void set_automode_indicator(const std::string& layer) = 0;
    virtual void show_automode_indicator(bool shown) = 0;
};

} // namespace corvane
