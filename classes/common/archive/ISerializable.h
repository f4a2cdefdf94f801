#pragma once

namespace vordane {

class CSerializer;

// Every class that stores itself in an archive. Save writes its fields under ids of the
// class's own choosing; Load reads the same ids, and a field the data lacks keeps its value,
// so older data needs no version number.
class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void Save(CSerializer* archive) = 0;
    virtual void Load(CSerializer* archive) = 0;

protected:
    // The interface part carries no state: copying a record copies nothing of it.
    ISerializable() = default;
    ISerializable(const ISerializable&) = default;
    ISerializable& operator=(const ISerializable&) = default;
};

} // namespace vordane
