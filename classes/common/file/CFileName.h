#pragma once

#include <string>

namespace vordane {

// A path taken apart at its separator ("\" here; derived classes may choose another, the
// URL class uses "/"). Works on single bytes: a double-byte character whose second byte
// equals the separator or the dot is not treated specially.
class CFileName {
public:
    explicit CFileName(const std::string& path);
    virtual ~CFileName() = default;

    std::string GetPath() const;
    // Text before the last separator; "" without one.
    std::string GetDirectory() const;
    // GetDirectory plus one separator, or "" when the directory is empty.
    std::string GetDirectoryPrefix() const;
    // Text after the last separator; the whole path without one.
    std::string GetFileName() const;
    // The file name up to its last dot; dots in the directory never count.
    std::string GetBaseName() const;
    // Text after the last dot of the file name; "" without one.
    std::string GetExtension() const;
    // GetDirectoryPrefix plus GetBaseName: a leading separator with nothing before it is lost.
    std::string GetPathWithoutExtension() const;

protected:
    CFileName(const std::string& path, char separator);

    std::string m_path;
    char m_separator;

private:
    std::string::size_type FindLastSeparator() const;
};

} // namespace vordane
