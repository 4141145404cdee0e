// The FROM-list scan works on the flattened text with positions counted from 1 and an
// upper-cased copy of the same length, so that a keyword found in the copy marks the same
// place in the text whose letter case the names keep.
#include "components/mvFieldList.h"

#include "client/mvSQLConst.h"
#include "host/db/DBError.h"
#include "host/sysutils/Strings.h"

#include <array>

namespace rowfeed {

namespace {

std::string CutName(std::string_view Name) {
    std::string Value = host::Trim(Name);
    if (Value.size() > FieldListNameLength)
        Value.resize(FieldListNameLength);
    return Value;
}

// The flattened text, read by 1-based position; a position outside it reads as a zero byte,
// which is none of the characters the scan stops at.
class TText {
public:
    explicit TText(const std::string& Text) : FText(Text) {}
    char operator[](std::size_t P) const { return P >= 1 && P <= FText.size() ? FText[P - 1] : '\0'; }
    std::size_t Length() const noexcept { return FText.size(); }
    std::string Slice(std::size_t From, std::size_t To) const {
        return To >= From ? FText.substr(From - 1, To - From + 1) : std::string();
    }

private:
    const std::string& FText;
};

// The start of the last occurrence of Word in Text, from 1; 0 when there is none.
std::size_t LastPos(const std::string& Text, std::string_view Word) {
    const std::size_t Found = Text.rfind(Word);
    return Found == std::string::npos ? 0 : Found + 1;
}

bool EndsName(char C) { return C == ' ' || C == '(' || C == ','; }

// One item from P (advanced past it and its comma) up to the list end E. A table hint in
// parentheses is passed over, and so is everything after the first table of a JOIN, up to
// the next comma.
TFromItem NextItem(const TText& T, std::size_t& P, std::size_t E) {
    TFromItem Item;
    if (P >= E)
        return Item;
    while (T[P] == ' ' && P <= E) {
        if (P >= T.Length())
            return Item;
        ++P;
    }
    std::size_t J = P + 1;
    while (J <= E && !EndsName(T[J]))
        ++J;
    Item.TableName = CutName(T.Slice(P, J - 1));
    P = J;
    if (T[P] == ' ' && P < E) {
        while (P < E && T[P] == ' ')
            ++P;
        if (T[P] == '(') {
            while (T[P] != ',' && P <= E)
                ++P;
        } else {
            J = P;
            while (J <= E && !EndsName(T[J]))
                ++J;
            Item.Alias = CutName(T.Slice(P, J - 1));
            P = J;
            while (T[P] != ',' && P < E)
                ++P;
        }
    }
    if (T[P] == ',')
        ++P;
    return Item;
}

}  // namespace

void TmvFieldList::AddNames(std::string_view FieldName, std::string_view TableName, std::string_view Alias) {
    FEntries.push_back({CutName(TableName), CutName(FieldName), CutName(Alias)});
}

std::string TmvFieldList::FindTableName(std::string_view FieldName) const {
    for (const TEntry& Entry : FEntries)
        if (Entry.FieldName == FieldName)
            return Entry.TableName + ".";
    return {};
}

std::string FlattenSQL(std::string_view Text) {
    std::string Flat;
    Flat.reserve(Text.size());
    for (char C : Text) {
        if (C == '\r')
            continue;
        Flat += C == '\t' || C == '\n' ? ' ' : C;
    }
    return Flat;
}

TFromList ScanFromList(const std::string& FlatText, const host::TComponent* Component) {
    const TText T(FlatText);
    const std::string U = host::UpperCase(FlatText) + " ";
    // The first stop word found, in this order and not by place in the text, ends the list.
    static constexpr std::array<std::string_view, 6> StopWords = {" WHERE ", " GROUP ", " HAVING ",
                                                                  " ORDER ", " COMPUTE ", " FOR "};
    std::size_t E = T.Length();
    for (std::string_view Word : StopWords)
        if (const std::size_t Found = LastPos(U, Word); Found != 0) {
            E = Found;
            break;
        }
    const std::size_t F = LastPos(U, " FROM ");
    if (F < 2)
        host::DatabaseError(mvSQLConst::SUnableToResolveName, Component);
    TFromList List;
    List.SelectPart = T.Slice(1, F + 5);
    std::size_t P = F + 5;
    for (TFromItem Item = NextItem(T, P, E); !Item.TableName.empty(); Item = NextItem(T, P, E))
        List.Items.push_back(std::move(Item));
    if (List.Items.empty())
        host::DatabaseError(mvSQLConst::SUnableToResolveName, Component);
    return List;
}

bool FindQualifier(const std::string& SelectPart, std::string_view FieldName, std::string& Qualifier) {
    const std::string Wanted = "." + host::UpperCase(FieldName);
    const std::size_t Found = host::UpperCase(SelectPart).find(Wanted);
    if (Found == std::string::npos)
        return false;
    const TText T(SelectPart);
    const std::size_t K = Found + 1;
    std::size_t I = K - 1;
    while (I > 1 && T[I] != '\n' && T[I] != '\r' && T[I] != ' ' && T[I] != '(' && T[I] != ',')
        --I;
    Qualifier = T.Slice(I + 1, K - 1);
    return true;
}

}  // namespace rowfeed
