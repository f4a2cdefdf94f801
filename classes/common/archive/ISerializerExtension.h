#pragma once

#include <any>

namespace vordane {

class CSerializer;

// Adds the encoding of a value type the archive does not know. The value arrives as a
// std::any holding a T* (non-const in both directions: the value being written, or the object
// being read into); an extension tests the held type and returns false, touching nothing, for
// types it does not handle. True means the value was handled (not a failure result).
class ISerializerExtension {
public:
    virtual ~ISerializerExtension() = default;
    // Writes the value's fields into the archive of its nested record.
    virtual bool Save(CSerializer* archive, const std::any& value) = 0;
    // Reads them back from the nested record's archive.
    virtual bool Load(CSerializer* archive, const std::any& value) = 0;

protected:
    ISerializerExtension() = default;
    ISerializerExtension(const ISerializerExtension&) = default;
    ISerializerExtension& operator=(const ISerializerExtension&) = default;
};

} // namespace vordane
