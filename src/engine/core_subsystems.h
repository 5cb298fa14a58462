#pragma once
// The subsystems of the engine's own models: the variable store with the `var` tag, and
// the input roles with the `keyconfig` and `mouse` tags. The engine adds them first, so
// their hooks run before those of the subsystems above it.
#include <memory>

#include "engine/subsystem.h"
#include "save/archive.h"

namespace corvane {

class CCorvaneVariables;

class CVariableSubsystem : public ISubsystem {
public:
    explicit CVariableSubsystem(std::shared_ptr<CCorvaneVariables> variables) : m_variables(std::move(variables)) {}
    const char* name() const override { return "variables"; }
    void register_tags(CCorvane& engine) override;
    // Every variable and every local scope goes.
    void reset() override;
    // Field 30 of the game state: the whole store, a nested record.
    ISerializable* game_state() override { return &m_record; }
    std::string debug_line() const override;
    bool is_still() const override { return true; }

private:
    class CRecord : public ISerializable {
    public:
        explicit CRecord(CVariableSubsystem& owner) : m_owner(owner) {}
        void serialize(CArchive& ar) const override;
        void deserialize(CArchive& ar) override;

    private:
        CVariableSubsystem& m_owner;
    };
    std::shared_ptr<CCorvaneVariables> m_variables;
    CRecord m_record{*this};
};

class CInputSubsystem : public ISubsystem {
public:
    const char* name() const override { return "input"; }
    void register_tags(CCorvane& engine) override;
    // The roles the script configured outlive a boot, as the player's keys do.
    void reset() override {}
    // The engine writes the key configuration with its own fields.
    ISerializable* game_state() override { return nullptr; }
    std::string debug_line() const override { return "input: roles configured"; }
    bool is_still() const override { return true; }
};

} // namespace corvane
