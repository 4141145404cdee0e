// The in-memory registry stand-in: a process-wide tree of keys and typed values.
#include "host/classes/Registry.h"

#include "host/classes/Errors.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace host {

namespace {

// Keeps a process-wide tree of keys and typed values in memory, reached through TRegistry objects.
// A TRegistry holds no pointer into the tree, just a root, an open flag and a path; operations
// resolve names to a path and walk it again under the global lock. The typed readers and writers
// convert to and from bytes and pass through ReadData and WriteData. Names are looked up in lower
// case, while the spelling given by the caller is kept for listing.
struct TRegValue {
    std::string Name;
    TRegDataType Type = rdUnknown;
    std::string Bytes;
};

// A key owns its subkeys, so erasing its map entry destroys the whole branch below it.
struct TRegKey {
    std::string Name;
    bool Volatile = false;
    std::map<std::string, std::unique_ptr<TRegKey>> Keys;   // by lower-case name
    std::map<std::string, TRegValue> Values;                // by lower-case name
};

// Guards the tree, not the fields of a TRegistry. It is not recursive: a method holding it must
// not call another that locks, such as ReadData.
std::mutex GLock;
// Call with GLock held: indexing the result by a root not used before inserts an empty key for it.
std::map<THKEY, TRegKey>& Roots() {
    static std::map<THKEY, TRegKey> Instance;
    return Instance;
}

std::vector<std::string> SplitPath(std::string_view Path) {
    std::vector<std::string> Parts;
    std::size_t Start = 0;
    while (Start <= Path.size()) {
        const auto Sep = Path.find('\\', Start);
        const auto End = Sep == std::string_view::npos ? Path.size() : Sep;
        if (End > Start)
            Parts.emplace_back(Path.substr(Start, End - Start));
        if (Sep == std::string_view::npos)
            break;
        Start = Sep + 1;
    }
    return Parts;
}

// The key at Path under Root, created (with Volatile) when Create; null when absent.
TRegKey* Walk(TRegKey& Root, std::string_view Path, bool Create, bool Volatile) {
    // A path without parts yields Root itself.
    TRegKey* Key = &Root;
    for (const std::string& Part : SplitPath(Path)) {
        auto& Slot = Key->Keys[LowerCase(Part)];
        if (!Slot) {
            if (!Create) {
                // Indexing the map above has already inserted a null slot. It must go again, or
                // GetKeyNames would dereference a null key. Slot dangles after this, hence the
                // immediate return.
                Key->Keys.erase(LowerCase(Part));
                return nullptr;
            }
            Slot = std::make_unique<TRegKey>();
            Slot->Name = Part;
            // Applies to each key made on the way, including intermediate ones; keys that already
            // exist keep their flag.
            Slot->Volatile = Volatile;
        }
        Key = Slot.get();
    }
    return Key;
}

} // namespace

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(THKEY Value) {
    // The open path is relative to the old root and would name a different key under the new one.
    CloseKey();
    FRootKey = Value;
}

// Yields a normalized path without a leading separator. With A\B open, the key C gives A\B\C and
// \C gives C. It takes no lock, so callers may hold GLock.
std::string TRegistry::Resolve(std::string_view Key) const {
    std::string Path;
    if ((Key.empty() || Key.front() != '\\') && FOpen)
        Path = FCurrentPath;
    for (const std::string& Part : SplitPath(Key))
        Path += (Path.empty() ? "" : "\\") + Part;
    return Path;
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate, bool Volatile) {
    const std::string Path = Resolve(Key);
    std::lock_guard Guard(GLock);
    // On failure the previously open key and its path stay as they were.
    if (!Walk(Roots()[FRootKey], Path, CanCreate, Volatile))
        return false;
    FOpen = true;
    FCurrentPath = Path;
    return true;
}

void TRegistry::CloseKey() noexcept {
    FOpen = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(std::string_view Key) const {
    std::lock_guard Guard(GLock);
    return Walk(Roots()[FRootKey], Resolve(Key), false, false) != nullptr;
}

bool TRegistry::IsVolatile(std::string_view Key) const {
    std::lock_guard Guard(GLock);
    const TRegKey* K = Walk(Roots()[FRootKey], Resolve(Key), false, false);
    return K && K->Volatile;
}

bool TRegistry::DeleteKey(std::string_view Key) {
    const std::vector<std::string> Parts = SplitPath(Resolve(Key));
    // The root itself has no parent entry to erase, so it cannot be deleted.
    if (Parts.empty())
        return false;
    std::string ParentPath;
    // Joins everything but the last part: A\B\C gives A\B. A single part gives an empty path,
    // which Walk resolves to the root.
    for (std::size_t I = 0; I + 1 < Parts.size(); ++I)
        ParentPath += (I ? "\\" : "") + Parts[I];
    std::lock_guard Guard(GLock);
    TRegKey* Parent = Walk(Roots()[FRootKey], ParentPath, false, false);
    return Parent && Parent->Keys.erase(LowerCase(Parts.back())) > 0;
}

void TRegistry::CheckOpen() const {
    if (!FOpen)
        throw ERegistryException("No registry key is open");
}

void TRegistry::WriteData(std::string_view Name, TRegDataType Type, std::string_view Bytes) {
    CheckOpen();
    std::lock_guard Guard(GLock);
    // The open key may have been deleted since OpenKey, even through another TRegistry, so it is
    // looked up again rather than assumed to exist.
    TRegKey* Key = Walk(Roots()[FRootKey], FCurrentPath, false, false);
    if (!Key)
        throw ERegistryException("Failed to set data for '%s'", {Name});
    // Replaces the whole entry, so a later write also changes the stored type and the spelling of
    // the name.
    Key->Values[LowerCase(std::string(Name))] = TRegValue{std::string(Name), Type, std::string(Bytes)};
}

std::string TRegistry::ReadData(std::string_view Name, TRegDataType& Type) const {
    CheckOpen();
    std::lock_guard Guard(GLock);
    Type = rdUnknown;
    const TRegKey* Key = Walk(Roots()[FRootKey], FCurrentPath, false, false);
    if (!Key)
        return {};
    auto It = Key->Values.find(LowerCase(std::string(Name)));
    if (It == Key->Values.end())
        return {};
    Type = It->second.Type;
    return It->second.Bytes;
}

TRegDataType TRegistry::GetDataType(std::string_view Name) const {
    TRegDataType Type = rdUnknown;
    ReadData(Name, Type);
    return Type;
}

bool TRegistry::ValueExists(std::string_view Name) const {
    // Testing FOpen first gives false where ReadData would raise for want of an open key.
    return FOpen && GetDataType(Name) != rdUnknown;
}

bool TRegistry::DeleteValue(std::string_view Name) {
    CheckOpen();
    std::lock_guard Guard(GLock);
    TRegKey* Key = Walk(Roots()[FRootKey], FCurrentPath, false, false);
    return Key && Key->Values.erase(LowerCase(std::string(Name))) > 0;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> Names;
    if (!FOpen)
        return Names;
    std::lock_guard Guard(GLock);
    // Names come out in the order of their lower-case forms, spelled as last written.
    if (const TRegKey* Key = Walk(Roots()[FRootKey], FCurrentPath, false, false))
        for (const auto& [Lower, Value] : Key->Values)
            Names.push_back(Value.Name);
    return Names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> Names;
    if (!FOpen)
        return Names;
    std::lock_guard Guard(GLock);
    if (const TRegKey* Key = Walk(Roots()[FRootKey], FCurrentPath, false, false))
        for (const auto& [Lower, Sub] : Key->Keys)
            Names.push_back(Sub->Name);
    return Names;
}

void TRegistry::WriteString(std::string_view Name, std::string_view Value) {
    std::string Bytes(Value);
    Bytes += '\0';
    WriteData(Name, rdString, Bytes);
}

std::string TRegistry::ReadString(std::string_view Name) const {
    TRegDataType Type = rdUnknown;
    std::string Bytes = ReadData(Name, Type);
    if (Type == rdUnknown)
        return {};
    if (Type != rdString && Type != rdExpandString)
        throw ERegistryException("Invalid data type for '%s'", {Name});
    // Bytes stored without a zero are returned whole, since find then gives npos and substr takes
    // the rest.
    return Bytes.substr(0, Bytes.find('\0'));
}

void TRegistry::WriteInteger(std::string_view Name, std::int32_t Value) {
    char Bytes[4];
    const auto U = static_cast<std::uint32_t>(Value);
    // Lowest byte first, whatever the machine's byte order: 258 is stored as 02 01 00 00.
    for (int I = 0; I < 4; ++I)
        Bytes[I] = static_cast<char>((U >> (8 * I)) & 0xFF);
    WriteData(Name, rdInteger, std::string_view(Bytes, 4));
}

std::int32_t TRegistry::ReadInteger(std::string_view Name) const {
    TRegDataType Type = rdUnknown;
    const std::string Bytes = ReadData(Name, Type);
    // An absent value arrives as rdUnknown and so raises here too, unlike in ReadString.
    if (Type != rdInteger || Bytes.size() != 4)
        throw ERegistryException("Invalid data type for '%s'", {Name});
    std::uint32_t U = 0;
    // Going through unsigned char prevents sign extension; otherwise a byte of FF could set the
    // bits of the higher bytes as well.
    for (int I = 0; I < 4; ++I)
        U |= static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[static_cast<std::size_t>(I)])) << (8 * I);
    return static_cast<std::int32_t>(U);
}

void TRegistry::WriteBinaryData(std::string_view Name, const void* Buffer, std::size_t Size) {
    WriteData(Name, rdBinary, std::string_view(static_cast<const char*>(Buffer), Size));
}

std::size_t TRegistry::ReadBinaryData(std::string_view Name, void* Buffer, std::size_t Size) const {
    TRegDataType Type = rdUnknown;
    const std::string Bytes = ReadData(Name, Type);
    if (Type == rdUnknown)
        throw ERegistryException("Invalid data type for '%s'", {Name});
    // The stored type is not checked beyond being present. With 10 stored bytes and Size 4, 4 are
    // copied and 10 is returned, so a result above Size tells the caller that the data was cut.
    std::memcpy(Buffer, Bytes.data(), std::min(Size, Bytes.size()));
    return Bytes.size();
}

} // namespace host
