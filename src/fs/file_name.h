#pragma once
// A path value split into its parts: directory, file name, stem, extension. A separator
// byte that is the second byte of a double-byte character (of the game encoding) does not
// count.
#include <string>

#include "base/charset.h"

namespace corvane {

class CFileName {
public:
    explicit CFileName(std::string path = {}, char separator = '\\')
        : m_path(std::move(path)), m_separator(separator) {}

    const std::string& path() const { return m_path; }
    char separator() const { return m_separator; }

    // Everything before the last separator; "" when there is none.
    std::string directory() const;
    // The directory plus one separator, or "" when the directory is empty.
    std::string directory_with_separator() const;
    // Everything after the last separator (the whole path when there is none).
    std::string file_name() const;
    // The file name up to its last '.' (all of it when there is none).
    std::string stem() const;
    // The file name after its last '.'; "" when there is none.
    std::string extension() const;
    // directory_with_separator() + stem().
    std::string path_without_extension() const;

private:
    // Index of the last separator / of the last '.' of the file name; npos when none.
    size_t last_separator() const;
    size_t last_dot() const;

    std::string m_path;
    char m_separator;
};

} // namespace corvane
