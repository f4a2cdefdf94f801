#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace vordane {

// The process-wide settings store: the command line, the program's paths and every "ini."
// setting. Each name is always stored and read with one type; reading a present name with
// another type throws std::bad_any_cast (a programming error).
class CDynamicVariables {
public:
    typedef std::map<std::string, std::string> StringMap;

    static CDynamicVariables* GetInstance();
    static void ReleaseInstance();

    virtual ~CDynamicVariables();

    void SetBool(const std::string& name, bool value);
    void SetInt(const std::string& name, int32_t value);
    void SetString(const std::string& name, const std::string& value);
    void SetStringMap(const std::string& name, const StringMap& value);

    // Absent names give false, 0, "" and an empty map.
    bool GetBool(const std::string& name) const;
    int32_t GetInt(const std::string& name) const;
    std::string GetString(const std::string& name) const;
    StringMap GetStringMap(const std::string& name) const;

    // True when the name is absent (value then unchanged).
    bool TryGetBool(const std::string& name, bool& value) const;
    bool TryGetString(const std::string& name, std::string& value) const;

private:
    CDynamicVariables();
    CDynamicVariables(const CDynamicVariables&) = delete;
    CDynamicVariables& operator=(const CDynamicVariables&) = delete;

    template <typename T>
    T Get(const std::string& name) const;
    template <typename T>
    bool TryGet(const std::string& name, T& value) const;

    std::unordered_map<std::string, std::any> m_values;
};

} // namespace vordane
