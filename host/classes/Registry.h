// TRegistry: a stand-in for the host platform's registry, which Linux does not have. Keys
// form a tree under a few root keys, named by backslash-separated paths compared without
// regard to case; each key holds named values, each a type and its bytes. The whole tree
// is kept in memory, shared by every TRegistry object in the process; volatile keys (and
// every key here) live only as long as the process.
//
// Like the host's, OpenKey and the lookups return false rather than raise; writing or
// reading a value with no key open, or reading a value as the wrong type, raises
// ERegistryException.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum THKEY : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    THKEY RootKey() const noexcept { return FRootKey; }
    void SetRootKey(THKEY Value);                      // closes the open key

    // Opens Key: a path from the root when it starts with '\', else relative to the open
    // key. Creates the missing keys when CanCreate (volatile ones when Volatile); false
    // when the key does not exist and may not be created.
    bool OpenKey(std::string_view Key, bool CanCreate, bool Volatile = false);
    void CloseKey() noexcept;
    bool HasOpenKey() const noexcept { return FOpen; }
    // The open key's path from the root, without leading backslash.
    const std::string& CurrentPath() const noexcept { return FCurrentPath; }

    bool KeyExists(std::string_view Key) const;
    bool DeleteKey(std::string_view Key);
    bool ValueExists(std::string_view Name) const;
    bool DeleteValue(std::string_view Name);
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    // A string is stored as its bytes and one terminating zero byte; reading gives the
    // bytes up to the first zero. A missing value reads as "" / raises for integers.
    void WriteString(std::string_view Name, std::string_view Value);
    std::string ReadString(std::string_view Name) const;
    void WriteInteger(std::string_view Name, std::int32_t Value);
    std::int32_t ReadInteger(std::string_view Name) const;
    void WriteBinaryData(std::string_view Name, const void* Buffer, std::size_t Size);
    // Copies up to Size bytes; returns the value's size.
    std::size_t ReadBinaryData(std::string_view Name, void* Buffer, std::size_t Size) const;

    // The exact stored bytes and type (rdUnknown and empty when absent).
    void WriteData(std::string_view Name, TRegDataType Type, std::string_view Bytes);
    std::string ReadData(std::string_view Name, TRegDataType& Type) const;
    TRegDataType GetDataType(std::string_view Name) const;
    // True for a key created volatile.
    bool IsVolatile(std::string_view Key) const;

private:
    std::string Resolve(std::string_view Key) const;
    void CheckOpen() const;

    THKEY FRootKey = HKEY_CURRENT_USER;
    bool FOpen = false;
    std::string FCurrentPath;
};

} // namespace host
