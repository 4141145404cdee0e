// The stored form "Data" of a parameter list: the writer's bytes, the reader of versions 0
// to 2, the limits, and what a refused block leaves behind.
#include "components/Params.h"

#include "host/classes/Filer.h"
#include "host/classes/Stream.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rowfeed;

namespace {

// Serialises the list into a memory stream and returns the raw bytes. A string built from a
// begin/end range keeps embedded zero bytes, so the results can be compared byte for byte.
std::string Written(const TParams& L)
{
    host::TMemoryStream S;
    L.WriteBinaryData(S);
    return std::string(S.Bytes().begin(), S.Bytes().end());
}

// Feeds hand-made bytes to the reader. An exception from ReadBinaryData passes straight through,
// which the refusal tests rely on.
void Read(TParams& L, const std::string& Bytes)
{
    host::TMemoryStream S;
    S.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    // Writing leaves the position behind the last byte, so without this step the reader would
    // start at the end of the data.
    S.SetPosition(0);
    L.ReadBinaryData(S);
}

// Numbers are stored low byte first: U16(2049) is 0x0801 and gives the bytes 01 08. U32 writes the
// low half before the high half, so U32(0x7FFFFFFF) gives FF FF FF 7F.
std::string U16(unsigned V) { return {char(V & 0xFF), char(V >> 8 & 0xFF)}; }
std::string U32(unsigned V) { return U16(V & 0xFFFF) + U16(V >> 16); }

// One entry of an integer parameter, in the layout of version 1 (Wide: version 2).
std::string IntEntry(const std::string& Name, int Value, bool Wide)
{
    // The name length takes one byte in the narrow layout and four in the wide one; the value size
    // below takes two or four. IntEntry("a", 5, false) is therefore 1+1+1+1+2+4+1+1 = 12 bytes,
    // and the wide form is 17.
    std::string E = Wide ? U32(unsigned(Name.size())) : std::string(1, char(Name.size()));
    E += Name;
    E += char(ptInput);
    E += char(ftInteger);
    E += Wide ? U32(4) : U16(4);
    // The cast keeps the two's complement pattern, so -6 is stored as FA FF FF FF.
    E += U32(unsigned(Value));
    E += '\0';    // not null
    E += '\1';    // bound
    return E;
}

// Fills the list with one bound integer and one entry that never got a value, the two shapes an
// entry can take here. Returning the same list lets the call be nested inside Written.
TParams& Sample(TParams& L)
{
    L.CreateParam(ftUnknown, "a", ptInput)->SetAsInteger(5);
    L.CreateParam(ftUnknown, "bc", ptUnknown);
    return L;
}

// The using-declaration makes DefineProperties callable from the test without changing what it
// does.
class TExposedParams : public TParams {
public:
    using TParams::DefineProperties;
};

}  // namespace

TEST(ParamStoredForm, WritesVersionOneFieldByField)
{
    TParams L;
    // An entry of unknown type has neither a size field nor value bytes: after the name come
    // direction, type and two zero flags, 7 bytes in all. The literal is split after \x02 because
    // b and c are hex digits and would otherwise be taken into the escape.
    const std::string Expected = U16(1) + U16(2) + IntEntry("a", 5, false)
        + std::string("\x02" "bc", 3) + char(ptUnknown) + char(ftUnknown) + '\0' + '\0';
    EXPECT_EQ(Written(Sample(L)), Expected);
}

TEST(ParamStoredForm, ReadsVersionsZeroOneAndTwoAlike)
{
    TParams Expected;
    Expected.CreateParam(ftUnknown, "a", ptInput)->SetAsInteger(5);
    Expected.CreateParam(ftUnknown, "b", ptInput)->SetAsInteger(-6);
    // Versions 0 and 1 share this body, with a 16-bit count. Version 2 widens the count to 32 bits
    // along with the length fields.
    const std::string Narrow = U16(2) + IntEntry("a", 5, false) + IntEntry("b", -6, false);
    const std::string Forms[] = {U16(0) + Narrow, U16(1) + Narrow,
                                 U16(2) + U32(2) + IntEntry("a", 5, true) + IntEntry("b", -6, true)};
    for (const auto& Form : Forms) {
        // The first byte is the low half of the version; adding 0 promotes it to int, so the trace
        // shows a number and not a control character.
        SCOPED_TRACE(Form.substr(0, 2)[0] + 0);
        TParams L;
        // This entry must be gone after reading. If the reader appended to the list, the
        // comparison below would fail.
        L.CreateParam(ftString, "replaced", ptUnknown);
        Read(L, Form);
        EXPECT_TRUE(L.IsEqual(Expected));
    }
}

TEST(ParamStoredForm, RoundTripKeepsEachSupportedType)
{
    TParams L;
    L.CreateParam(ftUnknown, "s", ptInput)->SetAsString("O'Brien");
    L.CreateParam(ftUnknown, "m", ptInput)->SetAsMemo("memo");
    L.CreateParam(ftUnknown, "f", ptOutput)->SetAsFloat(0.1);
    L.CreateParam(ftUnknown, "c", ptInputOutput)->SetAsCurrency(1.5);
    L.CreateParam(ftUnknown, "t", ptResult)->SetAsBoolean(true);
    L.CreateParam(ftUnknown, "d", ptInput)->SetAsDate(36526);
    L.CreateParam(ftUnknown, "tm", ptInput)->SetAsTime(0.5);
    L.CreateParam(ftUnknown, "dt", ptInput)->SetAsDateTime(36526.25);
    // 65535 does not fit a signed 16-bit number and -2 in the next line needs the sign, so
    // together they show that both 16-bit types are widened correctly.
    L.CreateParam(ftUnknown, "w", ptInput)->SetAsWord(65535);
    L.CreateParam(ftUnknown, "sm", ptInput)->SetAsSmallInt(-2);
    L.CreateParam(ftUnknown, "blob", ptInput)->SetAsBlob(std::string("\0\1\2", 3));
    L.CreateParam(ftUnknown, "unbound", ptInput);
    TParams Back;
    Read(Back, Written(L));
    EXPECT_TRUE(Back.IsEqual(L));
    // Checked on its own because the value starts with a zero byte: it survives only if the stored
    // size is used and not a terminator.
    EXPECT_EQ(Back.ParamByName("blob").GetAsString(), std::string("\0\1\2", 3));
}

TEST(ParamStoredForm, TypesThatComeBackChanged)
{
    TParams L;
    host::TMemoryStream S;
    S.WriteBuffer("\x89PNG", 4);
    L.CreateParam(ftUnknown, "g", ptInput)->LoadFromStream(S, ftGraphic);
    host::TMemoryStream Twelve;
    Twelve.WriteBuffer("12", 2);
    L.CreateParam(ftUnknown, "ai", ptInput)->LoadFromStream(Twelve, ftAutoInc);
    // The stream is loaded a second time without a rewind, and both parameters must still hold all
    // four bytes, so LoadFromStream cannot depend on the current position.
    L.CreateParam(ftUnknown, "vb", ptInput)->LoadFromStream(S, ftVarBytes);
    TParams Back;
    Read(Back, Written(L));
    EXPECT_EQ(Back.ParamByName("g").DataType(), ftBlob);
    EXPECT_EQ(Back.ParamByName("g").GetAsString(), "\x89PNG");
    EXPECT_EQ(Back.ParamByName("ai").DataType(), ftInteger);
    EXPECT_EQ(Back.ParamByName("ai").GetAsInteger(), 12);
    EXPECT_EQ(Back.ParamByName("vb").DataType(), ftVarBytes) << "raw bytes are read back as written";
    EXPECT_EQ(Back.ParamByName("vb").GetAsString(), "\x89PNG");

    // A BCD entry can only come from elsewhere: it keeps its type and reads as 0.
    TParams Bcd;
    // The eight value bytes are deliberately not zero, so the 0 read below shows that they are
    // skipped and not interpreted.
    Read(Bcd, U16(1) + U16(1) + "\x01p" + char(ptInput) + char(ftBCD) + U16(8) + std::string(8, '\7') + '\0' + '\1');
    EXPECT_EQ(Bcd.GetParam(0).DataType(), ftBCD);
    EXPECT_EQ(Bcd.GetParam(0).GetAsInteger(), 0);
}

TEST(ParamStoredForm, ValueLimitIs2048Bytes)
{
    TParams L;
    L.CreateParam(ftUnknown, "name", ptInput)->SetAsString(std::string(2048, 'x'));
    const std::string Bytes = Written(L);
    // The offset skips version and count (4), the length byte (1), "name" (4) and the direction
    // and type bytes (2). The value size therefore sits at offset 11.
    EXPECT_EQ(Bytes.substr(4 + 1 + 4 + 2, 2), U16(2048));
    L.GetParam(0).SetAsString(std::string(2049, 'x'));
    try {
        Written(L);
        ADD_FAILURE();
    } catch (const host::EDatabaseError& E) {
        // The number in the message is the limit, not the actual size of 2049.
        EXPECT_STREQ(E.what(), "Parameter 'name' too big: 2048");
    }
    TParams BCD;
    // A BCD value is refused by the writer even when it is as small as 1.
    BCD.CreateParam(ftUnknown, "b", ptInput)->SetAsBCD(host::Currency(1));
    EXPECT_THROW(Written(BCD), host::EDatabaseError);
}

TEST(ParamStoredForm, RepeatedNameWritesTheFirstEntryTwice)
{
    TParams L;
    L.CreateParam(ftUnknown, "ID", ptInput)->SetAsInteger(1);
    L.CreateParam(ftUnknown, "id", ptOutput)->SetAsInteger(2);
    // The names differ only in case. The count stays 2, but the second entry's value 2 and its
    // direction ptOutput do not reach the stream.
    EXPECT_EQ(Written(L), U16(1) + U16(2) + IntEntry("ID", 1, false) + IntEntry("ID", 1, false));
}

TEST(ParamStoredForm, NullStringIsWrittenAsTheTextZero)
{
    TParams L;
    L.CreateParam(ftUnknown, "s", ptInput)->SetAsString("x");
    L.GetParam(0).Clear();
    // Clear leaves the type ftString, so an entry still needs value bytes: size 1 and the text
    // "0". The first flag after it marks null, and on reading that flag wins over the text.
    EXPECT_EQ(Written(L), U16(1) + U16(1) + "\x01s" + char(ptInput) + char(ftString) + U16(1) + "0" + '\1' + '\1');
    TParams Back;
    Read(Back, Written(L));
    EXPECT_TRUE(Back.GetParam(0).IsNull());
    EXPECT_EQ(Back.GetParam(0).GetAsString(), "");
}

TEST(ParamStoredForm, NameLongerThan255BytesIsRefusedWhenWriting)
{
    TParams L;
    L.CreateParam(ftUnknown, std::string(255, 'n'), ptInput);
    // 4 bytes of header, 1 length byte, 255 name bytes and 4 bytes for direction, type and flags.
    // 255 is the largest length one byte can hold.
    EXPECT_EQ(Written(L).size(), 4u + 1 + 255 + 4);
    L.CreateParam(ftUnknown, std::string(256, 'n'), ptInput);
    host::TMemoryStream S;
    // The valid first entry comes before the long name, so the empty stream shows that nothing is
    // put out until the whole list has proved writable.
    EXPECT_THROW(L.WriteBinaryData(S), host::EWriteError);
    EXPECT_EQ(S.Size(), 0) << "nothing half-written";
}

namespace {

struct RefusedCase {
    const char* What;
    std::string Bytes;
};

// 4 + 12 + 12 = 28 bytes, which gives the loop in RefusedCases 27 proper prefixes.
const std::string Good = U16(1) + U16(2) + IntEntry("a", 5, false) + IntEntry("b", 6, false);

std::vector<RefusedCase> RefusedCases()
{
    // Each block breaks one rule and is otherwise well formed where possible: the 2049-byte value
    // is fully present, so only the limit can refuse it, and the two-byte integer has all its
    // flags. The huge count and name length must fail against the bytes that are there.
    std::vector<RefusedCase> Cases = {
        {"version 3", U16(3) + U16(0)},
        {"value size above 2048", U16(1) + U16(1) + "\x01s" + char(ptInput) + char(ftString) + U16(2049)
                                      + std::string(2049, 'x') + '\0' + '\1'},
        {"count beyond the block", U16(2) + U32(0xFFFFFFFF)},
        {"name beyond the block", U16(2) + U32(1) + U32(0x7FFFFFFF) + "abc"},
        {"value beyond the block", U16(1) + U16(1) + "\x01s" + char(ptInput) + char(ftString) + U16(100) + "ab"},
        {"short integer value", U16(1) + U16(1) + "\x01i" + char(ptInput) + char(ftInteger) + U16(2) + "ab" + '\0' + '\1'},
        {"type beyond the enumeration", U16(1) + U16(1) + "\x01i" + char(ptInput) + char(40) + U16(0) + '\0' + '\1'},
        {"bytes of a typed binary", U16(1) + U16(1) + "\x01i" + char(ptInput) + char(ftTypedBinary) + U16(0) + '\0' + '\1'},
        {"empty block", ""},
    };
    for (std::size_t Cut = 1; Cut < Good.size(); ++Cut)
        Cases.push_back({"a valid block cut short", Good.substr(0, Cut)});
    return Cases;
}

}  // namespace

TEST(ParamStoredForm, RefusedBlockLeavesTheCollectionAsItWas)
{
    TParams Check;
    // Proves that the uncut block is readable; otherwise its prefixes might be refused for some
    // other reason.
    Read(Check, Good);
    ASSERT_EQ(Check.Count(), 2);
    for (const auto& C : RefusedCases()) {
        SCOPED_TRACE(C.What + std::string(" ") + std::to_string(C.Bytes.size()));
        TParams L, Before;
        L.CreateParam(ftUnknown, "kept", ptInput)->SetAsString("v");
        Before.Assign(&L);
        EXPECT_THROW(Read(L, C.Bytes), host::Exception);
        // A cut at 27 bytes fails only on the last flag, when the first entry is already complete.
        // Even then neither that entry nor the loss of "kept" may show.
        EXPECT_TRUE(L.IsEqual(Before));
    }
    TParams L;
    try {
        // Only the version is present, so it must be judged before the count is read.
        Read(L, U16(3));
        ADD_FAILURE();
    } catch (const host::EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Invalid version");
    }
}

TEST(ParamStoredForm, DataIsDefinedOnlyForAListWithEntries)
{
    TExposedParams L;
    std::vector<host::TFormProperty> Out;
    {
        host::TWriter W(nullptr, "Params.", Out);
        L.DefineProperties(W);
    }
    EXPECT_TRUE(Out.empty()) << "an empty list stores no Data";

    Sample(L);
    {
        host::TWriter W(nullptr, "Params.", Out);
        L.DefineProperties(W);
    }
    ASSERT_EQ(Out.size(), 1u);
    EXPECT_EQ(Out[0].Name, "Params.Data");
    EXPECT_EQ(Out[0].Value.Text, Written(L));

    TExposedParams Back;
    // The writer adds the prefix "Params." to the name, while the reader is given the bare name
    // "Data".
    host::TReader R(nullptr, "Data", Out[0].Value);
    Back.DefineProperties(R);
    EXPECT_TRUE(R.Found());
    EXPECT_TRUE(Back.IsEqual(L));
}
