// The parameter collection: ownership, lookups by name, copying and values by name lists.
#include "components/Params.h"

#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace rowfeed;

// Follows ownership through each way in and out of a list. CreateParam and the constructor that
// takes a list both register the parameter, and deleting a parameter directly unregisters it.
TEST(ParamList, EntriesAndBackReferencesStayInStep)
{
    TParams L;
    TParam* A = L.CreateParam(ftInteger, "a", ptInput);
    auto B = std::make_unique<TParam>(&L, ptOutput);
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(A->ParamList(), &L);
    EXPECT_EQ(A->DataType(), ftInteger);
    EXPECT_EQ(A->ParamType(), ptInput);
    B.reset();    // a destroyed parameter leaves its list
    EXPECT_EQ(L.Count(), 1);
    // RemoveParam detaches without deleting, so from here the test owns A and must free it or hand
    // it on.
    L.RemoveParam(A);
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(A->ParamList(), nullptr);
    std::unique_ptr<TParam> Owned(A);
    // The unique_ptr lets go in the same call that gives the parameter to the list; keeping it
    // would delete the object twice once Clear has run.
    L.AddParam(Owned.release());
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

// The names differ only in case. Looking up "id" still yields the "ID" entry, since the search
// stops at the first match and does not prefer an exact spelling.
TEST(ParamList, NamesResolveToTheFirstEntryWithoutRegardToCase)
{
    TParams L;
    TParam* Upper = L.CreateParam(ftInteger, "ID", ptUnknown);
    L.CreateParam(ftString, "id", ptUnknown);
    EXPECT_EQ(&L.GetParam(1), Upper);
    EXPECT_EQ(&L.ParamByName("id"), Upper);
    EXPECT_EQ(&L.ParamByName("ID"), Upper);
    EXPECT_EQ(L.FindParam("Id"), Upper);
    EXPECT_EQ(L.FindParam("none"), nullptr);
    try {
        L.ParamByName("none");
        ADD_FAILURE();
    } catch (const host::EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Parameter 'none' not found.");
    }
    EXPECT_THROW(L.GetParam(2), host::EListError);
    EXPECT_THROW(L.GetParam(-1), host::EListError);
}

TEST(ParamList, AssignCopiesEveryPositionAndIsEqual)
{
    TParams Source;
    Source.CreateParam(ftUnknown, "a", ptInput)->SetAsInteger(1);
    Source.CreateParam(ftUnknown, "b", ptOutput)->SetAsString("x");
    // Clearing after setting leaves a typed null, so the copy has to carry the null state as well
    // as the type.
    Source.GetParam(1).Clear();
    TParams Copy;
    // An entry already in the target must disappear: the count afterwards is 2, not 3.
    Copy.CreateParam(ftUnknown, "old", ptUnknown);
    Copy.Assign(&Source);
    EXPECT_EQ(Copy.Count(), 2);
    EXPECT_TRUE(Copy.IsEqual(Source));
    EXPECT_EQ(Copy.GetParam(1).ParamType(), ptOutput);
    EXPECT_TRUE(Copy.GetParam(1).IsNull());

    // One differing value is enough to make the lists unequal, while two empty lists are equal.
    Copy.GetParam(0).SetAsInteger(2);
    EXPECT_FALSE(Copy.IsEqual(Source));
    EXPECT_TRUE(TParams().IsEqual(TParams()));
}

// Only entries of the target whose name occurs in the source receive a value. The source's "x" is
// not added, and "name", which has no partner, keeps its text.
TEST(ParamList, AssignValuesMatchesNamesWithCase)
{
    TParams Target;
    Target.CreateParam(ftUnknown, "ID", ptInput);
    Target.CreateParam(ftUnknown, "name", ptUnknown);
    Target.GetParam(1).SetAsString("kept");
    TParams Source;
    Source.CreateParam(ftUnknown, "x", ptUnknown)->SetAsInteger(5);
    Source.CreateParam(ftUnknown, "ID", ptOutput)->SetAsInteger(6);
    Target.AssignValues(Source);
    EXPECT_EQ(Target.Count(), 2);
    EXPECT_EQ(Target.GetParam(0).GetAsInteger(), 6);
    EXPECT_EQ(Target.GetParam(0).ParamType(), ptInput) << "a direction already set is kept";
    EXPECT_EQ(Target.GetParam(1).GetAsString(), "kept");

    // "Id" and "ID" do not match here, unlike in ParamByName, which ignores case.
    TParams Only;
    Only.CreateParam(ftUnknown, "Id", ptUnknown)->SetAsInteger(9);
    TParams Upper;
    Upper.CreateParam(ftUnknown, "ID", ptUnknown);
    Upper.AssignValues(Only);
    EXPECT_FALSE(Upper.GetParam(0).Bound());
}

TEST(ParamList, ValuesByNameLists)
{
    TParams L;
    L.CreateParam(ftUnknown, "A", ptUnknown)->SetAsInteger(1);
    L.CreateParam(ftUnknown, "B", ptUnknown)->SetAsString("b");

    // A semicolon in the name list makes the result a zero-based array in the order of the names;
    // a single plain name returns the bare value.
    const host::Variant Both = L.GetParamValue("A;B");
    ASSERT_TRUE(Both.IsArray());
    EXPECT_EQ(Both.ArrayLowBound(), 0);
    EXPECT_EQ(Both.ArrayHighBound(), 1);
    EXPECT_EQ(Both[0].AsInteger(), 1);
    EXPECT_EQ(Both[1].AsString(), "b");
    EXPECT_EQ(L.GetParamValue("A").AsInteger(), 1);
    // The separator alone decides on the array, so one name gives bounds 0 to 0. Blanks around the
    // name are dropped and the trailing semicolon adds no empty name.
    const host::Variant One = L.GetParamValue(" a ;");
    ASSERT_TRUE(One.IsArray());
    EXPECT_EQ(One.ArrayHighBound(), 0);

    // Values are paired with names by position: B gets 2.5 and A gets 7. The type follows the new
    // value, so B turns from string to float.
    L.SetParamValue("b; A", host::VarArrayOf({host::Variant(2.5), host::Variant(7)}));
    EXPECT_EQ(L.ParamByName("B").DataType(), ftFloat);
    EXPECT_EQ(L.ParamByName("A").GetAsInteger(), 7);
    L.SetParamValue("A", host::Variant("t"));
    EXPECT_EQ(L.ParamByName("A").DataType(), ftString);

    std::vector<TParam*> List;
    // The pointers come back in the order asked for, not in list order. One unknown name among
    // known ones raises.
    L.GetParamList(List, "B;A");
    ASSERT_EQ(List.size(), 2u);
    EXPECT_EQ(List[0]->Name(), "B");
    EXPECT_THROW(L.GetParamList(List, "A;C"), host::EDatabaseError);
    EXPECT_THROW(L.GetParamValue("C"), host::EDatabaseError);
    EXPECT_THROW(L.SetParamValue("C", 1), host::EDatabaseError);
}

TEST(ParamList, AddingAParameterOfAnotherListMovesIt)
{
    // The lists are on the heap so that both can be destroyed inside the test, where a parameter
    // owned twice would be freed twice.
    auto First = std::make_unique<TParams>();
    auto Second = std::make_unique<TParams>();
    TParam* P = First->CreateParam(ftInteger, "p", ptInput);
    First->CreateParam(ftInteger, "q", ptInput);
    // No RemoveParam is needed first: AddParam takes the parameter out of its former list and
    // redirects its back reference.
    Second->AddParam(P);
    EXPECT_EQ(P->ParamList(), Second.get());
    EXPECT_EQ(First->Count(), 1);
    EXPECT_EQ(First->FindParam("p"), nullptr);
    EXPECT_EQ(Second->FindParam("p"), P);

    // Added again to the list it is in: it moves to the end, still one entry.
    Second->CreateParam(ftInteger, "r", ptInput);
    Second->AddParam(P);
    ASSERT_EQ(Second->Count(), 2);
    EXPECT_EQ(&Second->GetParam(1), P);

    First.reset();     // each list frees only what it owns
    Second.reset();
}

// Copying that empties the target before reading the source would lose everything here. The four
// forms run in turn on the same list, so each must leave it intact for the next.
TEST(ParamList, AssigningToItselfChangesNothing)
{
    TParams L;
    L.CreateParam(ftInteger, "n", ptInput)->SetAsInteger(5);
    L.CreateParam(ftString, "s", ptOutput)->SetAsString("keep me");
    const std::function<void()> SelfAssignments[] = {
        [&] { L.GetParam(0).Assign(&L.GetParam(0)); },
        [&] { L.GetParam(1).AssignParam(&L.GetParam(1)); },
        [&] { L.Assign(&L); },
        [&] { L.AssignValues(L); },
    };
    for (const auto& Assign : SelfAssignments) {
        Assign();
        // The check is fatal because the lines after it index both entries.
        ASSERT_EQ(L.Count(), 2);
        EXPECT_EQ(L.GetParam(0).GetAsInteger(), 5);
        EXPECT_EQ(L.GetParam(0).DataType(), ftInteger);
        EXPECT_EQ(L.GetParam(1).GetAsString(), "keep me");
        EXPECT_EQ(L.GetParam(1).ParamType(), ptOutput);
    }
}
