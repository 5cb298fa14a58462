#pragma once
// The pointer as layers see it: where it is and what the left button does.
namespace corvane {

class CInput;

class IPointerInput {
public:
    virtual ~IPointerInput() = default;
    // The pointer in client-area pixels of the window.
    virtual void get_client_point(int& x, int& y) = 0;
    // The left button is held / went down this frame.
    virtual bool is_left_down() = 0;
    virtual bool is_left_down_edge() = 0;
};

// The engine's input handler seen as a pointer (key code 1 is the left button).
class CInputPointer : public IPointerInput {
public:
    explicit CInputPointer(CInput& input) : m_input(input) {}
    void get_client_point(int& x, int& y) override;
    bool is_left_down() override;
    bool is_left_down_edge() override;

private:
    CInput& m_input;
};

} // namespace corvane
