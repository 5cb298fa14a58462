#pragma once
// The subsystems of the engine's own models: the variable store with the `var` tag, and
// the input roles with the `keyconfig` and `mouse` tags. The engine adds them first, so
// their hooks run before those of the subsystems above it.
#include <memory>

#include "engine/subsystem.h"

namespace corvane {

class CCorvaneVariables;

class CVariableSubsystem : public ISubsystem {
public:
    explicit CVariableSubsystem(std::shared_ptr<CCorvaneVariables> variables) : m_variables(std::move(variables)) {}
    const char* name() const override { return "variables"; }
    void register_tags(CCorvane& engine) override;
    // Every variable and every local scope goes.
    void reset() override;
    ISerializable* game_state() override;
    std::string debug_line() const override;
    bool is_still() const override { return true; }

private:
    std::shared_ptr<CCorvaneVariables> m_variables;
};

class CInputSubsystem : public ISubsystem {
public:
    const char* name() const override { return "input"; }
    void register_tags(CCorvane& engine) override;
    // The roles the script configured outlive a boot, as the player's keys do.
    void reset() override {}
    // The key configuration's record arrives with the save files.
    ISerializable* game_state() override { return nullptr; }
    std::string debug_line() const override { return "input: roles configured"; }
    bool is_still() const override { return true; }
};

} // namespace corvane
