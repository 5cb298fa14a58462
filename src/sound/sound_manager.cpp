/*
 * Keeps numbered sound channels, each owning a player, a map of volume factors in thousandths and
 * the handles of the tweens that move those factors or the pan. `create` loads a file through the
 * loaders, opens a new player from the factory and stores it under the next id. The volume a
 * player gets is the master volume multiplied by every factor divided by 1000; it is recomputed
 * whenever a factor or the master changes. A timed change registers a tween whose setter calls
 * back into `set_factor` or `set_pan` with time 0, and whose end handler finds the channel again
 * by id. A process-wide list of managers lets `create` drop stopped channels of every manager
 * before it adds one.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tween/tween_registry.h"

namespace corvane {

namespace {

// Every manager of the process, so that `create` can clean up finished channels of all
// of them.
std::vector<CSoundManager*>& all_managers() {
    // Function-local static, built on first use; managers add themselves in the constructor and
    // remove themselves in the destructor.
    static std::vector<CSoundManager*> managers;
    return managers;
}

} // namespace

// Stops every tween still registered for this channel, when the registry still exists, so that no
// setter steps a channel that is gone; then closes the player.
CSoundManager::CSoundObject::~CSoundObject() {
    if (auto registry = m_manager.m_tweens.lock())
        for (auto& [key, handle] : m_tweens) registry->stop_tween(handle);
    if (m_player) m_player->close();
}

CSoundManager::CSoundManager(std::shared_ptr<CSoundPlayerFactory> players, std::shared_ptr<CSoundLoaders> loaders,
                             std::shared_ptr<CTweenRegistry> tweens)
    : m_players(std::move(players)), m_loaders(std::move(loaders)), m_tweens(tweens) {
    all_managers().push_back(this);
}

CSoundManager::~CSoundManager() {
    // Channels go first, while the manager is still whole: each channel's destructor reads
    // `m_manager.m_tweens`.
    clear();
    auto& list = all_managers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CSoundManager::clear() { m_channels.clear(); }

CSoundManager::CSoundObject* CSoundManager::find(int32_t id) const {
    auto it = m_channels.find(id);
    return it == m_channels.end() ? nullptr : it->second.get();
}

void CSoundManager::remove_finished() {
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        // State 0 is stopped, which also holds for a channel created but not yet played; erasing
        // destroys the object, which stops its tweens and closes its player.
        if (it->second->m_player->get_state() == 0) it = m_channels.erase(it);
        else ++it;
    }
}

int32_t CSoundManager::create(const std::string& file, bool is_static) {
    // Runs over every manager, this one included, before the new channel exists.
    for (CSoundManager* m : all_managers()) m->remove_finished();
    std::unique_ptr<ISound> sound = m_loaders->load(file);
    if (!sound) return 0;
    auto player = m_players->create();
    // `open` returns true on failure; the player is dropped and 0 returned without using up an id.
    if (player->open(std::move(sound), is_static)) return 0;
    // Ids start at 1 and only grow, so 0 never names a channel.
    const int32_t id = m_next_id++;
    auto object = std::make_unique<CSoundObject>(*this, std::move(player));
    // The new channel has no factors yet, so it starts at the master volume.
    apply_volume(*object);
    m_channels.emplace(id, std::move(object));
    return id;
}

void CSoundManager::apply_volume(CSoundObject& object) {
    double v = m_master;
    // Example: master 800, fade 500, gain 1000 gives 800 × 0.5 × 1.0 = 400, and floor(400.5) =
    // 400; with fade 333 it is 266.4, rounded to 266.
    for (auto& [key, value] : object.m_factors) v *= value / 1000.0;
    object.m_player->set_volume(static_cast<int>(std::floor(v + 0.5)));
}

void CSoundManager::stop_tween(int32_t id, int32_t key) {
    CSoundObject* object = find(id);
    if (!object) return;
    auto it = object->m_tweens.find(key);
    if (it == object->m_tweens.end()) return;
    if (auto registry = m_tweens.lock()) registry->stop_tween(it->second);
    object->m_tweens.erase(it);
}

void CSoundManager::start_tween(int32_t id, CSoundObject& object, int32_t key, double from, double to, int32_t time,
                                std::function<void(int32_t)> setter, std::function<void()> on_end) {
    // At most one tween runs per key; a new one replaces the old so they cannot fight over the
    // same value.
    stop_tween(id, key);
    auto registry = m_tweens.lock();
    if (!registry) return;
    auto tween = std::make_unique<TTween<int32_t>>(std::move(setter), from, to, time);
    // The end handler runs later, on the main thread, when the channel may be gone: it
    // finds the channel again by id.
    tween->set_handler([this, id, key, on_end = std::move(on_end)] {
        // The handle is erased before `on_end` runs, so the finished tween is never stopped again
        // through `stop_tween` or the destructor.
        if (CSoundObject* o = find(id)) o->m_tweens.erase(key);
        if (on_end) on_end();
    });
    // Stored under its key so that `stop_tween` and the channel's destructor can cancel it.
    object.m_tweens[key] = registry->register_tween(std::move(tween));
}

bool CSoundManager::play(int32_t id, int32_t fade_in_ms, bool loop) {
    CSoundObject* object = find(id);
    if (!object) return false;
    if (fade_in_ms > 0) {
        // Fade-in: the fade factor jumps to 0, then tweens to 1000; the tween reads its start from
        // `m_factors`, which now holds 0.
        set_factor(id, kFade, 0, 0);
        set_factor(id, kFade, 1000, fade_in_ms);
    }
    // The player returns true on failure, this method true on success.
    return !object->m_player->play(loop);
}

void CSoundManager::stop(int32_t id, int32_t fade_out_ms) {
    CSoundObject* object = find(id);
    if (!object) return;
    // An immediate stop removes the whole channel; a faded one keeps the channel, and the end
    // handler only stops its player, leaving the erasing to `remove_finished`.
    if (fade_out_ms <= 0) {
        m_channels.erase(id);
        return;
    }
    auto it = object->m_factors.find(kFade);
    // A fade-out starts where the fade stands, 1000 when none was set: stopping halfway through a
    // fade-in fades from about 500.
    const double from = it == object->m_factors.end() ? 1000 : it->second;
    start_tween(id, *object, kFade, from, 0, fade_out_ms,
                [this, id](int32_t v) { set_factor(id, kFade, v, 0); },
                [this, id] {
                    if (CSoundObject* o = find(id)) o->m_player->stop();
                });
}

void CSoundManager::set_factor(int32_t id, int32_t key, int32_t value, int32_t time) {
    CSoundObject* object = find(id);
    if (!object) return;
    if (time <= 0) {
        // An instant change leaves a running tween of the same key alone; it can overwrite this
        // value on its next step.
        object->m_factors[key] = value;
        apply_volume(*object);
        return;
    }
    auto it = object->m_factors.find(key);
    // A missing factor counts as 1000, the neutral value.
    const double from = it == object->m_factors.end() ? 1000 : it->second;
    start_tween(id, *object, key, from, value, time, [this, id, key](int32_t v) { set_factor(id, key, v, 0); },
                nullptr);
}

void CSoundManager::set_pan(int32_t id, int32_t pan, int32_t time) {
    CSoundObject* object = find(id);
    if (!object) return;
    if (time <= 0) {
        object->m_player->set_pan(pan);
        return;
    }
    // The pan tween starts from the player's current pan and has its own key, apart from the
    // factors.
    start_tween(id, *object, kPanTween, object->m_player->get_pan(), pan, time,
                [this, id](int32_t v) { set_pan(id, v, 0); }, nullptr);
}

bool CSoundManager::any_playing() const {
    for (const auto& [id, object] : m_channels)
        if (object->m_player->get_state() != 0) return true;
    return false;
}

int CSoundManager::is_playing(int32_t id) const {
    CSoundObject* object = find(id);
    // The raw player state: 0 stopped or no channel, 1 once, 2 looping.
    return object ? object->m_player->get_state() : 0;
}

int32_t CSoundManager::get_factor(int32_t id, int32_t key) const {
    CSoundObject* object = find(id);
    // -1 tells a missing channel apart from an unset factor, which reads as 1000.
    if (!object) return -1;
    auto it = object->m_factors.find(key);
    return it == object->m_factors.end() ? 1000 : it->second;
}

int32_t CSoundManager::get_pan(int32_t id) const {
    CSoundObject* object = find(id);
    return object ? object->m_player->get_pan() : 0;
}

int CSoundManager::volume(int32_t id) const {
    CSoundObject* object = find(id);
    return object ? object->m_player->get_volume() : 0;
}

void CSoundManager::set_master(int32_t volume) {
    m_master = volume;
    // Every channel's volume depends on the master, so each is recomputed.
    for (auto& [id, object] : m_channels) apply_volume(*object);
}

void CSoundManager::set_finish_callback(int32_t id, SoundFinishCallback callback) {
    if (CSoundObject* object = find(id)) object->m_player->set_finish_callback(std::move(callback));
}

void CSoundManager::clear_finish_callback(int32_t id) {
    if (CSoundObject* object = find(id)) object->m_player->clear_finish_callback();
}

void CSoundManager::update() {
    // A finish callback may add or remove channels: walk a copy of the ids.
    std::vector<int32_t> ids;
    ids.reserve(m_channels.size());
    for (auto& [id, object] : m_channels) ids.push_back(id);
    for (int32_t id : ids)
        if (CSoundObject* object = find(id)) object->m_player->update();
}

} // namespace corvane
