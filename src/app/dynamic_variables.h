#pragma once
// The process-wide settings registry: the command line, the paths and every ini.* setting.
// A getter for a name never set returns false, 0, "" or an empty map and never fails.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>

namespace corvane {

class CDynamicVariables {
public:
    using Map = std::map<std::string, std::string>;

    static CDynamicVariables& instance();
    // Shutdown: forget every setting.
    static void destroy();

    void set_bool(const std::string& name, bool v) { m_values[name] = v; }
    void set_int(const std::string& name, int32_t v) { m_values[name] = v; }
    void set_string(const std::string& name, std::string v) { m_values[name] = std::move(v); }
    void set_map(const std::string& name, Map v) { m_values[name] = std::move(v); }

    bool get_bool(const std::string& name) const;
    int32_t get_int(const std::string& name) const;
    const std::string& get_string(const std::string& name) const;
    const Map& get_map(const std::string& name) const;

private:
    using Value = std::variant<bool, int32_t, std::string, Map>;
    std::unordered_map<std::string, Value> m_values;
};

} // namespace corvane
