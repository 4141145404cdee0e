// The value-level reader and writer that DefineProperties procedures talk to.
#include "host/classes/Filer.h"

#include "host/classes/Errors.h"
#include "host/classes/Stream.h"
#include "host/sysutils/Strings.h"

#include <cmath>

namespace host {

// Moves the values of defined properties between a stored form and the callbacks that
// DefineProperties passes in. A reader is built for one property and its one value: it ignores
// definitions until the name matches, then lets that callback pull typed values through a stack of
// cursors, one for each open list. A writer runs the write callbacks that have data, gathers what
// they put in scratch buffers and appends one finished entry to the caller's vector. A list begun
// by a write callback must be ended before the callback returns, or EWriteError is raised.
TFiler::~TFiler() = default;

// ---- TReader ----

TReader::TReader(TComponent* Root, std::string PropName, const TFormValue& Value)
    : TFiler(Root), FPropName(std::move(PropName)), FTop{Value} {
    // The bottom frame points at the member FTop, which is not changed after this, and a filer
    // cannot be copied, so the pointer holds as long as the reader. Wrapping the value in a
    // one-element vector lets scalars and list items be read by the same code.
    FStack.push_back(TFrame{&FTop, 0});
}

TReader::~TReader() = default;

void TReader::DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
    if (FFound || !ReadData || !SameText(Name, FPropName))
        return;
    // Set before the callback runs, so a second definition of the same name is skipped and Found()
    // is true even if ReadData throws.
    FFound = true;
    ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc&, bool) {
    if (FFound || !ReadData || !SameText(Name, FPropName))
        return;
    FFound = true;
    const std::string Bytes = ReadBinary();
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    Stream.SetPosition(0);
    ReadData(Stream);
}

void TReader::Error(const std::string& Message, int Line) const {
    throw EReadError("Error reading %s: %s on line %d", {FPropName, Message, Line});
}

// Leaves Kind untouched when it returns false; ReadFloat relies on that.
bool TReader::NextValue(TFormValueKind& Kind) const {
    const TFrame& Top = FStack.back();
    if (Top.Pos >= Top.Items->size())
        return false;
    Kind = (*Top.Items)[Top.Pos].Kind;
    return true;
}

// The typed reads all end up here. The cursor of the innermost list moves only when the kind
// matches, and the returned reference points into FTop's tree, so it outlives the move.
const TFormValue& TReader::Next(TFormValueKind Kind, const char* What) {
    TFrame& Top = FStack.back();
    // With no value left to point at, the error names the line of the whole property value.
    if (Top.Pos >= Top.Items->size())
        Error(std::string(What) + " expected", FTop.front().Line);
    const TFormValue& Value = (*Top.Items)[Top.Pos];
    if (Value.Kind != Kind)
        Error(std::string(What) + " expected", Value.Line);
    ++Top.Pos;
    return Value;
}

std::string TReader::ReadString() {
    return Next(fvString, "String").Text;
}

std::int64_t TReader::ReadInteger() {
    return Next(fvInteger, "Integer").Integer;
}

bool TReader::ReadBoolean() {
    const TFormValue& Value = Next(fvIdent, "Boolean");
    if (SameText(Value.Text, "True"))
        return true;
    if (SameText(Value.Text, "False"))
        return false;
    Error("Boolean expected", Value.Line);
}

double TReader::ReadFloat() {
    // Starts as fvFloat so that, with nothing left to read, both tests below fail and the last
    // call raises the error.
    TFormValueKind Kind = fvFloat;
    if (NextValue(Kind) && Kind == fvInteger)
        return static_cast<double>(ReadInteger());
    // Infinities and NaN are stored as identifiers, such as -INF.
    if (Kind == fvIdent) {
        const TFormValue& Value = Next(fvIdent, "Float");
        double Special;
        if (ReadFormFloatIdent(Value.Text, Special))
            return Special;
        Error("Float expected", Value.Line);
    }
    return Next(fvFloat, "Float").Float;
}

std::string TReader::ReadIdent() {
    return Next(fvIdent, "Identifier").Text;
}

std::vector<std::string> TReader::ReadSet() {
    return Next(fvSet, "Set").Names;
}

std::string TReader::ReadBinary() {
    return Next(fvBinary, "Binary value").Text;
}

void TReader::ReadListBegin() {
    // Next moves the outer cursor past the list before the new frame is pushed. In ('a' ('b')
    // 'c'), ending the inner list therefore leaves 'c' as the next value.
    const TFormValue& List = Next(fvList, "List");
    FStack.push_back(TFrame{&List.Items, 0});
}

bool TReader::EndOfList() const {
    const TFrame& Top = FStack.back();
    return Top.Pos >= Top.Items->size();
}

void TReader::ReadListEnd() {
    // The bottom frame belongs to the property itself and must stay, because the reads use
    // FStack.back() unchecked.
    if (FStack.size() < 2)
        Error("List expected", FTop.front().Line);
    if (!EndOfList())
        Error("End of list expected", (*FStack.back().Items)[FStack.back().Pos].Line);
    FStack.pop_back();
}

// ---- TWriter ----

TWriter::TWriter(TComponent* Root, std::string Prefix, std::vector<TFormProperty>& Out)
    : TFiler(Root), FPrefix(std::move(Prefix)), FOut(&Out) {}

TWriter::~TWriter() = default;

void TWriter::DefineProperty(const std::string& Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
    if (!HasData || !WriteData)
        return;
    // An earlier callback that threw may have left values or open lists behind.
    FValues.clear();
    FLists.clear();
    WriteData(*this);
    if (!FLists.empty())
        throw EWriteError("Property %s left a list open", {Name});
    // Several values must be wrapped in one list; a callback that wrote nothing fails here too.
    if (FValues.size() != 1)
        throw EWriteError("Property %s must write one value", {Name});
    FOut->push_back(TFormProperty{FPrefix + Name, std::move(FValues.front()), 0});
    FValues.clear();
}

void TWriter::DefineBinaryProperty(const std::string& Name, const TStreamProc&, const TStreamProc& WriteData, bool HasData) {
    if (!HasData || !WriteData)
        return;
    TMemoryStream Stream;
    WriteData(Stream);
    TFormValue Value;
    Value.Kind = fvBinary;
    Value.Text.assign(reinterpret_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
    FOut->push_back(TFormProperty{FPrefix + Name, std::move(Value), 0});
}

// A value goes to the innermost open list, or to the top level when none is open.
void TWriter::Put(TFormValue Value) {
    if (FLists.empty())
        FValues.push_back(std::move(Value));
    else
        FLists.back().push_back(std::move(Value));
}

void TWriter::PutText(TFormValueKind Kind, std::string_view Text) {
    TFormValue V;
    V.Kind = Kind;
    V.Text = Text;
    Put(std::move(V));
}

void TWriter::WriteString(std::string_view Value) {
    PutText(fvString, Value);
}

void TWriter::WriteInteger(std::int64_t Value) {
    TFormValue V;
    V.Kind = fvInteger;
    V.Integer = Value;
    Put(std::move(V));
}

void TWriter::WriteBoolean(bool Value) {
    WriteIdent(Value ? "True" : "False");
}

void TWriter::WriteFloat(double Value) {
    if (!std::isfinite(Value))
        return WriteIdent(FormatFormFloat(Value));
    TFormValue V;
    V.Kind = fvFloat;
    V.Float = Value;
    Put(std::move(V));
}

void TWriter::WriteIdent(std::string_view Value) {
    PutText(fvIdent, Value);
}

void TWriter::WriteSet(std::vector<std::string> Names) {
    TFormValue V;
    V.Kind = fvSet;
    V.Names = std::move(Names);
    Put(std::move(V));
}

void TWriter::WriteBinary(std::string_view Bytes) {
    PutText(fvBinary, Bytes);
}

void TWriter::WriteListBegin() {
    FLists.emplace_back();
}

void TWriter::WriteListEnd() {
    if (FLists.empty())
        throw EWriteError("List end without a list");
    TFormValue V;
    V.Kind = fvList;
    V.Items = std::move(FLists.back());
    // Popped before Put, so that the finished list lands in the list around it and not in its own
    // emptied slot.
    FLists.pop_back();
    Put(std::move(V));
}

} // namespace host
