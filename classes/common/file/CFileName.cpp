/*
 * Splits a path at its last separator and the file name at its last dot. Each getter builds its
 * piece from the stored path on every call.
 */
#include "classes/common/file/CFileName.h"

namespace vordane {

// The public constructor fixes the separator to a backslash; only derived classes choose another.
CFileName::CFileName(const std::string& path)
    : CFileName(path, '\\')
{
}

CFileName::CFileName(const std::string& path, char separator)
    : m_path(path)
    , m_separator(separator)
{
}

// rfind takes the last separator, so "a\b\c.txt" splits into "a\b" and "c.txt".
std::string::size_type CFileName::FindLastSeparator() const
{
    return m_path.rfind(m_separator);
}

std::string CFileName::GetPath() const
{
    return m_path;
}

std::string CFileName::GetDirectory() const
{
    const std::string::size_type separator = FindLastSeparator();
    if (separator == std::string::npos) {
        return std::string();
    }
    return m_path.substr(0, separator);
}

std::string CFileName::GetDirectoryPrefix() const
{
    std::string directory = GetDirectory();
    if (directory.empty()) {
        return directory;
    }
    // The separator is added back only when a directory exists: "a\b.txt" gives "a\", and "b.txt"
    // gives "".
    return directory + m_separator;
}

std::string CFileName::GetFileName() const
{
    const std::string::size_type separator = FindLastSeparator();
    if (separator == std::string::npos) {
        return m_path;
    }
    return m_path.substr(separator + 1);
}

std::string CFileName::GetBaseName() const
{
    const std::string fileName = GetFileName();
    // The dot is searched in the file name alone, so "x.d\file" has no extension and ".cfg" has
    // base name "" with extension "cfg".
    const std::string::size_type dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        return fileName;
    }
    return fileName.substr(0, dot);
}

std::string CFileName::GetExtension() const
{
    const std::string fileName = GetFileName();
    const std::string::size_type dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    return fileName.substr(dot + 1);
}

std::string CFileName::GetPathWithoutExtension() const
{
    // The leading separator of "\x.txt" sits at position 0, so the directory is "" and the result
    // is "x", not "\x".
    return GetDirectoryPrefix() + GetBaseName();
}

} // namespace vordane
