#pragma once
// The node type of the script-visible layer tree: a layer set that also knows the surface
// manager (to release its images when it goes), an optional motion player, the tweens
// attached to it, and how to apply the property parameters of the layer tags.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/layer_set.h"
#include "script/script_block.h"
#include "tween/tween_registry.h"

namespace corvane {

class CMja;
class CSurfaceManager;

// A running tween as a node sees it (the tween registry implements it).

class CCorvaneLayer;
using CorvaneNodePtr = std::shared_ptr<CCorvaneLayer>;

class CCorvaneLayer : public CLayerSet {
public:
    // A group.
    CCorvaneLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces);
    // One display object (kind 1), or an image layer (kind 2).
    CCorvaneLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces,
                  DisplayObjectPtr object);
    // Releases the surfaces its objects hold and stops its tweens.
    ~CCorvaneLayer() override;

    void draw(const CMatrix2D& parent, float opacity) override;
    // Reaches both pages of an image node and every child of a group.
    void set_event_enabled(int kind, bool enabled) override;
    DisplayObjectPtr get_back_display() override;

    // Adds prefix + path -> node for the node at path and every descendant of a group
    // (prefix + path + "." + name); an empty path stands for all children.
    virtual void collect_paths(std::string_view path, std::map<std::string, NodePtr>& out,
                               const std::string& prefix);
    virtual void collect_all_paths(std::string_view path, std::map<std::string, NodePtr>& out) {
        collect_paths(path, out, std::string());
    }
    // Applies the property parameters present in params (left, top, alpha, anchorx,
    // anchory, rotate, xscale, yscale, reversex, reversey, visible, clip, layermode).
    virtual void apply_properties(const CScriptBlock::Params& params);
    virtual void add_tween(std::shared_ptr<INodeTween> tween);
    virtual void stop_tweens();
    virtual void finish_tweens();
    // The back page's object is visible and a tween of this node (or, in a group, of a
    // child of the back page) is still running.
    virtual bool is_animating();
    virtual bool is_movie_playing() const;
    // true: switches dragging off where it was on, remembering it per page; false:
    // switches it on again where remembered. A group applies it to its back children.
    virtual void suspend_dragging(bool suspend);

    void set_player(std::shared_ptr<CMja> player) { m_player = std::move(player); }
    const std::shared_ptr<CMja>& get_player() const { return m_player; }
    void set_no_back_page(bool v) { m_no_back_page = v; }
    bool get_no_back_page() const { return m_no_back_page; }
    const std::shared_ptr<CSurfaceManager>& get_surface_manager() const { return m_surfaces; }

protected:
    NodePtr make_group() const override;

private:
    std::shared_ptr<CSurfaceManager> m_surfaces;
    std::shared_ptr<CMja> m_player;
    bool m_no_back_page = false;
    std::vector<std::shared_ptr<INodeTween>> m_tweens;
    bool m_drag_suspended[2] = {false, false};
};

// The properties of a parameter list applied to any display object (message layers use
// this without a node). Returns nothing: absent or malformed parameters are skipped.
void apply_display_properties(IDisplayObject& object, const CScriptBlock::Params& params);

// A percentage as 16.16 fixed point: 100 -> 0x10000, with the remainder's sign kept.
int32_t percent_to_fixed(int percent);

} // namespace corvane
