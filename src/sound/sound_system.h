#pragma once
// The sound subsystem: the music and effect managers, the current and the fading music
// channel, the effect name table, the records the tags leave for saves, and the mixing
// of each frame's sound into the audio output.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/subsystem.h"
#include "save/archive.h"
#include "script/script_block.h"
#include "sound/mixer.h"
#include "sound/sound_manager.h"

namespace corvane {

class CCorvane;
class CFileFactory;
class IAudioOutput;

class CSound final : public ISubsystem {
public:
    // `output` may be null: the engine then runs silent on its own frame clock. It must
    // outlive the subsystem.
    CSound(CCorvane& engine, IAudioOutput* output, std::shared_ptr<const CFileFactory> files);
    ~CSound() override;

    const char* name() const override { return "sound"; }
    void register_tags(CCorvane& engine) override;
    void reset() override;
    void frame_step() override;
    // Fields 28 (music loops), 29 (its tag), 53 (looping effects by id).
    ISerializable* game_state() override { return &m_record; }
    // Clear: every sound stops. Sound: the looping music and effects start again.
    void restore(CCorvane& engine, RestoreStep step) override;
    std::string debug_line() const override;
    // Still while nothing plays: silence needs no mixing ahead.
    bool is_still() const override { return m_finished.empty() && !m_bgm->any_playing() && !m_se->any_playing(); }
    int32_t wait_channel(std::string_view kind, const std::string& name) const override;
    bool holds_wait(const CCorvane& engine) const override;
    bool holds_automode(const CCorvane& engine, bool sound_list) const override;

    CSoundManager& bgm() { return *m_bgm; }
    CSoundManager& se() { return *m_se; }
    int32_t current_bgm() const { return m_current_bgm; }
    int32_t previous_bgm() const { return m_previous_bgm; }
    const std::map<std::string, int32_t>& se_names() const { return m_se_names; }
    // The channel of an effect id, or 0.
    int32_t se_channel(const std::string& id) const;

    // What a save keeps: the element that started a looping music (empty when none)
    // and, per effect id, the element that started a looping effect.
    const std::optional<CScriptBlock>& bgm_record() const { return m_bgm_record; }
    const std::map<std::string, CScriptBlock>& se_records() const { return m_se_records; }

    // The tags (sound_tags.cpp).
    void tag_splay(CScriptBlock& b, bool replay);
    void tag_sstop(CScriptBlock& b, bool replay);
    void tag_sxfade(CScriptBlock& b, bool replay);
    void tag_sfade(CScriptBlock& b, bool replay);
    void tag_span(CScriptBlock& b, bool replay);
    void tag_seplay(CScriptBlock& b, bool replay);
    void tag_sestop(CScriptBlock& b, bool replay);
    void tag_sefade(CScriptBlock& b, bool replay);
    void tag_sepan(CScriptBlock& b, bool replay);
    void tag_setonsoundfinish(CScriptBlock& b);
    void tag_delonsoundfinish(CScriptBlock& b);

private:
    void start_bgm(CScriptBlock& b, bool replay, bool crossfade);
    void report_load_failure(const CScriptBlock& b) const;
    void sync_volumes();
    void mix_frame();

    CCorvane& m_engine;
    IAudioOutput* m_output;
    std::unique_ptr<IAudioOutput> m_own_output; // the silent one, when none was given
    std::shared_ptr<CMixer> m_mixer;
    std::unique_ptr<CSoundManager> m_bgm;
    std::unique_ptr<CSoundManager> m_se;
    int32_t m_current_bgm = 0;
    int32_t m_previous_bgm = 0;
    std::map<std::string, int32_t> m_se_names;
    std::vector<int32_t> m_voice_channels;  // started by `voice`, while they play
    std::optional<CScriptBlock> m_bgm_record;
    std::map<std::string, CScriptBlock> m_se_records;
    // Handlers of sounds that ended during the managers' update, run after it.
    std::vector<CScriptBlock> m_finished;
    std::vector<int16_t> m_mix;

    class CRecord : public ISerializable {
    public:
        explicit CRecord(CSound& owner) : m_owner(owner) {}
        void serialize(CArchive& ar) const override;
        void deserialize(CArchive& ar) override;

    private:
        CSound& m_owner;
    };
    CRecord m_record{*this};
};

// Adds the sound subsystem to an engine; `output` as for CSound.
CSound& add_sound_subsystem(CCorvane& engine, IAudioOutput* output);

} // namespace corvane
