#pragma once
// Reader of configuration files in the system.ini format (also used for tag.ini).
#include <map>
#include <string>

#include "base/charset.h"

namespace corvane {

class CIni {
public:
    using Section = std::map<std::string, std::string>;

    // Parses zero-terminated text; keys of a section seen twice are merged, later wins.
    void parse(const char* text, CodePage cp = CodePage::ShiftJis);

    bool has(const std::string& section, const std::string& key) const;
    // The value, or "" when the section or key is missing. Lookups are case-sensitive.
    const std::string& get(const std::string& section, const std::string& key) const;
    const Section* section(const std::string& name) const;
    const std::map<std::string, Section>& sections() const { return m_sections; }

private:
    std::map<std::string, Section> m_sections;
};

} // namespace corvane
