#include "tween/tween_registry.h"

namespace corvane {

TweenHandle CTweenRegistry::register_tween(std::unique_ptr<ITween> tween) {
    if (!tween) return 0;
    // Handles only grow; 0 is skipped should the counter ever wrap.
    if (++m_next == 0) ++m_next;
    tween->attach(this);
    (m_advancing ? m_added : m_tweens)[m_next] = std::move(tween);
    return m_next;
}

ITween* CTweenRegistry::get_tween(TweenHandle handle) const {
    if (auto it = m_tweens.find(handle); it != m_tweens.end()) return it->second.get();
    if (auto it = m_added.find(handle); it != m_added.end()) return it->second.get();
    return nullptr;
}

bool CTweenRegistry::is_alive(TweenHandle handle) const { return get_tween(handle) != nullptr; }

void CTweenRegistry::stop_tween(TweenHandle handle) {
    if (ITween* t = get_tween(handle)) t->stop();
}

void CTweenRegistry::finish_tween(TweenHandle handle) {
    if (ITween* t = get_tween(handle)) t->finish();
}

void CTweenRegistry::advance(uint32_t now) {
    if (m_advancing) return;
    m_advancing = true;
    // Handlers are only posted here, and registrations go to m_added, so erasing while
    // walking is safe.
    for (auto it = m_tweens.begin(); it != m_tweens.end();) {
        if (it->second->update(now))
            it = m_tweens.erase(it);
        else
            ++it;
    }
    m_advancing = false;
    m_tweens.merge(m_added);
    m_added.clear();
}

void CTweenRegistry::post_handler(std::function<void()> handler) {
    if (handler) m_handlers.push_back(std::move(handler));
}

std::vector<std::function<void()>> CTweenRegistry::take_handlers() {
    std::vector<std::function<void()>> out;
    out.swap(m_handlers);
    return out;
}

void CTweenRegistry::clear() {
    if (m_advancing) {
        // Never free what the advance is walking: stopped tweens go at its end.
        for (auto& [h, t] : m_tweens) t->stop();
        for (auto& [h, t] : m_added) t->stop();
    } else {
        m_tweens.clear();
        m_added.clear();
    }
    m_handlers.clear();
}

std::shared_ptr<CTweenHandle> CTweenRegistry::start(std::unique_ptr<ITween> tween) {
    const TweenHandle h = register_tween(std::move(tween));
    return h ? std::make_shared<CTweenHandle>(weak_from_this(), h) : nullptr;
}

} // namespace corvane
