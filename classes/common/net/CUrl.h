#pragma once

#include <cstdint>
#include <string>

#include "classes/common/file/CFileName.h"

namespace vordane {

// A URL taken apart for the HTTP client: scheme (with "://"), host, port text, path and query
// (with "?"). The path is kept as the file-name path, with "/" as separator, normalised: "."
// segments dropped, ".." removing the segment before it. A URL without a "/" after its host is
// not taken apart at all: host, port and query stay empty and the path is the whole text.
class CUrl : public CFileName {
public:
    explicit CUrl(const std::string& url);
    ~CUrl() override = default;

    const std::string& GetScheme() const { return m_scheme; }
    const std::string& GetHost() const { return m_host; }
    // The port text as a number; 0 when there is none.
    int32_t GetPort() const;
    // Whether the HTTP client speaks the URL's scheme: none, or "http://" in any letter case.
    // It speaks nothing else, so a URL of another scheme is never sent as plain text.
    bool IsPlainHttp() const;
    // The TCP port to connect to: the port text's number, 80 when there is none. TRUE when the
    // number is outside 1-65535: such a port is refused, never wrapped into another one.
    bool TryGetHttpPort(uint16_t& port) const;
    // The path followed by the query.
    std::string GetPathAndQuery() const;
    // The query with its "?" or, with withoutQuestionMark, without.
    std::string GetQuery(bool withoutQuestionMark) const;

    // The path with its "." and ".." segments resolved (double-byte characters never split).
    static std::string NormalizePath(const std::string& path);

private:
    std::string m_scheme;
    std::string m_host;
    std::string m_port;
    std::string m_query;
};

} // namespace vordane
