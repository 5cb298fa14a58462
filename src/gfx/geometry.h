#pragma once
// Integer rectangles of the display tree (the plain point type, CPoint, is the one of
// app/input.h). A rectangle keeps left, top, width and height; right and bottom are
// inclusive (right = left + width - 1), so a rectangle of width 0 has right = left - 1.
#include <algorithm>
#include <cstdint>

#include "gfx/surface.h"

namespace corvane {

class IPoint {
public:
    virtual ~IPoint() = default;
    virtual int get_x() const = 0;
    virtual int get_y() const = 0;
};

class IRect : public IPoint, public ISize {
public:
    virtual int get_left() const = 0;
    virtual int get_top() const = 0;
    virtual int get_right() const = 0;
    virtual int get_bottom() const = 0;
    int get_x() const override { return get_left(); }
    int get_y() const override { return get_top(); }
};

class CRect final : public IRect {
public:
    CRect() = default;
    CRect(const CRect&) = default;
    CRect& operator=(const CRect&) = default;
    static CRect from_size(int left, int top, int width, int height) {
        CRect r;
        r.m_left = left;
        r.m_top = top;
        r.m_width = width;
        r.m_height = height;
        return r;
    }
    static CRect from_edges(int left, int top, int right, int bottom) {
        return from_size(left, top, span(left, right), span(top, bottom));
    }

    int get_left() const override { return m_left; }
    int get_top() const override { return m_top; }
    // Script values can be anything, so the inclusive edges saturate instead of wrapping.
    int get_right() const override { return edge(m_left, m_width); }
    int get_bottom() const override { return edge(m_top, m_height); }
    int get_width() const override { return m_width; }
    int get_height() const override { return m_height; }
    int64_t area() const { return int64_t(m_width) * int64_t(m_height); }
    bool is_empty() const { return m_width <= 0 || m_height <= 0; }
    bool contains(int x, int y) const {
        return x >= m_left && y >= m_top && x - m_left < m_width && y - m_top < m_height;
    }

    // Moving: the size stays, the rectangle moves so that the edge is at v.
    void move_left(int v) { m_left = v; }
    void move_top(int v) { m_top = v; }
    void move_right(int v) { m_left = clamp_int(int64_t(v) - m_width + 1); }
    void move_bottom(int v) { m_top = clamp_int(int64_t(v) - m_height + 1); }
    // Resizing: the opposite edge stays.
    void set_left(int v) { m_width = span(v, get_right()); m_left = v; }
    void set_top(int v) { m_height = span(v, get_bottom()); m_top = v; }
    void set_right(int v) { m_width = span(m_left, v); }
    void set_bottom(int v) { m_height = span(m_top, v); }

    // The common part; an empty rectangle (all zero) when they do not overlap.
    CRect intersect(const CRect& o) const {
        if (is_empty() || o.is_empty()) return CRect();
        const int64_t l = std::max<int64_t>(m_left, o.m_left);
        const int64_t t = std::max<int64_t>(m_top, o.m_top);
        const int64_t r = std::min<int64_t>(int64_t(m_left) + m_width, int64_t(o.m_left) + o.m_width);
        const int64_t b = std::min<int64_t>(int64_t(m_top) + m_height, int64_t(o.m_top) + o.m_height);
        if (r <= l || b <= t) return CRect();
        return from_size(int(l), int(t), int(r - l), int(b - t));
    }

    // Equal when left, top, right and bottom are.
    bool operator==(const CRect& o) const {
        return m_left == o.m_left && m_top == o.m_top && get_right() == o.get_right() &&
               get_bottom() == o.get_bottom();
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }

private:
    static int clamp_int(int64_t v) {
        return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    static int edge(int start, int size) { return clamp_int(int64_t(start) + size - 1); }
    static int span(int first, int last) { return clamp_int(int64_t(last) - first + 1); }

    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace corvane
