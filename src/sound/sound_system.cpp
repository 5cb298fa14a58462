/*
 * Builds the sound subsystem and runs it each frame. The constructor falls back to a silent output
 * when none is given, and makes the music and effect managers share one player factory (so one
 * mixer), one set of loaders and the engine's tween registry. Each `frame_step` syncs the master
 * and group volumes from variables, updates both managers, runs the queued finish handlers and
 * mixes the frame into the output. The remaining methods answer the engine's questions about sound
 * waits, automode and its debug line.
 */
#include "sound/sound_system.h"

#include <cstdio>

#include "engine/corvane.h"
#include "fs/file_factory.h"
#include "platform/audio_output.h"
#include "tween/tween_registry.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

CSound::CSound(CCorvane& engine, IAudioOutput* output, std::shared_ptr<const CFileFactory> files)
    : m_engine(engine), m_output(output), m_mixer(std::make_shared<CMixer>()) {
    if (!m_output) {
        // Owned here and kept alive as long as the subsystem, so `m_output` is never null.
        m_own_output = make_silent_audio_output(0);
        m_output = m_own_output.get();
    }
    auto players = std::make_shared<CSoundPlayerFactory>(m_mixer);
    auto loaders = CSoundLoaders::make_standard(std::move(files));
    m_bgm = std::make_unique<CSoundManager>(players, loaders, engine.tween_registry());
    m_se = std::make_unique<CSoundManager>(players, loaders, engine.tween_registry());
}

CSound::~CSound() = default;

void CSound::reset() {
    // Clearing both managers destroys every channel, which stops their tweens and closes their
    // players.
    m_bgm->clear();
    m_se->clear();
    m_current_bgm = 0;
    m_previous_bgm = 0;
    m_se_names.clear();
    m_voice_channels.clear();
    m_bgm_record.reset();
    m_se_records.clear();
    m_finished.clear();
}

int32_t CSound::se_channel(const std::string& id) const {
    auto it = m_se_names.find(id);
    // 0 never names a channel, so it serves as "no effect of that id".
    return it == m_se_names.end() ? 0 : it->second;
}

int32_t CSound::wait_channel(std::string_view kind, const std::string& name) const {
    // Only effect waits map to a channel; any other kind gives 0, which `holds_wait` treats as
    // nothing to wait for.
    return kind == "se" ? se_channel(name) : 0;
}

bool CSound::holds_wait(const CCorvane& engine) const {
    const auto& c = engine.caret();
    // Holds while the caret waits for sound and its channel is not stopped; a channel that is gone
    // reads as stopped.
    return c.wait_sound && c.sound_channel != 0 && m_se->is_playing(c.sound_channel) != 0;
}

bool CSound::holds_automode(const CCorvane& engine, bool sound_list) const {
    for (int32_t channel : m_voice_channels)
        if (m_se->is_playing(channel) != 0) return true;
    if (sound_list)
        for (const std::string& id : engine.reading().automode_sounds)
            if (int32_t channel = se_channel(id); channel != 0 && m_se->is_playing(channel) != 0) return true;
    return false;
}

void CSound::sync_volumes() {
    CCorvaneVariables& vars = m_engine.variables();
    const int32_t bgm_volume = vars.get_int(sysvar::kBgmVol), se_volume = vars.get_int(sysvar::kSeVol);
    // Only on a change, because `set_master` recomputes the volume of every channel.
    if (bgm_volume != m_bgm->master()) m_bgm->set_master(bgm_volume);
    if (se_volume != m_se->master()) m_se->set_master(se_volume);
    for (auto it = m_se_names.begin(); it != m_se_names.end();) {
        // Names of stopped or vanished effects are dropped here, each frame.
        if (m_se->is_playing(it->second) == 0) {
            it = m_se_names.erase(it);
            continue;
        }
        if (const CVariant* gain = vars.find("s.segain." + it->first)) {
            const int32_t v = gain->to_int();
            // Set only when it differs, and instantly, so a variable change takes effect on the
            // next frame.
            if (v != m_se->get_factor(it->second, CSoundManager::kGroupGain))
                m_se->set_factor(it->second, CSoundManager::kGroupGain, v, 0);
        }
        ++it;
    }
}

void CSound::mix_frame() {
    const size_t frames = m_output->frames_due(m_engine.frame_time());
    if (frames == 0) return;
    // Two int16 samples per frame, as stereo.
    m_mix.resize(frames * 2);
    m_mixer->mix(m_mix.data(), frames);
    m_output->write(m_mix.data(), frames);
}

void CSound::frame_step() {
    sync_volumes();
    m_bgm->update();
    m_se->update();
    // Handlers run after the managers' walk, which they could otherwise change under it.
    std::vector<CScriptBlock> finished;
    finished.swap(m_finished);
    for (auto& handler : finished) m_engine.dispatch_handler(handler);
    mix_frame();
}

std::string CSound::debug_line() const {
    char line[160];
    // `snprintf` cuts the line at 159 characters.
    std::snprintf(line, sizeof line, "sound: music %d (previous %d), %zu music and %zu effect channels, %zu effect ids",
                  m_current_bgm, m_previous_bgm, m_bgm->channel_count(), m_se->channel_count(), m_se_names.size());
    return line;
}

CSound& add_sound_subsystem(CCorvane& engine, IAudioOutput* output) {
    auto sound = std::make_unique<CSound>(engine, output, std::make_shared<CCorvanePackFileFactory>());
    CSound& ref = *sound;
    engine.add_subsystem(std::move(sound));
    return ref;
}

} // namespace corvane
