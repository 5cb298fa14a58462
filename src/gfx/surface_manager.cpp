/*
 * Keeps decoded image surfaces by file name and counts the holders of each surface by pointer. A
 * surface whose count reaches zero is parked in a cache queue instead of being forgotten, as long
 * as the byte total stays within the limit. get, release and drop keep m_active, m_names,
 * m_counts, m_cached, m_released and m_sizes in step. m_total is the sum of m_sizes over every
 * surface still tracked, whether active or cached. CSurfaceLease wraps one get so that a single
 * release follows, through its destructor, give_back or the lease it is moved into.
 */
#include "gfx/surface_manager.h"

#include <algorithm>

#include "base/debug_log.h"

namespace corvane {

// A null surface leaves m_manager null, so giving this lease back releases nothing.
CSurfaceLease::CSurfaceLease(CSurfaceManager& manager, std::shared_ptr<ISurface> surface)
    : m_manager(surface ? &manager : nullptr), m_surface(std::move(surface)) {}

CSurfaceLease::CSurfaceLease(CSurfaceLease&& other) noexcept
    : m_manager(other.m_manager), m_surface(std::move(other.m_surface)) {
    // Nulling the source's manager keeps its destructor from releasing the moved surface a second
    // time.
    other.m_manager = nullptr;
}

CSurfaceLease& CSurfaceLease::operator=(CSurfaceLease&& other) noexcept {
    if (this != &other) {
        // The surface this lease already held is released before the other lease's surface is
        // taken over.
        give_back();
        m_manager = other.m_manager;
        m_surface = std::move(other.m_surface);
        other.m_manager = nullptr;
    }
    return *this;
}

void CSurfaceLease::give_back() {
    if (m_manager && m_surface) m_manager->release(m_surface);
    m_manager = nullptr;
    m_surface.reset();
}

// Clearing the manager first means this lease's destructor releases nothing; the caller now owes
// the release.
std::shared_ptr<ISurface> CSurfaceLease::hand_over() {
    m_manager = nullptr;
    return std::move(m_surface);
}

CSurfaceManager::CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer,
                                 std::shared_ptr<CImageLoaders> loaders, int64_t limit)
    : m_renderer(std::move(renderer)), m_loaders(std::move(loaders)), m_limit(limit) {}

std::shared_ptr<ISurface> CSurfaceManager::get(const std::string& name) {
    if (auto it = m_active.find(name); it != m_active.end()) {
        ++m_counts[it->second.get()];
        return it->second;
    }
    // A cached surface is revived with a count of one; its size is still in m_sizes and in the
    // total, so nothing is added.
    if (auto it = m_cached.find(name); it != m_cached.end()) {
        std::shared_ptr<ISurface> surface = std::move(it->second);
        m_cached.erase(it);
        m_released.erase(std::find(m_released.begin(), m_released.end(), name));
        m_active[name] = surface;
        m_names[surface.get()] = name;
        m_counts[surface.get()] = 1;
        return surface;
    }
    // Old cached surfaces are dropped before decoding, even when the load then fails: with a 10 MB
    // limit and a 12 MB total whose oldest cached entry is 3 MB, 9 MB remain.
    trim();
    if (!m_renderer || !m_loaders) return nullptr;
    std::shared_ptr<ISurface> surface = m_renderer->create_surface();
    // load_file reports failure as true; a failed decode leaves no record anywhere.
    if (!surface || m_loaders->load_file(surface, name)) return nullptr;
    const int64_t size = int64_t(surface->get_byte_size());
    m_active[name] = surface;
    m_names[surface.get()] = name;
    m_counts[surface.get()] = 1;
    m_sizes[surface.get()] = size;
    m_total += size;
    return surface;
}

void CSurfaceManager::release(const std::shared_ptr<ISurface>& surface) {
    auto count = m_counts.find(surface.get());
    if (!surface || count == m_counts.end()) return;
    // Only the last release stops tracking the surface; earlier ones just lower its count.
    if (--count->second > 0) return;
    m_counts.erase(count);
    auto name_it = m_names.find(surface.get());
    std::string name = std::move(name_it->second);
    m_names.erase(name_it);
    m_active.erase(name);
    // The total still includes this surface, so with a limit of 0 and any bytes counted nothing is
    // cached; such a surface is forgotten and its counted bytes leave the total.
    if (m_limit < m_total) {
        m_total -= m_sizes[surface.get()];
        m_sizes.erase(surface.get());
        return;
    }
    // New names go to the back of m_released, so trim and empty_cache drop the oldest released
    // first.
    m_cached[name] = surface;
    m_released.push_back(std::move(name));
}

void CSurfaceManager::drop(const std::string& name) {
    auto it = m_cached.find(name);
    if (it == m_cached.end()) return;
    const ISurface* key = it->second.get();
    m_total -= m_sizes[key];
    m_sizes.erase(key);
    m_cached.erase(it);
    m_released.erase(std::find(m_released.begin(), m_released.end(), name));
}

void CSurfaceManager::empty_cache() {
    while (!m_released.empty()) drop(m_released.front());
}

int CSurfaceManager::get_ref_count(const std::shared_ptr<ISurface>& surface) const {
    auto it = m_counts.find(surface.get());
    return it == m_counts.end() ? 0 : it->second;
}

void CSurfaceManager::trim() {
    while (m_limit < m_total && !m_released.empty()) drop(m_released.front());
}

void CSurfaceManager::report_memory() const {
    if (!CDebugLog::instance().enabled(3)) return;
    // Sizes here come from get_byte_size now, not from m_sizes, so they can differ from
    // total_bytes.
    auto line = [](const SurfaceMap& map, double& megabytes) {
        std::string names;
        size_t bytes = 0;
        for (const auto& [name, surface] : map) {
            bytes += surface->get_byte_size();
            names += name;
            names += ", ";
        }
        megabytes = double(bytes) / 1024 / 1024;
        return names;
    };
    double mb = 0;
    std::string names = line(m_active, mb);
    debug_log(3, "Active(%fMB): %s", mb, names);
    names = line(m_cached, mb);
    debug_log(3, "Cache (%fMB): %s", mb, names);
}

} // namespace corvane
