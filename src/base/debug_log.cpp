/*
 * Writes the process-wide debug log. write formats one printf-style line, indents it by the depth
 * source and appends it to the pending buffer in mode 2. Otherwise it goes to the sink, or else to
 * flushed standard output. take_pending hands over and empties the buffer.
 */
#include "base/debug_log.h"

#include <cstdio>

namespace corvane {

CDebugLog& CDebugLog::instance() {
    static CDebugLog log;
    return log;
}

void CDebugLog::write(const char* format, ...) {
    std::string line;
    int depth = m_depth ? m_depth->log_depth() : 0;
    line.assign(static_cast<size_t>(depth > 0 ? depth : 0) * 2, ' ');
    char buf[kLineLimit];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0) line.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
    line += '\n';
    if (m_mode == 2) {
        m_pending += line;
        return;
    }
    if (m_sink) {
        m_sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string CDebugLog::take_pending() {
    std::string out;
    out.swap(m_pending);
    return out;
}

} // namespace corvane
