// Variant: kinds, the host's conversion rules (with their errors), arrays and comparison.
#include "host/variants/Variant.h"

#include <gtest/gtest.h>

#include <functional>

using namespace host;

namespace {

// Pins down how a Variant stores, converts, compares and copies values, as a caller sees it
// through the As methods, the Var functions and the operators. The larger tests walk a table of
// rows whose braces build the Variant implicitly, so the C++ type of a literal picks the kind
// under test. SCOPED_TRACE names the row in a failure, and the EXPECT macros let the remaining
// rows run. The tests share only this day number, to which a fraction adds the time of day.
const TDateTime Jan31 = 45322;                              // 2024-01-31

TEST(Variant, KindsFollowTheStoredType) {
    struct Case { Variant Value; TVarType Type; };
    // A float is widened to varDouble, and a char, a literal and a std::string share varString. An
    // array's kind is varArray or-ed with the kind of its elements, which is varVariant for
    // VarArrayOf because its elements may differ.
    const Case Cases[] = {
        {Variant(), varEmpty},
        {Null(), varNull},
        {static_cast<short>(1), varSmallint},
        {1, varInteger},
        {static_cast<unsigned char>(1), varByte},
        {static_cast<std::int64_t>(1), varInt64},
        {1.0, varDouble},
        {1.0f, varDouble},
        {Currency(1), varCurrency},
        {VarFromDateTime(Jan31), varDate},
        {"x", varString},
        {std::string("x"), varString},
        {'x', varString},
        {true, varBoolean},
        {VarArrayOf({1, "a"}), varArray | varVariant},
        {VarArrayCreate(0, 1, varInteger), varArray | varInteger},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(VarTypeAsText(C.Type));
        EXPECT_EQ(VarType(C.Value), C.Type);
    }
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_TRUE(VarIsClear(Null()));
    EXPECT_TRUE(VarIsArray(VarArrayOf({})));
    EXPECT_TRUE(VarIsNumeric(Currency(1)));
    EXPECT_FALSE(VarIsNumeric("1"));
    EXPECT_TRUE(VarIsStr("1"));
}

TEST(Variant, ToInteger) {
    struct Case { Variant Value; int Expected; };
    // Halves go to the even neighbour: 12.5 gives 12 but 13.5 gives 14, and -2.5 gives -2.
    // Currency holds ten-thousandths, so raw -35000 is -3.5 and becomes -4. True counts as -1,
    // both as a boolean and as text.
    const Case Cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-7", -7},
        {"12.5", 12},
        {"13.5", 14},
        {"True", -1},
        {"false", 0},
        {true, -1},
        {false, 0},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {Currency::FromRaw(25000), 2},
        {Currency::FromRaw(-35000), -4},
        {Unassigned(), 0},
        {static_cast<short>(-3), -3},
        {VarFromDateTime(1.75), 2},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(VarToStr(C.Value));
        EXPECT_EQ(C.Value.AsInteger(), C.Expected);
        // Converting by type code has to agree with the direct call, so a rule changed in one path
        // alone fails here.
        EXPECT_EQ(VarAsType(C.Value, varInteger).AsInteger(), C.Expected);
    }
}

TEST(Variant, ToText) {
    struct Case { Variant Value; const char* Expected; };
    // A date prints without its time when the fraction is zero, and a value below one day prints
    // the time alone, so 0.5 is 12:00:00. Raw currency 125000 is 12.5, without padding to four
    // decimals.
    const Case Cases[] = {
        {12, "12"},
        {static_cast<short>(-3), "-3"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {1e20, "1E20"},
        {true, "True"},
        {false, "False"},
        {Currency::FromRaw(125000), "12.5"},
        {Unassigned(), ""},
        {VarFromDateTime(Jan31), "2024-01-31"},
        {VarFromDateTime(Jan31 + 0.5), "2024-01-31 12:00:00"},
        {VarFromDateTime(0.5), "12:00:00"},
        {'x', "x"},
        {"text", "text"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(C.Value.AsString(), C.Expected);
    }
    // VarToStr turns Null into an empty text, while AsString on Null raises, as the error table
    // below expects.
    EXPECT_EQ(VarToStr(Null()), "");
}

TEST(Variant, ToOtherScalars) {
    EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
    EXPECT_EQ(Variant(" -2e3 ").AsDouble(), -2000);
    EXPECT_EQ(Variant(true).AsDouble(), -1);
    EXPECT_EQ(Unassigned().AsDouble(), 0);
    EXPECT_EQ(Variant(7).AsDouble(), 7);
    EXPECT_EQ(Variant(std::int64_t{1} << 40).AsInt64(), std::int64_t{1} << 40);
    EXPECT_EQ(Variant(100).AsSmallint(), 100);

    EXPECT_EQ(Variant("12.3456").AsCurrency().Raw(), 123456);
    EXPECT_EQ(Variant(1.5).AsCurrency().Raw(), 15000);
    EXPECT_EQ(Variant(true).AsCurrency().Raw(), -10000);
    EXPECT_EQ(Variant(5).AsCurrency().Raw(), 50000);

    struct BoolCase { Variant Value; bool Expected; };
    const BoolCase Bools[] = {
        {"True", true}, {"FALSE", false}, {"0", false}, {"2", true}, {0, false},
        {-1, true},     {0.0, false},     {Unassigned(), false}, {Currency(1), true},
    };
    for (const auto& C : Bools) {
        SCOPED_TRACE(VarToStr(C.Value));
        EXPECT_EQ(C.Value.AsBoolean(), C.Expected);
    }

    EXPECT_EQ(Variant("2024-01-31").AsDateTime(), Jan31);
    EXPECT_EQ(Variant("2024-01-31 12:00").AsDateTime(), Jan31 + 0.5);
    EXPECT_EQ(Variant(Jan31 + 0.5).AsDateTime(), Jan31 + 0.5);
    EXPECT_EQ(VarType(VarAsType(Jan31, varDate)), varDate);
    EXPECT_EQ(VarAsType("12", varInteger), Variant(12));
    EXPECT_EQ(VarType(VarAsType(12, varString)), varString);
    EXPECT_EQ(VarAsType(Unassigned(), varString).AsString(), "");
    // 200 fits an unsigned byte but not a signed one; -1 is refused in the error table below.
    EXPECT_EQ(VarType(VarAsType(200, varByte)), varByte);
}

TEST(Variant, ImpossibleConversionsRaiseTheVariantError) {
    struct Case {
        const char* What;
        std::function<void()> Convert;
        const char* Message;                               // null: only the class is checked
    };
    const Case Cases[] = {
        {"abc to integer", [] { (void)Variant("abc").AsInteger(); },
         "Could not convert variant of type (String) into type (Integer)"},
        {"null to integer", [] { (void)Null().AsInteger(); },
         "Could not convert variant of type (Null) into type (Integer)"},
        {"null to string", [] { (void)Null().AsString(); },
         "Could not convert variant of type (Null) into type (String)"},
        {"null to double", [] { (void)Null().AsDouble(); }, nullptr},
        {"null to boolean", [] { (void)Null().AsBoolean(); }, nullptr},
        {"null to date", [] { (void)Null().AsDateTime(); }, nullptr},
        {"null to currency", [] { (void)Null().AsCurrency(); }, nullptr},
        {"abc to double", [] { (void)Variant("abc").AsDouble(); }, nullptr},
        {"1,5 to double", [] { (void)Variant("1,5").AsDouble(); }, nullptr},
        {"abc to boolean", [] { (void)Variant("abc").AsBoolean(); }, nullptr},
        {"abc to date", [] { (void)Variant("abc").AsDateTime(); },
         "Could not convert variant of type (String) into type (Date)"},
        {"abc to currency", [] { (void)Variant("abc").AsCurrency(); }, nullptr},
        {"array to integer", [] { (void)VarArrayOf({1}).AsInteger(); }, nullptr},
        {"array to string", [] { (void)VarArrayOf({1}).AsString(); }, nullptr},
        {"null as integer", [] { (void)VarAsType(Null(), varInteger); }, nullptr},
        {"3e9 to integer", [] { (void)Variant(3e9).AsInteger(); },
         "Overflow while converting variant of type (Double) into type (Integer)"},
        {"text beyond 32 bits", [] { (void)Variant("3000000000").AsInteger(); }, nullptr},
        {"40000 to smallint", [] { (void)Variant(40000).AsSmallint(); }, nullptr},
        {"1e300 to currency", [] { (void)Variant(1e300).AsCurrency(); }, nullptr},
        {"-1 to byte", [] { (void)VarAsType(-1, varByte); }, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // The message is compared inside the handler, which a plain EXPECT_THROW doesn't allow. An
        // exception of another class isn't caught here: it leaves the loop, so the rows after it
        // aren't run.
        try {
            C.Convert();
            ADD_FAILURE() << "no error";
        } catch (const EVariantError& E) {
            if (C.Message) {
                EXPECT_EQ(E.Message(), C.Message);
            }
        }
    }
}

TEST(Variant, ArraysHoldSeveralValues) {
    const Variant A = VarArrayOf({1, "a", Null()});
    EXPECT_EQ(VarArrayDimCount(A), 1);
    EXPECT_EQ(VarArrayLowBound(A), 0);
    EXPECT_EQ(VarArrayHighBound(A), 2);
    EXPECT_EQ(A[0].AsInteger(), 1);
    EXPECT_EQ(A[1].AsString(), "a");
    EXPECT_TRUE(A[2].IsNull());
    EXPECT_THROW((void)A[3], EVariantError);
    EXPECT_THROW((void)A[-1], EVariantError);
    EXPECT_THROW((void)Variant(1)[0], EVariantError);
    EXPECT_THROW((void)VarArrayLowBound(A, 2), EVariantError);

    Variant Typed = VarArrayCreate(1, 3, varInteger);
    EXPECT_EQ(Typed.ArrayLowBound(), 1);
    EXPECT_EQ(VarType(Typed[1]), varInteger);
    EXPECT_EQ(Typed[3].AsInteger(), 0);
    // A typed array converts what is put into it: the text "7" is stored as the integer 7. When
    // the conversion fails, as with "x" below, the old element stays.
    Typed.PutElement(2, "7");
    EXPECT_EQ(VarType(Typed[2]), varInteger);
    EXPECT_EQ(Typed[2].AsInteger(), 7);
    EXPECT_THROW(Typed.PutElement(2, "x"), EVariantError);
    EXPECT_EQ(Typed[2].AsInteger(), 7);
    EXPECT_THROW(Typed.PutElement(4, 1), EVariantError);

    // Copies are independent.
    Variant Copy = Typed;
    Copy.PutElement(1, 9);
    EXPECT_EQ(Typed[1].AsInteger(), 0);
    EXPECT_EQ(Copy[1].AsInteger(), 9);

    // A high bound one below the low bound makes an empty array; 0 to -2 is refused, and so is
    // varNull as an element type.
    EXPECT_EQ(VarArrayHighBound(VarArrayCreate(0, -1, varVariant)), -1);
    EXPECT_THROW(VarArrayCreate(0, -2, varVariant), EVariantError);
    EXPECT_THROW(VarArrayCreate(0, 1, varNull), EVariantError);
}

TEST(Variant, CopyAndMoveKeepValues) {
    Variant S = std::string(100, 's');
    Variant T = S;
    Variant U = std::move(S);
    // A move resets the source to the unassigned state, so it can still be queried afterwards.
    EXPECT_TRUE(S.IsEmpty());
    EXPECT_EQ(T.AsString(), U.AsString());
    // The reference makes the next line an assignment to itself, which would lose the text if the
    // old value were released before the new one was copied.
    Variant& Self = T;
    T = Self;
    EXPECT_EQ(T.AsString().size(), 100u);
    T = 5;
    EXPECT_EQ(T.AsInteger(), 5);
    U = VarArrayOf({"x"});
    U = std::move(T);
    EXPECT_EQ(U.AsInteger(), 5);
}

TEST(Variant, ComparisonFollowsTheHostsRules) {
    struct Case { Variant A; Variant B; TVariantRelationship Expected; };
    // INT64_MAX and the value below it round to the same double, so this pair comes out right only
    // when compared as integers.
    const std::int64_t Big = INT64_MAX;
    // Text against a number compares as numbers when the text can be read as one, so 12 equals
    // "12.0". Two booleans rank true above false, though true equals -1 and false converts to 0.
    // Null equals itself and sorts below 0. Arrays come out equal or not equal, with no order.
    const Case Cases[] = {
        {1, 1.0, vrEqual},
        {1, 2, vrLessThan},
        {2.5, 2, vrGreaterThan},
        {"a", "b", vrLessThan},
        {"a", "A", vrLessThan},
        {"abc", "abc", vrEqual},
        {"12", 12, vrEqual},
        {12, "12.0", vrEqual},
        {"abc", 12, vrGreaterThan},
        {Null(), Null(), vrEqual},
        {Null(), 0, vrLessThan},
        {0, Null(), vrGreaterThan},
        {Unassigned(), 0, vrEqual},
        {Unassigned(), "", vrEqual},
        {Unassigned(), Unassigned(), vrEqual},
        {Currency::FromRaw(15000), 1.5, vrEqual},
        {Currency(1), 1, vrEqual},
        {Currency::FromRaw(10001), 1, vrGreaterThan},
        {true, false, vrGreaterThan},
        {true, -1, vrEqual},
        {"True", true, vrEqual},
        {VarFromDateTime(Jan31), Jan31, vrEqual},
        {VarFromDateTime(Jan31), "2024-01-31", vrEqual},
        {Big, Big - 1, vrGreaterThan},
        {VarArrayOf({1, 2}), VarArrayOf({1, 2}), vrEqual},
        {VarArrayOf({1, 2}), VarArrayOf({1, 3}), vrNotEqual},
        {VarArrayOf({1}), 1, vrNotEqual},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(VarToStr(C.A.IsArray() ? Variant("array") : C.A) + " vs " +
                     VarToStr(C.B.IsArray() ? Variant("array") : C.B));
        EXPECT_EQ(VarCompareValue(C.A, C.B), C.Expected);
        EXPECT_EQ(C.A == C.B, C.Expected == vrEqual);
        EXPECT_EQ(C.A != C.B, C.Expected != vrEqual);
        // For vrNotEqual the expected results of ==, < and >= are false and only != holds, so a >=
        // written as the negation of < would fail on the array rows.
        EXPECT_EQ(C.A < C.B, C.Expected == vrLessThan);
        EXPECT_EQ(C.A >= C.B, C.Expected == vrGreaterThan || C.Expected == vrEqual);
    }
    // VarSameValue is stricter than == about missing values: Unassigned equals 0 in the table
    // above, yet isn't the same value. Numbers of different kinds still match, as 1 and 1.0 do.
    EXPECT_FALSE(VarSameValue(Unassigned(), 0));
    EXPECT_FALSE(VarSameValue(Null(), Unassigned()));
    EXPECT_TRUE(VarSameValue(Null(), Null()));
    EXPECT_TRUE(VarSameValue(1, 1.0));
    EXPECT_FALSE(VarSameValue("a", "A"));
}

}  // namespace
