// Finding parameter markers in SQL text and rebuilding a list for new text.
#include "components/ParamText.h"
#include "components/Params.h"

#include <gtest/gtest.h>

using namespace rowfeed;

namespace {

// Keeps list order and repeated names, so one vector comparison checks count, order and spelling
// together.
std::vector<std::string> NamesOf(const TParams& List)
{
    std::vector<std::string> Names;
    for (int I = 0; I < List.Count(); ++I)
        Names.push_back(List.GetParam(I).Name());
    return Names;
}

struct ScanCase {
    const char* Text;
    std::vector<std::string> Names;
};

// The rows fix where a name ends: at a blank, comma, semicolon, closing parenthesis, line end or
// comment start, but not at "+" or a tab. A double colon is no marker, so in "10:::p" the first
// two are skipped and the third starts "p". A repeated name gives one entry per occurrence, and a
// lone colon gives an empty name.
const ScanCase ScanCases[] = {
    {"select * from t where a = :a and b = :b", {"a", "b"}},
    {"where x = :p1+1", {"p1+1"}},
    {"where x in (:a,:b)", {"a", "b"}},
    {"where x = ':a'", {}},
    {"where x = \":a\"", {}},
    {"where x = :\"my param\"", {"my param"}},
    {"where x = :'my param' and y = 1", {"my param"}},
    {"where t = '10::30'", {}},
    {"where t = 10::30", {}},
    {"where t = 10:::p", {"p"}},
    {"where a = :id or b = :id", {"id", "id"}},
    {"where a = :idx and b = :id", {"idx", "id"}},
    {"select :a\r\nfrom t where b = :b\r\n", {"a", "b"}},
    {"exec p :a;select :b", {"a", "b"}},
    {"where a =:a\t= 1", {"a\t="}},
    {"where a = :t.c(1) ", {"t.c(1"}},
    {"where a = 'it''s' and b = :b", {"b"}},
    {"where a = :", {""}},
    {"select ':a' + :b + ':c'", {"b"}},
    {"", {}},
    // A quote of the other kind inside a string, a name or a comment opens nothing.
    {"where s <> '5\"' and s = ':c'", {}},
    {"where \"it's\" = :a and b = ':c'", {"a"}},
    {"where [it's] = :a and b = ':c'", {"a"}},
    {"where [a]]:b] = :c", {"c"}},
    {"where \"x\"\":y\" = :a", {"a"}},
    {"select 1 -- it's :x\r\nwhere a = :a", {"a"}},
    {"select 1 -- :x", {}},
    {"/* it's :x */ where a = :a", {"a"}},
    {"/* outer /* inner */ :x */ where a = :a", {"a"}},
    {"/* never closed :x", {}},
    {"where a = :a--:b\r\n", {"a"}},
    {"where a = :a/*:b*/", {"a"}},
    {"where a = :x[it's :y] and b = :b", {"x[it's :y]", "b"}},
};

}  // namespace

TEST(ParamScan, FindsEachMarkerOutsideLiterals)
{
    for (const auto& C : ScanCases) {
        SCOPED_TRACE(C.Text);
        TParams List;
        ScanParamNames(C.Text, &List);
        EXPECT_EQ(NamesOf(List), C.Names);
        for (int I = 0; I < List.Count(); ++I) {
            // The text says nothing about type or direction, so both must stay unknown.
            EXPECT_EQ(List.GetParam(I).DataType(), ftUnknown);
            EXPECT_EQ(List.GetParam(I).ParamType(), ptUnknown);
        }
    }
}

TEST(ParamScan, WithoutListOnlyScans)
{
    // A null list is allowed; the call then has nowhere to store the names.
    ScanParamNames("select :a", nullptr);
    const auto Markers = FindParamMarkers("x = :a and y = :\"b c\"");
    ASSERT_EQ(Markers.size(), 2u);
    // Start is the index of the colon and End lies one past the marker. ":a" fills 4 and 5, hence
    // 4 and 6. The second marker runs from 15 to its closing quote at 20, so End is 21, while Name
    // leaves the quotes out.
    EXPECT_EQ(Markers[0].Start, 4u);
    EXPECT_EQ(Markers[0].End, 6u);
    EXPECT_FALSE(Markers[0].Quoted);
    EXPECT_EQ(Markers[1].Name, "b c");
    EXPECT_TRUE(Markers[1].Quoted);
    EXPECT_EQ(Markers[1].End, 21u);
}

// The order and number of entries come from the new text, and the old list only supplies type,
// value, direction and bound state for names found in both. Here "b" is carried over, "c" starts
// out unknown and "a" is dropped.
TEST(ParamScan, NewTextKeepsValuesOfSurvivingNames)
{
    TParams Old;
    ScanParamNames("select :a, :b", &Old);
    Old.ParamByName("a").SetAsInteger(1);
    Old.ParamByName("b").SetAsString("kept");
    Old.ParamByName("b").SetParamType(ptInput);

    const auto New = ParamsForText("select :b, :c", Old);
    // Fatal on failure, because the lookups below would raise for a missing name.
    ASSERT_EQ(NamesOf(*New), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(New->ParamByName("b").DataType(), ftString);
    EXPECT_EQ(New->ParamByName("b").GetAsString(), "kept");
    EXPECT_EQ(New->ParamByName("b").ParamType(), ptInput);
    EXPECT_TRUE(New->ParamByName("b").Bound());
    EXPECT_EQ(New->ParamByName("c").DataType(), ftUnknown);
    EXPECT_FALSE(New->ParamByName("c").Bound());
    EXPECT_EQ(New->FindParam("a"), nullptr);
}

// ParamByName would find "Id" under either spelling, so the untyped result shows that carrying
// values over compares names exactly.
TEST(ParamScan, SurvivalByNameIsCaseSensitive)
{
    TParams Old;
    ScanParamNames("select :Id", &Old);
    Old.ParamByName("Id").SetAsInteger(7);
    const auto New = ParamsForText("select :ID", Old);
    EXPECT_EQ(New->ParamByName("ID").DataType(), ftUnknown);
}
