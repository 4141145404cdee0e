/*
 * Puts the bytes through two separate round trips, one over the parsed form and one over a
 * component, and aborts if the second printing differs from the first.
 */
#include "tests/classes/fuzz_form_input.h"

#include "tests/classes/SampleComponents.h"

#include <cstdlib>
#include <string_view>

void FuzzFormInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace host;
    sample::RegisterSampleClasses();
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    try {
        const std::string Printed = PrintFormText(ParseFormText(Text));
        if (PrintFormText(ParseFormText(Printed)) != Printed)
            std::abort();
    } catch (const EParserError&) {
    }
    // Refused syntax above does not return early, so the same bytes still reach the component
    // reader.
    sample::TSample Root(nullptr);
    try {
        ReadComponentFromText(Text, Root);
        const std::string Written = WriteComponentToText(Root);
        sample::TSample Again(nullptr);
        ReadComponentFromText(Written, Again);
        if (WriteComponentToText(Again) != Written)
            std::abort();
    } catch (const EFilerError&) {
    }
}
