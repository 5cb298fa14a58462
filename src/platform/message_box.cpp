#include "platform/message_box.h"

#include <cstdio>

namespace corvane {

namespace {
MessageBoxPresenter& presenter() {
    static MessageBoxPresenter p;
    return p;
}
} // namespace

void set_message_box_presenter(MessageBoxPresenter p) { presenter() = std::move(p); }

void show_message_box(const std::string& caption, const std::string& text, MessageIcon icon) {
    if (presenter()) {
        presenter()(caption, text, icon);
        return;
    }
    // Headless form: the caption on its own line, then the text exactly as it is.
    std::string out = caption + "\n" + text;
    if (out.empty() || out.back() != '\n') out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace corvane
