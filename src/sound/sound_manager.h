#pragma once
// A sound manager (music, or effects and voices): numbered channels, each a player with
// named volume factors in thousandths (fade, gain, group gain) that multiply with the
// manager's master volume, and the tweens that move them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sound/sound_loaders.h"
#include "sound/sound_player.h"

namespace corvane {

class CTweenRegistry;

class CSoundManager {
public:
    // Factor keys; -2 is only a tween key (pan is not a factor).
    static constexpr int32_t kFade = -1;
    static constexpr int32_t kGain = 0;
    static constexpr int32_t kGroupGain = 1;
    static constexpr int32_t kPanTween = -2;

    class CSoundObject {
    public:
        CSoundObject(CSoundManager& manager, std::unique_ptr<ISoundPlayer> player)
            : m_manager(manager), m_player(std::move(player)) {}
        ~CSoundObject();

        CSoundManager& m_manager;
        std::unique_ptr<ISoundPlayer> m_player;
        std::map<int32_t, int32_t> m_factors;
        std::map<int32_t, uint32_t> m_tweens; // key -> handle in the engine's registry
    };

    CSoundManager(std::shared_ptr<CSoundPlayerFactory> players, std::shared_ptr<CSoundLoaders> loaders,
                  std::shared_ptr<CTweenRegistry> tweens);
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Channel id, or 0 when the file does not load.
    int32_t create(const std::string& file, bool is_static);
    bool play(int32_t id, int32_t fade_in_ms, bool loop);
    void stop(int32_t id, int32_t fade_out_ms);
    void set_factor(int32_t id, int32_t key, int32_t value, int32_t time);
    void set_pan(int32_t id, int32_t pan, int32_t time);
    int is_playing(int32_t id) const;
    int32_t get_factor(int32_t id, int32_t key) const;
    int32_t get_pan(int32_t id) const;
    // The volume the player was given (0 ... 1000); 0 for a missing channel.
    int volume(int32_t id) const;
    void set_master(int32_t volume);
    int32_t master() const { return m_master; }
    void set_finish_callback(int32_t id, SoundFinishCallback callback);
    void clear_finish_callback(int32_t id);
    void update();
    // Stops the running tween of `key` (a change with time 0 from a tag replaces it).
    void stop_tween(int32_t id, int32_t key);
    // Removes every channel at once.
    void clear();
    bool has_channel(int32_t id) const { return m_channels.count(id) != 0; }
    size_t channel_count() const { return m_channels.size(); }
    // Some channel is playing (its player is not stopped).
    bool any_playing() const;

private:
    CSoundObject* find(int32_t id) const;
    void apply_volume(CSoundObject& object);
    void start_tween(int32_t id, CSoundObject& object, int32_t key, double from, double to, int32_t time,
                     std::function<void(int32_t)> setter, std::function<void()> on_end);
    void remove_finished();

    std::shared_ptr<CSoundPlayerFactory> m_players;
    std::shared_ptr<CSoundLoaders> m_loaders;
    std::weak_ptr<CTweenRegistry> m_tweens;
    std::map<int32_t, std::unique_ptr<CSoundObject>> m_channels;
    int32_t m_next_id = 1;
    int32_t m_master = 1000;
};

} // namespace corvane
