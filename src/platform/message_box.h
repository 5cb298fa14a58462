#pragma once
// Modal message boxes. The windowed backend installs its own presenter; until then (and
// headless) the caption and text go to standard error without waiting.
#include <functional>
#include <string>

namespace corvane {

enum class MessageIcon { None, Error };

using MessageBoxPresenter = std::function<void(const std::string& caption, const std::string& text, MessageIcon)>;

// Caption and text are UTF-8.
void show_message_box(const std::string& caption, const std::string& text, MessageIcon icon = MessageIcon::None);
void set_message_box_presenter(MessageBoxPresenter presenter);

} // namespace corvane
