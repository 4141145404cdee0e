// Feeds one input to every parser of outside text (numbers, currency, dates, variant
// conversions) and to the formatters whose format text a caller may pass on.
#include "fuzz_sysutils_input.h"

#include "host/sysutils/DateTime.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/FormatFloat.h"
#include "host/sysutils/Strings.h"
#include "host/variants/Variant.h"

#include <string>

namespace {

template <class TFunction>
void Tolerate(TFunction Function) {
    try {
        Function();
    } catch (const host::Exception&) {
        // Refusing the input with the host's error is a correct outcome.
    }
}

}  // namespace

void FuzzSysutilsInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const std::string Shown = "shown";
    Tolerate([&] { (void)host::StrToInt64(Text); });
    Tolerate([&] { (void)host::StrToFloat(Text); });
    Tolerate([&] { (void)host::StrToCurr(Text); });
    Tolerate([&] { (void)host::StrToBool(Text); });
    Tolerate([&] { (void)host::StrToDateTime(Text); });
    Tolerate([&] { (void)host::StrToTime(Text); });
    Tolerate([&] {
        const host::Variant V = Text;
        Tolerate([&] { (void)V.AsInteger(); });
        Tolerate([&] { (void)V.AsCurrency(); });
        Tolerate([&] { (void)V.AsDateTime(); });
        Tolerate([&] { (void)V.AsBoolean(); });
        (void)(V == host::Variant(12));
        (void)(V < host::Variant(1.5));
    });
    (void)host::AnsiUpperCase(Text);
    (void)host::AnsiCompareStr(Text, "abc\xC3\xA4");
    (void)host::AnsiStrLIComp(Text, Text.substr(Size / 2), Size / 3);
    (void)host::Trim(Text);
    Tolerate([&] { (void)host::Format(Text, {1, -2, 3.5, Shown, 'c', host::Currency(4)}); });
    Tolerate([&] { (void)host::FormatFloat(Text, -1234.5678); });
    Tolerate([&] { (void)host::FormatCurr(Text, host::Currency::FromRaw(-123456789)); });
    Tolerate([&] { (void)host::FormatDateTime(Text, 45322.5861); });
}
