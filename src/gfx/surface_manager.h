#pragma once
// Decoded image files shared by name. Every successful get is matched by one release;
// a surface whose last holder releases it is kept in the cache (up to a byte limit) for
// reuse without decoding, oldest released first out. Holders may keep their reference
// after release: the manager only stops accounting for it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "gfx/image_loader.h"
#include "gfx/renderer.h"

namespace corvane {

class CSurfaceManager;

// A surface taken from the manager, given back when the lease ends (on every way out),
// unless it was handed over to a holder that gives it back itself. An empty lease holds
// nothing.
class CSurfaceLease {
public:
    CSurfaceLease() = default;
    // Takes over giving back a surface got from the manager; a null surface makes an
    // empty lease.
    CSurfaceLease(CSurfaceManager& manager, std::shared_ptr<ISurface> surface);
    CSurfaceLease(CSurfaceLease&& other) noexcept;
    CSurfaceLease& operator=(CSurfaceLease&& other) noexcept;
    CSurfaceLease(const CSurfaceLease&) = delete;
    CSurfaceLease& operator=(const CSurfaceLease&) = delete;
    ~CSurfaceLease() { give_back(); }

    const std::shared_ptr<ISurface>& get() const { return m_surface; }
    explicit operator bool() const { return m_surface != nullptr; }
    // Gives the surface back now; the lease is then empty.
    void give_back();
    // The surface, whose giving back is now the caller's; the lease is then empty.
    std::shared_ptr<ISurface> hand_over();

private:
    CSurfaceManager* m_manager = nullptr;
    std::shared_ptr<ISurface> m_surface;
};

class CSurfaceManager {
public:
    using SurfaceMap = std::map<std::string, std::shared_ptr<ISurface>>;

    // The limit is in bytes; 0 caches nothing.
    CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CImageLoaders> loaders,
                    int64_t limit);
    virtual ~CSurfaceManager() = default;

    // The surface of an image file: shared while active, revived from the cache, or
    // decoded. Empty on failure (nothing is recorded).
    [[nodiscard]] virtual std::shared_ptr<ISurface> get(const std::string& name);
    virtual void release(const std::shared_ptr<ISurface>& surface);
    // get, held by a lease: empty on failure.
    [[nodiscard]] CSurfaceLease lease(const std::string& name) { return CSurfaceLease(*this, get(name)); }
    // Forgets a cached (not an active) name.
    virtual void drop(const std::string& name);
    virtual void empty_cache();
    virtual int get_ref_count(const std::shared_ptr<ISurface>& surface) const;
    virtual const SurfaceMap& get_active() const { return m_active; }
    virtual const SurfaceMap& get_cached() const { return m_cached; }
    // Drops the oldest cached names while the total is above the limit.
    virtual void trim();

    // The two memory report lines, written at log level 3 when the log is on:
    // "Active(%fMB): name, name, " and "Cache (%fMB): ...".
    void report_memory() const;
    int64_t total_bytes() const { return m_total; }
    int64_t limit() const { return m_limit; }

private:
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<CImageLoaders> m_loaders;
    int64_t m_limit;
    int64_t m_total = 0;
    SurfaceMap m_active;
    std::unordered_map<const ISurface*, std::string> m_names;
    std::unordered_map<const ISurface*, int> m_counts;
    SurfaceMap m_cached;
    std::deque<std::string> m_released;  // cached names, oldest first
    // The size each held surface was counted with, so that the total stays exact even if
    // a holder re-creates the surface at another size.
    std::unordered_map<const ISurface*, int64_t> m_sizes;
};

} // namespace corvane
