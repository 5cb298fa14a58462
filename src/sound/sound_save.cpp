// The sound's part of a saved game: the tag of the looping music and of each looping
// effect, played again when the game is loaded.
#include "engine/corvane.h"
#include "sound/sound_system.h"

namespace corvane {

namespace {
constexpr int kMusicLoops = 28, kMusicRecord = 29, kEffectRecords = 53;
}

void CSound::CRecord::serialize(CArchive& ar) const {
    const bool loops = m_owner.m_bgm_record.has_value();
    ar.write(kEffectRecords, m_owner.m_se_records);
    ar.write(kMusicLoops, loops);
    if (loops) ar.write(kMusicRecord, *m_owner.m_bgm_record);
}

void CSound::CRecord::deserialize(CArchive& ar) {
    (void)ar.read(kEffectRecords, m_owner.m_se_records);
    bool loops = false;
    if (ar.read(kMusicLoops, loops)) return;
    CScriptBlock music;
    if (loops && !ar.read(kMusicRecord, music)) m_owner.m_bgm_record = std::move(music);
    else m_owner.m_bgm_record.reset();
}

void CSound::restore(CCorvane& engine, RestoreStep step) {
    if (step == kRestoreClear) {
        reset();
        return;
    }
    if (step != kRestoreSound) return;
    // Only the tags that start sounds are played from a save, whatever names it holds.
    // A fade-in is replayed as it was written; a voice plays again as the effect it is
    // (its own tag does nothing when replayed).
    if (m_bgm_record && (m_bgm_record->name == "splay" || m_bgm_record->name == "sfadein" ||
                         m_bgm_record->name == "sxfade")) {
        CScriptBlock tag = *m_bgm_record;
        engine.execute_block(tag, true);
    }
    const std::map<std::string, CScriptBlock> effects = m_se_records;
    for (const auto& [id, record] : effects) {
        if (record.name != "seplay" && record.name != "sefadein" && record.name != "voice") continue;
        CScriptBlock tag = record;
        if (tag.name == "voice") tag.name = "seplay";
        engine.execute_block(tag, true);
    }
}

} // namespace corvane
