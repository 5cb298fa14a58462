#pragma once
// The display subsystem: the layer tree with its pictures. It owns the renderer that the
// stage chose, the image decoders with their file factory, the surface cache, the root of
// the layer tree, the pointer context its layers share, the tags that rebuild each layer
// (for saves) and what the tween tags keep between blocks. Its tags are the layer,
// pointer-event and tween tags.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_object.h"
#include "engine/subsystem.h"
#include "save/archive.h"

namespace corvane {

class CCorvane;
class CCorvaneLayer;
class CFileFactory;
class CImageLoaders;
class CLayerRecords;
class CPointerContext;
class CSurfaceManager;
class IGraphicsRenderer;
class ILayer;
class INodeTween;
struct CTweenTagState;

// A named display object beside the layer tree (a message layer): the layer and tween
// tags reach it as "~" + name, and, unless it is drawn inside the tree, the stage draws
// it above the tree and the transition picture.
struct CPlane {
    DisplayObjectPtr object;
    bool in_tree = false;   // drawn as a node of the tree instead of by the stage
    bool hidden = false;    // taken off the screen by a reading mode: not drawn nor walked
    std::vector<std::shared_ptr<INodeTween>> tweens;  // what the tween tags attached

    bool drawn_by_stage() const { return !in_tree && !hidden && object; }
    void finish_tweens();
};

class CDisplay : public ISubsystem {
public:
    // `surface_cache_size`: the surface cache's limit (SURFACE_CACHE_SIZE; 0 caches
    // nothing).
    CDisplay(std::shared_ptr<IGraphicsRenderer> renderer, int surface_cache_size);
    ~CDisplay() override;

    const std::shared_ptr<IGraphicsRenderer>& renderer() const { return m_renderer; }
    const std::shared_ptr<CFileFactory>& file_factory() const { return m_factory; }
    const std::shared_ptr<CImageLoaders>& loaders() const { return m_loaders; }
    const std::shared_ptr<CSurfaceManager>& surfaces() const { return m_surfaces; }
    const std::shared_ptr<CCorvaneLayer>& root() const { return m_root; }
    const std::shared_ptr<CPointerContext>& pointer() const { return m_pointer; }
    // The tags that rebuild each layer, for saves.
    CLayerRecords& records() { return *m_records; }
    // A new image layer that delivers pointer events through this display.
    std::shared_ptr<ILayer> make_layer() const;

    // What the tween tags keep for the current tree (made anew with each tree).
    CTweenTagState& tween_tags(CCorvane& engine);
    const std::shared_ptr<CTweenTagState>& tween_tag_state() const { return m_tween_tags; }

    // The planes by name, in byte order of the names (their drawing order). Their owner
    // adds and removes them; a new tree (reset) leaves them alone.
    std::map<std::string, CPlane, std::less<>>& planes() { return m_planes; }
    CPlane* find_plane(std::string_view name);
    // The object of a "~name" id, or null (not such an id, or no such plane).
    CPlane* find_plane_by_id(std::string_view id);
    // Pointer-event walk and drawing of the planes the stage shows; their signature.
    void prepare_planes(const CMatrix2D& matrix);
    void draw_planes(const CMatrix2D& matrix);
    uint64_t planes_signature() const;

    // ISubsystem
    const char* name() const override { return "display"; }
    void register_tags(CCorvane& engine) override;
    // A new empty root; the old tree releases its images, its records and tween state go.
    void reset() override;
    // Field 26: the layer records by layer id.
    ISerializable* game_state() override;
    // Clear: a new empty tree. Layers: the records replayed, `lyc` and `anime` first.
    void restore(CCorvane& engine, RestoreStep step) override;
    std::string debug_line() const override;
    // Still unless a movie plays in the shown tree (it advances by the clock).
    bool is_still() const override;

private:
    std::unique_ptr<ISerializable> m_record;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<CFileFactory> m_factory;
    std::shared_ptr<CImageLoaders> m_loaders;
    std::shared_ptr<CSurfaceManager> m_surfaces;
    std::shared_ptr<CPointerContext> m_pointer;
    std::shared_ptr<CCorvaneLayer> m_root;
    std::unique_ptr<CLayerRecords> m_records;
    std::shared_ptr<CTweenTagState> m_tween_tags;
    std::map<std::string, CPlane, std::less<>> m_planes;
};

// The engine's display; every engine that runs layer tags has one.
CDisplay& display_of(CCorvane& engine);

// Tag registration of the display's tag modules.
void register_layer_tags(CCorvane& engine);
void register_tween_tags(CCorvane& engine);
void register_layer_event_tags(CCorvane& engine);

} // namespace corvane
