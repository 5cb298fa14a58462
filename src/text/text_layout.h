#pragma once
// The text layer's layout and effect steps, kept apart from its interface.
#include <string_view>
#include <vector>

#include "text/text_layer.h"

namespace corvane {

class CTextLayer::CLayout {
public:
    using COneBlock = COneLine::COneBlock;
    using COneChar = COneBlock::COneChar;
    using BlockPtr = COneLine::BlockPtr;
    using CharPtr = COneBlock::CharPtr;

    // Nested add_block calls deeper than this place the block without line-breaking
    // rules: every rule step moves a block off a line, so real text never gets near it.
    static constexpr int kMaxDepth = 256;

    // Results of add_block.
    enum : int { kPlaced = 0 };

    explicit CLayout(CTextLayer& layer) : m(layer) {}

    BlockPtr make_block(std::string_view text, std::string_view ruby);
    BlockPtr make_spacer(int width);
    // kPlaced, kTooWide or kOverflow. `pulled`: the block was just taken off the line
    // above and must start this one (it never hangs back).
    int add_block(const BlockPtr& block, bool pulled = false, int depth = 0);
    void new_line();
    void start_line();
    void finalise(COneLine& line);
    void finish();
    int empty_line_height() const;
    void recount_summed_height();
    bool page_empty() const;

    // Effects.
    struct CTarget {
        std::shared_ptr<CDisplayObject> object;
        int order = 0;
    };
    // The numberings of the characters made from `first` on (main and ruby) and of
    // their blocks; shuffled with the layer's generator when `random`.
    void collect_order(const std::vector<LinePtr>& lines, int first, bool random, std::vector<CTarget>& chars,
                       std::vector<CTarget>& blocks);
    void run_effect(const std::vector<LinePtr>& lines, const CTextTweenList& list, int first,
                    std::vector<uint32_t>& handles);

private:
    COneLine& current() { return *m.m_lines.back(); }
    bool kinsoku_member(const std::vector<std::string>& set, std::string_view ch) const;

    CTextLayer& m;
};

} // namespace corvane
