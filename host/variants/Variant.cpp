// Variant storage, conversions and comparison.
#include "host/variants/Variant.h"

#include "host/sysutils/Strings.h"

#include <cmath>
#include <limits>

namespace host {

// The storage behind an array variant. Items[0] is the element at index Low, and the high bound is
// derived from the size, not stored. Unless ElementType is varVariant, each element is kept in
// that one kind by VarArrayCreate and PutElement. The header only declares this type, so code that
// destroys the owning unique_ptr must sit below this definition.
struct TVarArray {
    int Low = 0;
    TVarType ElementType = varVariant;
    std::vector<Variant> Items;
};

namespace {

// Marked noreturn so that the value-returning conversions below can end a branch with this call
// and no return statement.
[[noreturn]] void CastError(TVarType From, TVarType To) {
    throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                       {VarTypeAsText(From), VarTypeAsText(To)}));
}

[[noreturn]] void OverflowError(TVarType From, TVarType To) {
    throw EVariantError(Format("Overflow while converting variant of type (%s) into type (%s)",
                               {VarTypeAsText(From), VarTypeAsText(To)}));
}

// The kinds that keep their value widened in FInt64. Booleans are left out, so callers that treat
// them as -1 or 0 must test for varBoolean themselves.
bool IsIntegerType(TVarType T) {
    return T == varSmallint || T == varInteger || T == varByte || T == varInt64;
}

// "True" and "False" in any case, the text forms of a boolean.
bool TextBoolean(const std::string& S, bool& Value) {
    const std::string Text = Trim(S);
    if (!SameText(Text, "True") && !SameText(Text, "False"))
        return false;
    // One of the two words has matched by now, so a single test decides. On a mismatch Value is
    // left unset, and callers read it only after a true result.
    Value = SameText(Text, "True");
    return true;
}

// Round half to even into the 64-bit range, or report that the value does not fit.
bool RoundToInt64(double Value, std::int64_t& Result) {
    const double Rounded = std::nearbyint(Value);
    // The upper bound is exclusive because 2^63 is a double but not an int64, while -2^63 fits
    // exactly. The negated form also rejects NaN, for which both comparisons are false. With the
    // default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (!(Rounded >= -9223372036854775808.0 && Rounded < 9223372036854775808.0))
        return false;
    Result = static_cast<std::int64_t>(Rounded);
    return true;
}

std::string DateText(TDateTime Value) {
    // A value such as 0.25 has no day part and shows as a time alone. Exactly 0 is excluded, so it
    // takes the full date and time form.
    if (std::trunc(Value) == 0 && Value != 0)
        return TimeToStr(Value);
    return DateTimeToStr(Value);
}

// Gives -1, 0 or 1 using only the less-than operator. A NaN would come out as 0, that is equal, so
// CompareNumbers filters NaN out before calling this.
int Compare3(auto A, auto B) { return A < B ? -1 : (B < A ? 1 : 0); }

// Looks only at the sign, so the order may be any negative or positive number. The result is never
// vrNotEqual, which callers return on their own.
TVariantRelationship Relation(int Order) {
    return Order < 0 ? vrLessThan : (Order > 0 ? vrGreaterThan : vrEqual);
}

}  // namespace

Variant::Variant() noexcept {}

Variant::Variant(Currency Value) noexcept : FType(varCurrency), FCurrencyRaw(Value.Raw()) {}

// A null pointer becomes the empty string, not a null variant.
Variant::Variant(const char* Value) : FType(varString), FString(Value ? Value : "") {}

Variant::Variant(std::string_view Value) : FType(varString), FString(Value) {}

Variant::Variant(std::string Value) : FType(varString), FString(std::move(Value)) {}

Variant::Variant(const Variant& Other) { CopyFrom(Other); }

Variant::Variant(Variant&& Other) noexcept { MoveFrom(Other); }

// Because the copy is complete before Clear runs, the source may even be an element of this
// variant's own array, which Clear destroys.
Variant& Variant::operator=(const Variant& Other) {
    if (this != &Other) {
        Variant Copy(Other);                                // a throwing copy leaves *this intact
        Clear();
        MoveFrom(Copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& Other) noexcept {
    // Without this test, Clear would destroy the value that is about to be moved.
    if (this != &Other) {
        Clear();
        MoveFrom(Other);
    }
    return *this;
}

Variant::~Variant() { Clear(); }

// Destroys whichever non-trivial union member is live, then returns to the empty state, so a
// second call does nothing harmful. Strings are matched by equality and arrays by their flag bit:
// an array of strings is 0x2100, which is not varString and so reaches the array branch.
void Variant::Clear() noexcept {
    if (FType == varString)
        FString.~basic_string();
    else if (FType & varArray)
        FArray.~unique_ptr();
    FType = varEmpty;
    FInt64 = 0;
}

// Requires that this variant holds no string or array, since placement new would overwrite it
// without running its destructor. Copying a TVarArray copies its vector, and so each element
// through this same method, which makes nested arrays deep copies too.
void Variant::CopyFrom(const Variant& Other) {
    if (Other.FType == varString)
        new (&FString) std::string(Other.FString);
    else if (Other.FType & varArray)
        new (&FArray) std::unique_ptr<TVarArray>(std::make_unique<TVarArray>(*Other.FArray));
    else
        FInt64 = Other.FInt64;                              // every scalar fits these 8 bytes
    // Set last: if an allocation above throws, the tag still says empty and no destructor is run
    // on a member that was never built.
    FType = Other.FType;
}

// Has the same precondition as CopyFrom. An array changes hands by pointer, so its elements are
// not touched.
void Variant::MoveFrom(Variant& Other) noexcept {
    if (Other.FType == varString)
        new (&FString) std::string(std::move(Other.FString));
    else if (Other.FType & varArray)
        new (&FArray) std::unique_ptr<TVarArray>(std::move(Other.FArray));
    else
        FInt64 = Other.FInt64;
    FType = Other.FType;
    // The moved-from string or pointer is still a live object and needs its destructor. Afterwards
    // the source is Unassigned, whatever it held before.
    Other.Clear();
}

// Sets the tag by hand because the floating-point constructor would make a varDouble. Dates and
// doubles share FDouble, and only FType tells them apart.
Variant Variant::FromDateTime(TDateTime Value) noexcept {
    Variant V;
    V.FType = varDate;
    V.FDouble = Value;
    return V;
}

Variant Variant::MakeNull() noexcept {
    Variant V;
    V.FType = varNull;
    return V;
}

TVarType Variant::VarType() const noexcept { return FType; }

// The widest integer conversion, on which the narrower ones build. Null and arrays fall to the
// default branch and raise the cast error.
std::int64_t Variant::AsInt64() const {
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return FInt64;
    case varBoolean:
        return FBoolean ? -1 : 0;
    case varCurrency:
        return Currency::FromRaw(FCurrencyRaw).Round();
    case varDouble:
    case varDate: {
        std::int64_t Result;
        if (!RoundToInt64(FDouble, Result))
            OverflowError(FType, varInt64);
        return Result;
    }
    case varString: {
        std::int64_t Result;
        // Integer parsing goes first so that large values keep all their digits; 9007199254740993
        // would lose its last digit as a double. Text such as "2.5" then goes through the
        // real-number path and gives 2, and the boolean words are tried last.
        if (TryStrToInt64(FString, Result))
            return Result;
        double Real;
        if (TryStrToFloat(FString, Real)) {
            // The text is numeric but too large, as "1e30" is, so this is an overflow and not a
            // failed cast.
            if (!RoundToInt64(Real, Result))
                OverflowError(FType, varInt64);
            return Result;
        }
        bool Flag;
        if (TextBoolean(FString, Flag))
            return Flag ? -1 : 0;
        CastError(FType, varInt64);
    }
    default:
        CastError(FType, varInt64);
    }
}

namespace {

// Narrower integers report the conversion in their own type's name.
std::int64_t ConvertedInteger(const Variant& V, TVarType To, std::int64_t Low,
                                     std::int64_t High) {
    std::int64_t Value;
    // AsInt64 names Int64 as the target in its errors. Both handlers raise the same kind of error
    // again with the type the caller asked for, so a double of 1e30 read by AsInteger is reported
    // as Double into Integer.
    try {
        Value = V.AsInt64();
    } catch (const EVariantTypeCastError&) {
        CastError(V.VarType(), To);
    } catch (const EVariantError&) {
        OverflowError(V.VarType(), To);
    }
    // Catches values that fit 64 bits but not the target: 70000 passes AsInt64 and is refused here
    // for a smallint, whose top is 32767.
    if (Value < Low || Value > High)
        OverflowError(V.VarType(), To);
    return Value;
}

}  // namespace

std::int16_t Variant::AsSmallint() const {
    return static_cast<std::int16_t>(ConvertedInteger(*this, varSmallint, INT16_MIN, INT16_MAX));
}

int Variant::AsInteger() const {
    return static_cast<int>(ConvertedInteger(*this, varInteger, INT32_MIN, INT32_MAX));
}

// Int64 values beyond 2^53 may be rounded here, which is why CompareNumbers uses this only when a
// side is not exact. Null and arrays raise the cast error.
double Variant::AsDouble() const {
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return static_cast<double>(FInt64);
    case varBoolean:
        return FBoolean ? -1 : 0;
    case varCurrency:
        return Currency::FromRaw(FCurrencyRaw).ToDouble();
    case varDouble:
    case varDate:
        return FDouble;
    case varString: {
        double Result;
        if (TryStrToFloat(FString, Result))
            return Result;
        bool Flag;
        if (TextBoolean(FString, Flag))
            return Flag ? -1 : 0;
        CastError(FType, varDouble);
    }
    default:
        CastError(FType, varDouble);
    }
}

Currency Variant::AsCurrency() const {
    // The helpers called inside report overflow as EOverflow, and AsDouble names Double in its
    // cast error. The handlers turn both into variant errors that name Currency.
    try {
        switch (FType) {
        case varCurrency:
            return Currency::FromRaw(FCurrencyRaw);
        // Integers are converted directly and not through AsDouble, which could round large ones.
        case varSmallint:
        case varInteger:
        case varByte:
        case varInt64:
            return Currency::FromInt64(FInt64);
        case varString: {
            Currency Result;
            if (TryStrToCurr(FString, Result))
                return Result;
            bool Flag;
            if (TextBoolean(FString, Flag))
                return Flag ? -1 : 0;
            CastError(FType, varCurrency);
        }
        // Empty, boolean, double and date values come here and go through AsDouble. So do null and
        // arrays, whose cast error from there is renamed below.
        default:
            return Currency::FromDouble(AsDouble());
        }
    } catch (const EOverflow&) {
        OverflowError(FType, varCurrency);
    } catch (const EVariantTypeCastError&) {
        CastError(FType, varCurrency);
    }
}

// Null raises here like any other failed cast; VarToStr is the variant of this call that accepts
// it.
std::string Variant::AsString() const {
    switch (FType) {
    case varEmpty:
        return {};
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return IntToStr(FInt64);
    case varBoolean:
        return FBoolean ? "True" : "False";
    case varCurrency:
        return CurrToStr(Currency::FromRaw(FCurrencyRaw));
    case varDouble:
        return FloatToStr(FDouble);
    case varDate:
        return DateText(FDouble);
    case varString:
        return FString;
    default:
        CastError(FType, varString);
    }
}

bool Variant::AsBoolean() const {
    switch (FType) {
    case varEmpty:
        return false;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return FInt64 != 0;
    case varBoolean:
        return FBoolean;
    case varCurrency:
        return FCurrencyRaw != 0;
    case varDouble:
    case varDate:
        return FDouble != 0;
    case varString: {
        // Uses TryStrToBool and not TextBoolean, since numeric text counts as a boolean here as
        // well.
        bool Result;
        if (TryStrToBool(FString, Result))
            return Result;
        CastError(FType, varBoolean);
    }
    default:
        CastError(FType, varBoolean);
    }
}

// Text must parse as a date, so numeric text is not tried as a day count. Other kinds are read as
// a number of days through AsDouble, whose cast error is renamed to Date.
TDateTime Variant::AsDateTime() const {
    if (FType == varString) {
        TDateTime Result;
        if (TryStrToDateTime(FString, Result))
            return Result;
        CastError(FType, varDate);
    }
    try {
        return AsDouble();
    } catch (const EVariantTypeCastError&) {
        CastError(FType, varDate);
    }
}

const TVarArray& Variant::Array() const {
    if (!IsArray())
        throw EVariantError("Variant is not an array");
    return *FArray;
}

int Variant::ArrayLowBound() const { return Array().Low; }

// An array without elements gives Low - 1, so a loop from the low to the high bound runs zero
// times.
int Variant::ArrayHighBound() const {
    const TVarArray& A = Array();
    return A.Low + static_cast<int>(A.Items.size()) - 1;
}

std::size_t Variant::ElementOffset(int Index) const {
    const TVarArray& A = Array();
    // Subtracted in 64 bits because the distance between two ints can exceed an int. In an array
    // with bounds 5 to 7, index 6 gives offset 1, while 4 gives -1 and 8 gives 3, both refused.
    const std::int64_t Offset = static_cast<std::int64_t>(Index) - A.Low;
    if (Offset < 0 || Offset >= static_cast<std::int64_t>(A.Items.size()))
        throw EVariantError("Variant or safe array index out of bounds");
    return static_cast<std::size_t>(Offset);
}

// The reference points into this variant's own storage and ends with it, for example when the
// variant is assigned a new value.
const Variant& Variant::operator[](int Index) const { return Array().Items[ElementOffset(Index)]; }

void Variant::PutElement(int Index, const Variant& Value) {
    // Must come before FArray is read, because this call raises the error when the variant is not
    // an array.
    const std::size_t Offset = ElementOffset(Index);
    const TVarType ElementType = FArray->ElementType;
    // Converted before the store, so a failed conversion leaves the element as it was.
    Variant Stored = ElementType == varVariant ? Value : VarAsType(Value, ElementType);
    FArray->Items[Offset] = std::move(Stored);
}

Variant Null() noexcept { return Variant::MakeNull(); }
Variant Unassigned() noexcept { return Variant(); }
Variant VarFromDateTime(TDateTime Value) noexcept { return Variant::FromDateTime(Value); }

TVarType VarType(const Variant& V) noexcept { return V.VarType(); }
bool VarIsNull(const Variant& V) noexcept { return V.IsNull(); }
bool VarIsEmpty(const Variant& V) noexcept { return V.IsEmpty(); }
bool VarIsArray(const Variant& V) noexcept { return V.IsArray(); }
bool VarIsClear(const Variant& V) noexcept { return V.IsEmpty() || V.IsNull(); }

// Goes by the stored kind alone: booleans, dates and numeric text are not numeric here, though all
// of them can convert to a number.
bool VarIsNumeric(const Variant& V) noexcept {
    const TVarType T = V.VarType();
    return IsIntegerType(T) || T == varDouble || T == varCurrency;
}

bool VarIsStr(const Variant& V) noexcept { return V.VarType() == varString; }

std::string VarTypeAsText(TVarType Type) {
    // The mask strips the array flag, so the recursion goes one level deep: 0x2003 becomes 0x0003
    // and reads "Array of Integer".
    if (Type & varArray)
        return "Array of " + VarTypeAsText(Type & varTypeMask);
    switch (Type) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varBoolean:
        return "Boolean";
    case varVariant:
        return "Variant";
    case varByte:
        return "Byte";
    case varInt64:
        return "Int64";
    case varString:
        return "String";
    default:
        return Format("$%.4x", {Type});
    }
}

Variant VarAsType(const Variant& V, TVarType Type) {
    // An array converts only to its own exact type or to varVariant, and both return a copy. Its
    // own type has no case below and is handled by the default branch.
    if (V.IsArray() && Type != V.VarType() && Type != varVariant)
        CastError(V.VarType(), Type);
    // Null may become null, empty or a plain copy. Raising here names the requested type directly,
    // before a scalar conversion is tried.
    if (V.IsNull() && Type != varNull && Type != varVariant && Type != varEmpty)
        CastError(varNull, Type);
    switch (Type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Null();
    case varSmallint:
        return V.AsSmallint();
    case varInteger:
        return V.AsInteger();
    case varByte: {
        const std::int64_t Value = V.AsInt64();
        if (Value < 0 || Value > 255)
            OverflowError(V.VarType(), varByte);
        // The cast picks the constructor that tags the value varByte; passing the int64 itself
        // would store a varInt64.
        return static_cast<unsigned char>(Value);
    }
    case varInt64:
        return V.AsInt64();
    case varSingle:
    case varDouble:
        return V.AsDouble();
    case varCurrency:
        return V.AsCurrency();
    case varDate:
        return Variant::FromDateTime(V.AsDateTime());
    case varBoolean:
        return V.AsBoolean();
    case varOleStr:
    case varString:
        return V.AsString();
    case varVariant:
        return V;
    default:
        if (Type == V.VarType())
            return V;
        CastError(V.VarType(), Type);
    }
}

// Arrays still raise the cast error from AsString.
std::string VarToStr(const Variant& V) { return V.IsNull() ? std::string() : V.AsString(); }

Variant VarArrayCreate(int Low, int High, TVarType ElementType) {
    // The kinds a variant can hold, so every element always has the array's element type.
    static constexpr TVarType Elements[] = {varSmallint, varInteger, varDouble, varCurrency,
                                            varDate,     varBoolean, varVariant, varByte,
                                            varInt64,    varString};
    bool Known = false;
    for (TVarType T : Elements)
        Known = Known || T == ElementType;
    // High may be Low - 1, which makes an array with no elements, but not less. The 64-bit
    // arithmetic keeps Low - 1 from overflowing when Low is the smallest int.
    if (!Known || static_cast<std::int64_t>(High) < static_cast<std::int64_t>(Low) - 1)
        throw EVariantError("Error creating variant or safe array");
    auto A = std::make_unique<TVarArray>();
    A->Low = Low;
    A->ElementType = ElementType;
    // Converting an empty variant yields the type's zero, such as 0, "" or false, already tagged
    // with the element type.
    const Variant Zero = ElementType == varVariant ? Variant() : VarAsType(Variant(), ElementType);
    // Bounds 1 to 3 give 3 elements, and 0 to -1 give none.
    A->Items.assign(static_cast<std::size_t>(static_cast<std::int64_t>(High) - Low + 1), Zero);
    Variant V;
    V.FType = varArray | ElementType;
    // V is freshly empty, so no string or array is overwritten. Moving the pointer cannot throw,
    // so the tag set just above never stays without its array.
    new (&V.FArray) std::unique_ptr<TVarArray>(std::move(A));
    return V;
}

Variant VarArrayOf(const std::vector<Variant>& Values) {
    // An empty list gives a high bound of -1 and thus an array without elements. The varVariant
    // element type lets the values be of mixed kinds, so Items can be replaced whole without
    // conversion.
    Variant V = VarArrayCreate(0, static_cast<int>(Values.size()) - 1, varVariant);
    V.FArray->Items = Values;
    return V;
}

Variant VarArrayOf(std::initializer_list<Variant> Values) {
    return VarArrayOf(std::vector<Variant>(Values));
}

int VarArrayDimCount(const Variant& V) noexcept { return V.IsArray() ? 1 : 0; }

int VarArrayLowBound(const Variant& V, int Dim) {
    // Dimensions count from 1, and 1 is the only one an array here has.
    if (Dim != 1 || !V.IsArray())
        throw EVariantError("Invalid variant array dimension");
    return V.ArrayLowBound();
}

int VarArrayHighBound(const Variant& V, int Dim) {
    if (Dim != 1 || !V.IsArray())
        throw EVariantError("Invalid variant array dimension");
    return V.ArrayHighBound();
}

namespace {

TVariantRelationship CompareArrays(const Variant& A, const Variant& B) {
    // The array tests must stay first, since the bound calls raise an error on a scalar. An array
    // against a scalar is therefore unequal, not an error. Element types are not compared:
    // integers 1, 2 equal doubles 1.0, 2.0 under the same bounds.
    if (!A.IsArray() || !B.IsArray() || A.ArrayLowBound() != B.ArrayLowBound() ||
        A.ArrayHighBound() != B.ArrayHighBound())
        return vrNotEqual;
    for (int I = A.ArrayLowBound(); I <= A.ArrayHighBound(); ++I)
        if (VarCompareValue(A[I], B[I]) != vrEqual)
            return vrNotEqual;
    return vrEqual;
}

TVariantRelationship CompareNumbers(const Variant& A, const Variant& B) {
    const TVarType TA = A.VarType(), TB = B.VarType();
    // In a mixed pair a boolean counts as -1 or 0, so true equals the integer -1 and is below 0.
    if ((IsIntegerType(TA) || TA == varBoolean) && (IsIntegerType(TB) || TB == varBoolean))
        return Relation(Compare3(A.AsInt64(), B.AsInt64()));
    const bool ExactA = IsIntegerType(TA) || TA == varCurrency || TA == varBoolean;
    const bool ExactB = IsIntegerType(TB) || TB == varCurrency || TB == varBoolean;
    if (ExactA && ExactB) {
        // Integers scaled to ten-thousandths in 128 bits, so no value is rounded.
        __extension__ typedef __int128 TInt128;
        // An integer 1 becomes 10000 and a currency of 1.5 is already 15000 raw, so they compare
        // as whole numbers. A large int64 times the scale would not fit 64 bits.
        auto Scaled = [](const Variant& V) {
            return V.VarType() == varCurrency ? static_cast<TInt128>(V.AsCurrency().Raw())
                                              : static_cast<TInt128>(V.AsInt64()) * Currency::Scale;
        };
        return Relation(Compare3(Scaled(A), Scaled(B)));
    }
    const double DA = A.AsDouble(), DB = B.AsDouble();
    // NaN has no order, so even two NaN values are unequal.
    if (std::isnan(DA) || std::isnan(DB))
        return vrNotEqual;
    return Relation(Compare3(DA, DB));
}

}  // namespace

TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
    if (A.IsNull() || B.IsNull())
        return A.IsNull() && B.IsNull() ? vrEqual : (A.IsNull() ? vrLessThan : vrGreaterThan);
    if (A.IsArray() || B.IsArray())
        return CompareArrays(A, B);
    // Has to precede the two conversions below: converting empty to the type of another empty
    // would give empty again, and the recursion would not end.
    if (A.IsEmpty() && B.IsEmpty())
        return vrEqual;
    // The empty side takes the other's type and zero value, then the comparison starts over. Empty
    // therefore equals 0, "" and false.
    if (A.IsEmpty())
        return VarCompareValue(VarAsType(A, B.VarType()), B);
    if (B.IsEmpty())
        return VarCompareValue(A, VarAsType(B, A.VarType()));
    const bool StrA = VarIsStr(A), StrB = VarIsStr(B);
    if (StrA && StrB)
        return Relation(AnsiCompareStr(A.AsString(), B.AsString()));
    if (StrA || StrB) {
        const Variant& Text = StrA ? A : B;
        const Variant& Other = StrA ? B : A;
        bool Flag;
        double Number;
        TDateTime When;
        Variant Converted;
        // The text is first tried as the other side's own kind, then as a number. Text "10"
        // against integer 9 is greater as a number, though it would sort lower as text. "abc"
        // against 5 falls through to comparing the texts "abc" and "5".
        if (Other.VarType() == varBoolean && TryStrToBool(Text.AsString(), Flag))
            Converted = Flag;
        else if (Other.VarType() == varDate && TryStrToDateTime(Text.AsString(), When))
            Converted = Variant::FromDateTime(When);
        else if (TryStrToFloat(Text.AsString(), Number))
            Converted = Number;
        else
            return Relation(AnsiCompareStr(A.AsString(), B.AsString()));
        // Keeps the operands in their original order; swapping them would reverse less and
        // greater.
        return StrA ? VarCompareValue(Converted, Other) : VarCompareValue(Other, Converted);
    }
    // Compared as 0 and 1 so that false sorts before true. CompareNumbers would use 0 and -1 and
    // give the opposite order.
    if (A.VarType() == varBoolean && B.VarType() == varBoolean)
        return Relation(Compare3(A.AsBoolean(), B.AsBoolean()));
    return CompareNumbers(A, B);
}

// Stricter than ==, under which an empty variant equals 0 or "". Here empty against 0 is false.
bool VarSameValue(const Variant& A, const Variant& B) {
    if (A.IsEmpty() || B.IsEmpty())
        return A.IsEmpty() && B.IsEmpty();
    if (A.IsNull() || B.IsNull())
        return A.IsNull() && B.IsNull();
    return A == B;
}

bool operator==(const Variant& A, const Variant& B) { return VarCompareValue(A, B) == vrEqual; }
bool operator!=(const Variant& A, const Variant& B) { return !(A == B); }
bool operator<(const Variant& A, const Variant& B) { return VarCompareValue(A, B) == vrLessThan; }
bool operator>(const Variant& A, const Variant& B) {
    return VarCompareValue(A, B) == vrGreaterThan;
}
// Not written as the negation of operator>, because for vrNotEqual, as with NaN or differing
// arrays, each of the four ordering operators must be false.
bool operator<=(const Variant& A, const Variant& B) {
    const TVariantRelationship R = VarCompareValue(A, B);
    return R == vrLessThan || R == vrEqual;
}
bool operator>=(const Variant& A, const Variant& B) {
    const TVariantRelationship R = VarCompareValue(A, B);
    return R == vrGreaterThan || R == vrEqual;
}

}  // namespace host
