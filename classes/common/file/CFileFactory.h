#pragma once

#include <memory>

namespace vordane {

class CFile;

// Hands loaders new, unopened files; derived factories choose the file class.
class CFileFactory {
public:
    virtual ~CFileFactory() = default;

    // A new, closed plain CFile.
    virtual std::shared_ptr<CFile> Create() const;
};

} // namespace vordane
