// Variant: the host's tagged value, in which field and parameter values travel.
//
// A Variant is empty (Unassigned), null, a number (smallint, integer, int64, byte, double,
// currency), a date, a string, a boolean, or a one-dimensional array of variants. Values are
// copied deeply: two variants never share state, so each may be used on its own thread.
//
// Conversions (the As... members, VarAsType) follow the host's rules:
// - empty converts to 0, "", false and date 0; null raises EVariantTypeCastError for every
//   scalar conversion (VarToStr gives "" for null);
// - a boolean is -1 (true) or 0 as a number, "True" or "False" as text;
// - numbers to text use '.' as decimal separator (FloatToStr, CurrToStr); a date becomes
//   DateTimeToStr's text, or TimeToStr's when it has a time on day 0 (30 December 1899);
// - text to a number accepts what StrToFloat accepts (blanks around included) and also
//   "True"/"False" (any case) as -1/0; text to boolean accepts "True"/"False" or a number;
//   text to a date accepts StrToDateTime's forms;
// - a real number to an integer rounds half to even; a value outside the target range
//   raises EVariantError ("Overflow while converting variant of type (Double) into type
//   (Integer)");
// - an impossible conversion ("abc" to integer, an array to a scalar) raises
//   EVariantTypeCastError: "Could not convert variant of type (String) into type (Integer)".
//
// Comparison (VarCompareValue, ==, <): null equals null and is below everything else; empty
// compares as the other side's zero; two texts compare with AnsiCompareStr; a text and a
// number compare as numbers when the text is numeric (with a boolean or a date, when it is
// that kind's text), else as texts; numbers compare by
// value (exactly for integers and currency); booleans order false before true; arrays are
// equal when their bounds and elements are.
#pragma once

#include "host/sysutils/Currency.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

class Variant;
struct TVarArray;

class Variant {
public:
    Variant() noexcept;                                     // Unassigned
    // bool -> varBoolean, char -> a one-character varString, unsigned char -> varByte,
    // short -> varSmallint, other integers that fit 32 bits -> varInteger, wider -> varInt64.
    template <std::integral T>
    Variant(T Value) noexcept { SetIntegral(Value); }      // NOLINT: implicit on purpose
    template <std::floating_point T>
    Variant(T Value) noexcept : FType(varDouble), FDouble(static_cast<double>(Value)) {}
    Variant(Currency Value) noexcept;
    Variant(const char* Value);
    Variant(std::string_view Value);
    Variant(std::string Value);
    Variant(const Variant& Other);
    Variant(Variant&& Other) noexcept;
    Variant& operator=(const Variant& Other);
    Variant& operator=(Variant&& Other) noexcept;
    ~Variant();

    static Variant FromDateTime(TDateTime Value) noexcept;
    static Variant MakeNull() noexcept;

    // The kind; an array is varArray | element type.
    TVarType VarType() const noexcept;
    bool IsEmpty() const noexcept { return FType == varEmpty; }
    bool IsNull() const noexcept { return FType == varNull; }
    bool IsArray() const noexcept { return FType & varArray; }

    // Scalar conversions; see the rules above.
    std::int16_t AsSmallint() const;
    int AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    std::string AsString() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    // Array elements, indexed from the array's low bound; EVariantError when out of bounds
    // or when this is not an array.
    int ArrayLowBound() const;
    int ArrayHighBound() const;
    const Variant& operator[](int Index) const;
    // Stores Value converted to the array's element type (unchanged for varVariant).
    void PutElement(int Index, const Variant& Value);

private:
    friend Variant VarArrayCreate(int Low, int High, TVarType ElementType);
    friend Variant VarArrayOf(const std::vector<Variant>& Values);

    template <class T>
    void SetIntegral(T Value) noexcept {
        if constexpr (std::same_as<T, bool>) {
            FType = varBoolean;
            FBoolean = Value;
        } else if constexpr (std::same_as<T, char>) {
            FType = varString;
            new (&FString) std::string(1, Value);
        } else if constexpr (std::same_as<T, unsigned char>) {
            FType = varByte;
            FInt64 = Value;
        } else if constexpr (std::same_as<T, short>) {
            FType = varSmallint;
            FInt64 = Value;
        } else if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
            FType = varInteger;
            FInt64 = Value;
        } else {
            FType = varInt64;
            FInt64 = static_cast<std::int64_t>(Value);
        }
    }
    void Clear() noexcept;
    void CopyFrom(const Variant& Other);
    void MoveFrom(Variant& Other) noexcept;
    const TVarArray& Array() const;
    std::size_t ElementOffset(int Index) const;

    TVarType FType = varEmpty;
    union {
        std::int64_t FInt64 = 0;                            // smallint, integer, byte, int64
        double FDouble;                                     // double and date
        std::int64_t FCurrencyRaw;
        bool FBoolean;
        std::string FString;
        std::unique_ptr<TVarArray> FArray;                  // deep-copied with the variant
    };
};

Variant Null() noexcept;
Variant Unassigned() noexcept;
Variant VarFromDateTime(TDateTime Value) noexcept;

TVarType VarType(const Variant& V) noexcept;
bool VarIsNull(const Variant& V) noexcept;
bool VarIsEmpty(const Variant& V) noexcept;
bool VarIsArray(const Variant& V) noexcept;
// Null or empty.
bool VarIsClear(const Variant& V) noexcept;
bool VarIsNumeric(const Variant& V) noexcept;
bool VarIsStr(const Variant& V) noexcept;

// "Empty", "Null", "Smallint", "Integer", "Double", "Currency", "Date", "String", "Boolean",
// "Byte", "Int64", "Variant", "Array of ..." .
std::string VarTypeAsText(TVarType Type);
// The value converted to another kind, by the rules above; varEmpty and varNull give those,
// varSingle gives a double and varOleStr a string (the kinds a variant holds).
Variant VarAsType(const Variant& V, TVarType Type);
// As AsString, but null gives "".
std::string VarToStr(const Variant& V);

// A one-dimensional array [Low..High] of ElementType (varVariant for mixed values, or one of
// varSmallint, varInteger, varDouble, varCurrency, varDate, varBoolean, varByte, varInt64,
// varString), each element empty for varVariant, else the type's zero.
Variant VarArrayCreate(int Low, int High, TVarType ElementType);
// An array of variants [0..n-1] holding the given values.
Variant VarArrayOf(const std::vector<Variant>& Values);
Variant VarArrayOf(std::initializer_list<Variant> Values);
int VarArrayDimCount(const Variant& V) noexcept;            // 1 for an array, else 0
int VarArrayLowBound(const Variant& V, int Dim = 1);
int VarArrayHighBound(const Variant& V, int Dim = 1);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
// vrNotEqual only for two arrays that differ.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);
// Empty matches only empty and null only null; other values compare with ==.
bool VarSameValue(const Variant& A, const Variant& B);

bool operator==(const Variant& A, const Variant& B);
bool operator!=(const Variant& A, const Variant& B);
bool operator<(const Variant& A, const Variant& B);
bool operator<=(const Variant& A, const Variant& B);
bool operator>(const Variant& A, const Variant& B);
bool operator>=(const Variant& A, const Variant& B);

}  // namespace host
