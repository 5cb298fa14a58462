/*
 * Adapts the engine's input handler to the pointer interface, reading the client-area point and
 * left-button state through key code 1.
 */
#include "input/pointer.h"

#include "input/input.h"

namespace corvane {

namespace {
constexpr int kLeftButton = 1;
}

void CInputPointer::get_client_point(int& x, int& y) {
    const CPoint p = m_input.get_client_point();
    x = p.x;
    y = p.y;
}

bool CInputPointer::is_left_down() { return m_input.is_down(kLeftButton); }
bool CInputPointer::is_left_down_edge() { return m_input.is_down_edge(kLeftButton); }

} // namespace corvane
