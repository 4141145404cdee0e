// TList and TStringList: positions, index errors, text forms, sorting and notification.
#include "host/classes/Errors.h"
#include "host/classes/List.h"
#include "host/classes/StringList.h"
#include "tests/classes/ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace host;

namespace {

// Copies the lines out by index, so a test can compare content and order in one step; an empty
// list gives an empty vector.
std::vector<std::string> LinesOf(const TStrings& S) {
    std::vector<std::string> Result;
    for (int I = 0; I < S.Count(); ++I)
        Result.push_back(S[I]);
    return Result;
}

} // namespace

// Follows one list through each edit. The list holds the addresses of the locals, so the
// expectations compare pointers, while the sort compares the integers behind them.
TEST(List, EditsKeepOrder) {
    int A = 1, B = 2, C = 3, D = 4;
    TList L;
    L.Add(&A);
    L.Add(&C);
    L.Insert(1, &B);
    // Index 3 equals Count here, so this insert appends. One past that is refused, as the next
    // test shows.
    L.Insert(3, &D);
    L.Move(3, 0);                   // D A B C
    L.Exchange(1, 3);               // D C B A
    EXPECT_EQ(L.IndexOf(&C), 1);
    // Remove returns the position the item had before it went, and -1 once the item is no longer
    // there.
    EXPECT_EQ(L.Remove(&B), 2);     // D C A
    EXPECT_EQ(L.Remove(&B), -1);
    // The callback gets the stored pointers themselves, not pointers to slots. Subtracting cannot
    // overflow for values 1 to 4; D C A (4, 3, 1) becomes A C D.
    L.Sort([](void* X, void* Y) { return *static_cast<int*>(X) - *static_cast<int*>(Y); });
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L[0], &A);
    EXPECT_EQ(L[1], &C);
    EXPECT_EQ(L.Last(), &D);
    L.Delete(0);
    EXPECT_EQ(L.First(), &C);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

TEST(List, IndexOutsideRaisesListIndexError) {
    int A = 1;
    TList L;
    L.Add(&A);
    // The lambdas share one list holding a single item, so a refused call must leave it untouched
    // for the next case. Insert(3) fails although Insert(1) would append, and Exchange(0, 2)
    // reports 2, the index at fault.
    const std::vector<std::pair<std::function<void()>, const char*>> Cases = {
        {[&] { L.Items(1); }, "List index out of bounds (1)"},
        {[&] { L.Items(-1); }, "List index out of bounds (-1)"},
        {[&] { L.Delete(5); }, "List index out of bounds (5)"},
        {[&] { L.Insert(3, &A); }, "List index out of bounds (3)"},
        {[&] { L.Exchange(0, 2); }, "List index out of bounds (2)"},
        {[&] { L.SetItems(1, &A); }, "List index out of bounds (1)"},
    };
    for (const auto& [F, Message] : Cases) {
        SCOPED_TRACE(Message);
        EXPECT_THROW(F(), EListError);
        // F runs a second time here, once for the type and once for the message, which works
        // because a failed call changes nothing.
        EXPECT_EQ(ErrorOf(F), Message);
    }
    EXPECT_EQ(L.Count(), 1);
}

TEST(StringList, TextEndsEveryLineWithCrLf) {
    TStringList S;
    S.Add("select *");
    S.Add("from t");
    EXPECT_EQ(S.Text(), "select *\r\nfrom t\r\n");
    S.Clear();
    EXPECT_EQ(S.Text(), "");
    // A list with one empty line must differ from an empty list: the first gives a lone line end,
    // the second gives no text at all.
    S.Add("");
    EXPECT_EQ(S.Text(), "\r\n");
}

TEST(StringList, SetTextSplitsAtCrLfCrAndLf) {
    struct Case { const char* Text; std::vector<std::string> Lines; };
    // CR followed by LF is one break, but LF followed by CR is two, hence the empty line in the
    // last case. A break at the very end closes its line and does not open another, so "a\rb\r"
    // has two lines.
    const Case Cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        TStringList S;
        S.SetText(C.Text);
        EXPECT_EQ(LinesOf(S), C.Lines);
    }
}

TEST(StringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
    TStringList S;
    S.SetText("Alpha\nbeta\nÄpfel\nkey=Value");
    EXPECT_EQ(S.IndexOf("ALPHA"), 0);
    // Ignoring case has to reach beyond ASCII, since Ä and ä must match here.
    EXPECT_EQ(S.IndexOf("äpfel"), 2);
    EXPECT_EQ(S.IndexOf("gamma"), -1);
    EXPECT_EQ(S.IndexOfName("KEY"), 3);
    EXPECT_EQ(S.Values("Key"), "Value");
    EXPECT_EQ(S.Names(3), "key");
    // "Alpha" has no equals sign, so its name part is empty.
    EXPECT_EQ(S.Names(0), "");
    S.SetValues("other", "1");
    // The match ignores case, but the whole line is rewritten with the name as passed, so
    // "key=Value" turns into "KEY=2" and keeps index 3.
    S.SetValues("KEY", "2");
    EXPECT_EQ(S[3], "KEY=2");
    EXPECT_EQ(S[4], "other=1");
    // Setting an empty value removes the line; it does not leave "other=" behind.
    S.SetValues("other", "");
    EXPECT_EQ(S.IndexOfName("other"), -1);
    S.SetCaseSensitive(true);
    EXPECT_EQ(S.IndexOf("ALPHA"), -1);
    EXPECT_EQ(S.IndexOf("Alpha"), 0);
}

TEST(StringList, SortedListHonoursDuplicates) {
    struct Case { TDuplicates Mode; std::vector<std::string> Lines; bool Raises; };
    // Lines is the expected content after adding "c", "B", "a" and then "b", which equals "B" when
    // case is ignored.
    const Case Cases[] = {
        {dupIgnore, {"a", "B", "c"}, false},
        {dupAccept, {"a", "b", "B", "c"}, false},   // a new equal line goes before the old
        {dupError, {"a", "B", "c"}, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Mode);
        TStringList S;
        S.SetSorted(true);
        S.SetDuplicates(C.Mode);
        S.Add("c");
        S.Add("B");
        // On a sorted list Add returns the place the line was sorted to, here the front, not the
        // last index.
        EXPECT_EQ(S.Add("a"), 0);
        if (C.Raises) {
            EXPECT_EQ(ErrorOf([&] { S.Add("b"); }), "Duplicates not allowed");
        } else {
            const int Index = S.Add("b");
            // Index 1 holds for both modes for different reasons: dupIgnore reports the "B"
            // already there, while dupAccept puts "b" there and moves "B" to 2.
            EXPECT_EQ(Index, 1);
        }
        EXPECT_EQ(LinesOf(S), C.Lines);
        if (C.Mode == dupIgnore) {
            TStringList Owner;
            EXPECT_EQ(S.AddObject("A", &Owner), 0);
            EXPECT_EQ(S.Objects(0), nullptr);        // the line present keeps its object
        }
        int Found = -1;
        EXPECT_TRUE(S.Find("b", Found));
        // With dupAccept both 1 and 2 hold an equal line, and Find reports the first of them.
        EXPECT_EQ(Found, 1);
        EXPECT_FALSE(S.Find("bb", Found));
        // A miss still sets Found, to the place where the line would go. "bb" sorts just before
        // "c", the last line: 2 of three lines, or 3 of four.
        EXPECT_EQ(Found, static_cast<int>(C.Lines.size()) - 1);
    }
}

TEST(StringList, SortedListRefusesPositionalEdits) {
    TStringList S;
    S.SetText("b\na");
    // Turning sorting on reorders the lines already present; it does not wait for the next Add.
    S.SetSorted(true);
    EXPECT_EQ(LinesOf(S), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ErrorOf([&] { S.Insert(0, "z"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(ErrorOf([&] { S.SetStrings(0, "z"); }), "Operation not allowed on sorted list");
    // Index 2 equals Count, one past the last line.
    EXPECT_THROW(S.Delete(2), EStringListError);
    EXPECT_EQ(ErrorOf([&] { S.Strings(2); }), "List index out of bounds (2)");
}

TEST(StringList, ChangeNotificationFiresOncePerUpdateBlock) {
    // Changing and Changed are the totals expected for the whole Op, however many edits it makes.
    struct Case { const char* Name; std::function<void(TStringList&)> Op; int Changing, Changed; };
    TStringList Other;
    Other.SetText("x\ny\nz");
    // The list holds one line when each Op starts. The second Clear in ClearEmpty finds nothing to
    // remove and stays silent, whereas sorting a single line or setting a null object still
    // notifies.
    const Case Cases[] = {
        {"Add", [](TStringList& S) { S.Add("n"); }, 1, 1},
        {"Assign", [&](TStringList& S) { S.Assign(&Other); }, 1, 1},
        {"SetText", [](TStringList& S) { S.SetText("1\n2\n3"); }, 1, 1},
        {"AddStrings", [&](TStringList& S) { S.AddStrings(Other); }, 1, 1},
        {"Block", [](TStringList& S) {
             S.BeginUpdate();
             S.Add("1");
             // Update blocks nest: the inner EndUpdate must not notify, because the outer block is
             // still open and another Add follows.
             S.BeginUpdate();
             S.Delete(0);
             S.EndUpdate();
             S.Add("2");
             S.EndUpdate();
         }, 1, 1},
        {"ClearEmpty", [](TStringList& S) { S.Clear(); S.Clear(); }, 1, 1},
        {"Objects", [](TStringList& S) { S.SetObjects(0, nullptr); }, 1, 1},
        {"Sort", [](TStringList& S) { S.Sort(); }, 1, 1},
        {"AddObject", [](TStringList& S) { S.AddObject("o", &S); }, 1, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TStringList S;
        // Added before the handlers are attached, so it is not counted.
        S.Add("first");
        int Changing = 0, Changed = 0;
        int CountAtChanging = -1;
        S.OnChanging = [&](TObject* Sender) {
            EXPECT_EQ(Sender, &S);
            ++Changing;
            CountAtChanging = S.Count();
        };
        S.OnChange = [&](TObject*) { ++Changed; };
        C.Op(S);
        EXPECT_EQ(Changing, C.Changing);
        EXPECT_EQ(Changed, C.Changed);
        // The counter starts at -1, so 1 shows both that OnChanging ran and that it still saw only
        // "first".
        EXPECT_EQ(CountAtChanging, 1);     // before the change
    }
}

TEST(StringList, CommaTextQuotesWhereNeeded) {
    TStringList S;
    S.SetText("plain\ntwo words\nsay \"hi\"\n\na,b");
    const std::string Comma = S.CommaText();
    // Blanks, quotes and commas force quoting, and inner quotes are doubled. The empty line is
    // written as a quoted empty item so that it survives the way back.
    EXPECT_EQ(Comma, "plain,\"two words\",\"say \"\"hi\"\"\",\"\",\"a,b\"");
    TStringList Back;
    Back.SetCommaText(Comma);
    EXPECT_TRUE(Back.Equals(S));
    // Outside quotes a blank separates items just as a comma does, and the blank after the comma
    // adds no empty item.
    Back.SetCommaText("a b, c");
    EXPECT_EQ(LinesOf(Back), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringList, AssignFromAnotherKindRaisesCannotAssign) {
    // TOther brings no class information of its own, so the message names its base, TPersistent.
    class TOther : public TPersistent {};
    TOther Other;
    TStringList S;
    EXPECT_EQ(ErrorOf([&] { S.Assign(&Other); }), "Cannot assign a TPersistent to a TStringList");
    EXPECT_EQ(ErrorOf([&] { S.Assign(nullptr); }), "Cannot assign a nil to a TStringList");
    EXPECT_THROW(S.Assign(nullptr), EConvertError);
}
