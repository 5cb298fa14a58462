// The display's part of a saved game: the tags that rebuild each layer, and their replay
// when the game is loaded.
#include <string_view>

#include "display/display.h"
#include "display/layer_records.h"
#include "engine/corvane.h"
#include "save/archive.h"

namespace corvane {

namespace {

constexpr int kLayerRecords = 26;

// The tags the layer tags record. A save names the tags it replays, so nothing else may
// run from it: a forged file must not reach a tag that opens files or calls code.
bool is_layer_record(std::string_view name) {
    for (std::string_view n : {"lyc", "anime", "lyprop", "lytween", "lyevent", "lyedit"})
        if (name == n) return true;
    return false;
}

class CDisplayRecord : public ISerializable {
public:
    explicit CDisplayRecord(CDisplay& display) : m_display(display) {}
    void serialize(CArchive& ar) const override { ar.write(kLayerRecords, m_display.records().lists()); }
    void deserialize(CArchive& ar) override {
        std::map<std::string, CLayerRecords::List> lists;
        if (!ar.read(kLayerRecords, lists)) m_display.records().set_lists(std::move(lists));
    }

private:
    CDisplay& m_display;
};

} // namespace

ISerializable* CDisplay::game_state() {
    if (!m_record) m_record = std::make_unique<CDisplayRecord>(*this);
    return m_record.get();
}

void CDisplay::restore(CCorvane& engine, RestoreStep step) {
    if (step == kRestoreClear) {
        reset();
        return;
    }
    if (step != kRestoreLayers) return;
    // Replayed tags record nothing; the lists are set aside while they run all the same,
    // so that nothing a tag does can change what is being replayed.
    std::map<std::string, CLayerRecords::List> lists = m_records->take_lists();
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [id, list] : lists)
            for (const CScriptBlock& record : list) {
                const bool makes = record.name == "lyc" || record.name == "anime";
                if (makes != (pass == 0) || !is_layer_record(record.name)) continue;
                CScriptBlock tag = record;
                engine.execute_block(tag, true);
            }
    m_records->set_lists(std::move(lists));
}

} // namespace corvane
