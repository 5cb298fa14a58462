// The sound tags, the sound-finish event and `var system=get_sound_info`.
#include <algorithm>
#include <vector>

#include "base/debug_log.h"
#include "engine/corvane.h"
#include "engine/var_tag.h"
#include "sound/sound_system.h"
#include "text/messages.h"
#include "vars/corvane_variables.h"

namespace corvane {

namespace {

// A change with time 0 set by a tag also ends the running tween of that key, so that an
// older fade or pan cannot overwrite it on its next step.
void change_factor(CSoundManager& m, int32_t channel, int32_t key, int32_t value, int32_t time) {
    // Stops any tween of the key first; when none runs this does nothing.
    if (time <= 0) m.stop_tween(channel, key);
    m.set_factor(channel, key, value, time);
}

void change_pan(CSoundManager& m, int32_t channel, int32_t pan, int32_t time) {
    if (time <= 0) m.stop_tween(channel, CSoundManager::kPanTween);
    m.set_pan(channel, pan, time);
}

// The channel's starting factors and pan from the tag.
void apply_gain_and_pan(CSoundManager& m, int32_t channel, const CScriptBlock& b) {
    // Applied instantly so that they hold before the channel starts to play.
    if (b.has("gain")) m.set_factor(channel, CSoundManager::kGain, b.get_int("gain"), 0);
    if (b.has("pan")) m.set_pan(channel, b.get_int("pan"), 0);
}

} // namespace

void CSound::report_load_failure(const CScriptBlock& b) const {
    // Logs at level 1 with the caret's file, the tag's line, its name and its `file` attribute.
    debug_log(1, "%s(%d): [%s file=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。", m_engine.caret().file, b.line,
              b.name, b.get("file"));
}

void CSound::start_bgm(CScriptBlock& b, bool replay, bool crossfade) {
    const int32_t time = b.get_int("time", 0);
    // Crossfade example: A plays, then `sxfade` B with time 1000. An older fading channel is
    // dropped at once, A becomes the previous channel and fades out over 1000 ms, and B fades in
    // over the same time through `play`.
    if (crossfade) {
        m_bgm->stop(m_previous_bgm, 0);
        m_previous_bgm = m_current_bgm;
        m_current_bgm = m_bgm->create(b.get("file"), false);
        m_bgm->stop(m_previous_bgm, time);
    } else {
        // A plain start drops the current and the fading channel at once.
        m_bgm->stop(m_current_bgm, 0);
        m_bgm->stop(m_previous_bgm, 0);
        m_current_bgm = m_bgm->create(b.get("file"), false);
        m_previous_bgm = 0;
    }
    // A failed load leaves no current music; after a crossfade the previous one keeps fading out.
    if (m_current_bgm == 0) {
        report_load_failure(b);
        return;
    }
    apply_gain_and_pan(*m_bgm, m_current_bgm, b);
    // Music loops unless `loop` is given as "0".
    const bool loop = b.get("loop") != "0" || !b.has("loop");
    // `time` serves both as the fade-out of the old music and as the fade-in of the new one.
    m_bgm->play(m_current_bgm, time, loop);
    // A replay leaves the record as it is.
    if (replay) return;
    // Only looping music is kept for a save; a once-played one clears the record.
    if (loop) m_bgm_record = b;
    else m_bgm_record.reset();
}

void CSound::tag_splay(CScriptBlock& b, bool replay) { start_bgm(b, replay, false); }
void CSound::tag_sxfade(CScriptBlock& b, bool replay) { start_bgm(b, replay, true); }

void CSound::tag_sstop(CScriptBlock& b, bool replay) {
    // With a time this is a fade-out; the record is cleared either way, so a load does not restart
    // it.
    m_bgm->stop(m_current_bgm, b.get_int("time", 0));
    if (!replay) m_bgm_record.reset();
}

void CSound::tag_sfade(CScriptBlock& b, bool replay) {
    // Without `gain` the factor goes to 0.
    const int32_t gain = b.get_int("gain", 0);
    change_factor(*m_bgm, m_current_bgm, CSoundManager::kGain, gain, b.get_int("time", 0));
    // The record takes the new gain so that a load replays the music at it.
    if (!replay && m_bgm_record) m_bgm_record->set("gain", std::to_string(gain));
}

void CSound::tag_span(CScriptBlock& b, bool replay) {
    const int32_t pan = b.get_int("pan", 0);
    change_pan(*m_bgm, m_current_bgm, pan, b.get_int("time", 0));
    if (!replay && m_bgm_record) m_bgm_record->set("pan", std::to_string(pan));
}

void CSound::tag_seplay(CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    // Any effect under the same id is replaced at once, even when the new one is then skipped.
    if (int32_t old = se_channel(id)) m_se->stop(old, 0);
    if (b.get_int("skippable", 0) != 0 && m_engine.is_skipping()) return;
    // Unlike music, an effect plays once unless `loop` is given and is not "0".
    const bool loop = b.has("loop") && b.get("loop") != "0";
    // Once-played effects load whole into a static buffer; looping ones stream.
    const int32_t channel = m_se->create(b.get("file"), !loop);
    if (channel == 0) {
        report_load_failure(b);
        return;
    }
    m_se_names[id] = channel;
    apply_gain_and_pan(*m_se, channel, b);
    // A group gain variable for this id, when one exists, is applied before playing.
    if (const CVariant* group = m_engine.variables().find("s.segain." + id))
        m_se->set_factor(channel, CSoundManager::kGroupGain, group->to_int(), 0);
    m_se->play(channel, b.get_int("time", 0), loop);
    if (replay) return;
    // A looping effect is started again by a load; a record emptied stands for none.
    m_se_records[id] = loop ? b : CScriptBlock();
}

void CSound::tag_sestop(CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    // An unknown id does nothing, and its record stays.
    if (int32_t channel = se_channel(id)) {
        m_se->stop(channel, b.get_int("time", 0));
        if (!replay) m_se_records.erase(id);
    }
}

void CSound::tag_sefade(CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    const int32_t channel = se_channel(id);
    if (channel == 0) return;
    const int32_t gain = b.get_int("gain", 0);
    change_factor(*m_se, channel, CSoundManager::kGain, gain, b.get_int("time", 0));
    auto it = m_se_records.find(id);
    // Empty records stand for non-looping effects and are left as they are.
    if (!replay && it != m_se_records.end() && !it->second.name.empty()) it->second.set("gain", std::to_string(gain));
}

void CSound::tag_sepan(CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    const int32_t channel = se_channel(id);
    if (channel == 0) return;
    const int32_t pan = b.get_int("pan", 0);
    change_pan(*m_se, channel, pan, b.get_int("time", 0));
    auto it = m_se_records.find(id);
    if (!replay && it != m_se_records.end() && !it->second.name.empty()) it->second.set("pan", std::to_string(pan));
}

void CSound::tag_setonsoundfinish(CScriptBlock& b) {
    CScriptBlock handler = make_event_handler(m_engine, "soundfinish", b);
    // The callback only queues the handler; `frame_step` runs it after the managers' update.
    auto callback = [this, handler] { m_finished.push_back(handler); };
    if (b.has("id")) {
        if (int32_t channel = se_channel(b.get("id"))) m_se->set_finish_callback(channel, callback);
    } else {
        // Without `id` the callback attaches to the current music channel; music started later
        // gets none.
        m_bgm->set_finish_callback(m_current_bgm, callback);
    }
}

void CSound::tag_delonsoundfinish(CScriptBlock& b) {
    if (b.has("id")) {
        if (int32_t channel = se_channel(b.get("id"))) m_se->clear_finish_callback(channel);
    } else {
        m_bgm->clear_finish_callback(m_current_bgm);
    }
}

namespace {

void write_channel_info(CCorvaneVariables& vars, const std::string& prefix, CSoundManager& m, int32_t channel) {
    // Any playing state, once or looping, reads as 1.
    vars.set_int(prefix + "playing", m.is_playing(channel) != 0 ? 1 : 0);
    // -1 when the channel is gone, 1000 when its gain was never set.
    vars.set_int(prefix + "gain", m.get_factor(channel, CSoundManager::kGain));
    vars.set_int(prefix + "pan", m.get_pan(channel));
}

} // namespace

void CSound::register_tags(CCorvane& engine) {
    using Member = void (CSound::*)(CScriptBlock&, bool);
    // Binds a tag name to a member function, passing the block and the replay flag through.
    auto add = [this, &engine](const char* name, Member member) {
        engine.register_tag(name, [this, member](CCorvane&, CScriptBlock& b, bool replay) { (this->*member)(b, replay); });
    };
    add("splay", &CSound::tag_splay);
    // A fade-in is a start with `time`, the same path as `splay`.
    add("sfadein", &CSound::tag_splay);
    // A fade-out is a stop with `time`, the same path as `sstop`.
    add("sfadeout", &CSound::tag_sstop);
    add("sstop", &CSound::tag_sstop);
    add("sxfade", &CSound::tag_sxfade);
    add("sfade", &CSound::tag_sfade);
    add("span", &CSound::tag_span);
    add("seplay", &CSound::tag_seplay);
    add("sefadein", &CSound::tag_seplay);
    add("sefadeout", &CSound::tag_sestop);
    add("sestop", &CSound::tag_sestop);
    add("sefade", &CSound::tag_sefade);
    add("sepan", &CSound::tag_sepan);
    // A voice plays as an effect and marks the page of the current message layer, so
    // that the backlog makes the voiced text a link; a replayed one (a page rebuilt)
    // does nothing.
    engine.register_tag("voice", [this](CCorvane& e, CScriptBlock& b, bool replay) {
        if (replay) return;
        // Always played as a new effect, so its record is kept for a save.
        tag_seplay(b, false);
        // Automode waits for the voices it knows; finished ones are dropped here.
        std::erase_if(m_voice_channels, [this](int32_t c) { return m_se->is_playing(c) == 0; });
        // The channel of the id, when one is known, is added to the voices automode waits for.
        if (int32_t channel = se_channel(b.get("id"))) m_voice_channels.push_back(channel);
        if (CMessages* messages = find_messages(e)) messages->record(b);
    });
    // The end of the voiced text only marks the page.
    engine.register_tag("/voice", [](CCorvane& e, CScriptBlock& b, bool replay) {
        if (CMessages* messages = replay ? nullptr : find_messages(e)) messages->record(b);
    });
    engine.register_tag("setonsoundfinish", [this](CCorvane&, CScriptBlock& b, bool) { tag_setonsoundfinish(b); });
    engine.register_tag("delonsoundfinish", [this](CCorvane&, CScriptBlock& b, bool) { tag_delonsoundfinish(b); });

    // With `id` it describes one effect; without, it describes the music and then lists every
    // named effect under `size`, `0.`, `1.` and so on.
    engine.var_functions().add("get_sound_info", [this](CCorvane& e, const CScriptBlock& b, const std::string& name) {
        CCorvaneVariables& vars = e.variables();
        const std::string prefix = name + ".";
        if (const std::string* id = b.find("id")) {
            const int32_t channel = se_channel(*id);
            // The name table may still point at a channel that was already erased.
            if (channel != 0 && m_se->has_channel(channel)) write_channel_info(vars, prefix, *m_se, channel);
            else vars.set_int(prefix + "playing", 0);
            return;
        }
        write_channel_info(vars, prefix, *m_bgm, m_current_bgm);
        std::vector<std::pair<int32_t, std::string>> effects;
        for (const auto& [id, channel] : m_se_names) effects.emplace_back(channel, id);
        // Sorted by channel number, which grows with each `create`, so effects are listed in the
        // order they were started.
        std::sort(effects.begin(), effects.end());
        vars.set_int(prefix + "size", static_cast<int32_t>(effects.size()));
        for (size_t i = 0; i < effects.size(); ++i) {
            const std::string key = prefix + std::to_string(i) + ".";
            vars.set_string(key + "id", effects[i].second);
            write_channel_info(vars, key, *m_se, effects[i].first);
        }
    });
}

} // namespace corvane
