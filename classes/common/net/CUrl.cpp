/*
 * Takes a URL apart into scheme, host, port text, path and query by plain text search, without
 * checking the characters in any of them, and resolves the dot segments of the path. The port text
 * is read as a number only when it is asked for.
 */
#include "classes/common/net/CUrl.h"

#include <vector>

#include "classes/common/text/MultiByte.h"
#include "classes/common/text/NumberText.h"

namespace vordane {

CUrl::CUrl(const std::string& url) : CFileName(url, '/')
{
    const std::string::size_type schemeEnd = url.find("://");
    // Without "://" the host begins at the first byte, so "h:81/x" gives host "h" and port "81".
    const std::string::size_type hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::string::size_type hostEnd = url.find('/', hostStart);
    if (hostEnd == std::string::npos) {
        return;
    }
    m_scheme = url.substr(0, hostStart);
    m_host = url.substr(hostStart, hostEnd - hostStart);
    // Only the first colon splits, and everything after it stays as text, however many colons it
    // holds.
    const std::string::size_type colon = m_host.find(':');
    if (colon != std::string::npos) {
        m_port = m_host.substr(colon + 1);
        m_host.erase(colon);
    }
    const std::string::size_type question = url.find('?', hostEnd);
    const std::string path = url.substr(hostEnd, question == std::string::npos ? std::string::npos : question - hostEnd);
    if (question != std::string::npos) {
        m_query = url.substr(question);
    }
    m_path = NormalizePath(path);
}

int32_t CUrl::GetPort() const
{
    return m_port.empty() ? 0 : ReadLong32(m_port.c_str(), 10);
}

bool CUrl::IsPlainHttp() const
{
    return m_scheme.empty() || ToLowerMultibyte(m_scheme) == "http://";
}

bool CUrl::TryGetHttpPort(uint16_t& port) const
{
    if (m_port.empty()) {
        port = 80;
        return false;
    }
    const int32_t number = GetPort();
    // On failure the port argument is left as the caller set it.
    if (number < 1 || number > 65535) {
        return true;
    }
    port = static_cast<uint16_t>(number);
    return false;
}

std::string CUrl::GetPathAndQuery() const
{
    return m_path + m_query;
}

std::string CUrl::GetQuery(bool withoutQuestionMark) const
{
    if (withoutQuestionMark && !m_query.empty()) {
        return m_query.substr(1);
    }
    return m_query;
}

std::string CUrl::NormalizePath(const std::string& path)
{
    std::vector<std::string> pieces;
    Split(path.c_str(), pieces, "/");
    std::vector<std::string> kept;
    for (const std::string& piece : pieces) {
        if (piece == ".") {
            continue;
        }
        if (piece == "..") {
            // A ".." with nothing kept before it is dropped, so the path never climbs above its
            // start.
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(piece);
    }
    std::string joined;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            joined += '/';
        }
        joined += kept[i];
    }
    // A path ending in "/" keeps that ending, which is added here when the joined pieces do not
    // already end in one.
    if (!path.empty() && path.back() == '/' && (joined.empty() || joined.back() != '/')) {
        joined += '/';
    }
    return joined;
}

} // namespace vordane
