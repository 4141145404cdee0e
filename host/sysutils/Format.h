// Text formatting in the host's style: Format("%s has %d rows", {Name, Count}).
//
// A format is text with specifiers "%" [index ":"] ["-"] [width] ["." precision] type, where
// index, width and precision may be "*" (taken from the next argument, which must be an
// integer). Types: d (decimal; precision = minimum digits, zero-padded after the sign),
// u (unsigned decimal), x (upper-case hexadecimal; precision = minimum digits), e (scientific,
// precision = significant digits, default 15), f (fixed, precision = decimals, default 2),
// g (general, precision = significant digits, default 15, the form FloatToStr writes),
// n (fixed with ',' thousands separators, default 2 decimals), s (text; precision = at most
// that many bytes, never splitting a UTF-8 character), p (pointer, 16 hexadecimal digits)
// and "%%" for a percent sign. The type letter may be upper or lower case. Width pads with
// blanks on the left, or on the right after "-" (text widths count characters, not bytes).
// The decimal separator is always '.'. Widths and precisions above 2^20 are refused.
//
// The arguments are a typed list, so a specifier can never read past them or misread one:
// a bad specifier, an argument of the wrong kind or too few arguments raise EConvertError.
// Integers go to d/u/x, floating values and Currency to e/f/g/n, texts and characters to s.
#pragma once

#include "host/sysutils/Currency.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace host {

// One argument of Format. Converting constructors keep call sites short: {Name, 3, 1.5}.
class TFormatArg {
public:
    enum TKind { fkInteger, fkUnsigned, fkFloat, fkCurrency, fkString, fkPointer, fkBoolean };

    template <std::integral T>
    TFormatArg(T Value) noexcept { SetIntegral(Value); }          // NOLINT: implicit on purpose
    // An enumeration is its ordinal, so "%d" of a type code writes its number.
    template <class T>
        requires std::is_enum_v<T>
    TFormatArg(T Value) noexcept { SetIntegral(static_cast<std::underlying_type_t<T>>(Value)); }
    template <std::floating_point T>
    TFormatArg(T Value) noexcept : FKind(fkFloat), FFloat(static_cast<double>(Value)) {}
    TFormatArg(Currency Value) noexcept : FKind(fkCurrency), FInteger(Value.Raw()) {}
    TFormatArg(const char* Value) noexcept : FKind(fkString), FText(Value ? Value : "") {}
    TFormatArg(std::string_view Value) noexcept : FKind(fkString), FText(Value) {}
    TFormatArg(const std::string& Value) noexcept : FKind(fkString), FText(Value) {}
    TFormatArg(const void* Value) noexcept : FKind(fkPointer), FPointer(Value) {}

    TKind Kind() const noexcept { return FKind; }
    std::int64_t AsInteger() const noexcept { return FInteger; }
    std::uint64_t AsUnsigned() const noexcept { return FUnsigned; }
    double AsFloat() const noexcept { return FFloat; }
    Currency AsCurrency() const noexcept { return Currency::FromRaw(FInteger); }
    // A character argument is viewed from this object, so copies of it stay valid.
    std::string_view AsString() const noexcept { return FIsChar ? std::string_view(&FChar, 1) : FText; }
    const void* AsPointer() const noexcept { return FPointer; }
    bool AsBoolean() const noexcept { return FInteger != 0; }
    // True for a 32-bit or narrower signed integer, whose %u and %x forms are 32 bits wide.
    bool IsNarrow() const noexcept { return FNarrow; }

private:
    template <class T>
    void SetIntegral(T Value) noexcept {
        if constexpr (std::same_as<T, bool>) {
            FKind = fkBoolean;
            FInteger = Value ? 1 : 0;
        } else if constexpr (std::same_as<T, char>) {
            FKind = fkString;
            FIsChar = true;
            FChar = Value;
        } else if constexpr (std::is_signed_v<T>) {
            FKind = fkInteger;
            FInteger = Value;
            FNarrow = sizeof(T) <= 4;
        } else {
            FKind = fkUnsigned;
            FUnsigned = Value;
        }
    }

    TKind FKind = fkInteger;
    bool FNarrow = false;
    bool FIsChar = false;
    char FChar = 0;
    union {
        std::int64_t FInteger = 0;
        std::uint64_t FUnsigned;
        double FFloat;
        const void* FPointer;
    };
    std::string_view FText;
};

// Arguments are referenced, not copied: keep them alive for the call (temporaries are).
std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args);
// The same for an argument list built at run time.
std::string FormatV(std::string_view Fmt, const std::vector<TFormatArg>& Args);

}  // namespace host
