// Filers: what a persistent object's DefineProperties talks to while a stored form is read
// or written. A reader calls the read procedure of the property it has found in the form; a
// writer calls the write procedure of each property whose HasData is true. Text properties
// go through TReader/TWriter value calls (ReadString, WriteListBegin, ...); binary
// properties through a memory stream holding the property's bytes.
#pragma once

#include "host/classes/FormText.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

class TComponent;
class TPersistent;
class TReader;
class TStream;
class TWriter;

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

class TFiler {
public:
    explicit TFiler(TComponent* Root) : FRoot(Root) {}
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    virtual ~TFiler();

    virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                                const TWriterProc& WriteData, bool HasData) = 0;
    // ReadData gets a stream holding exactly the stored bytes, at position 0; WriteData
    // writes the bytes to store into an empty stream.
    virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                      const TStreamProc& WriteData, bool HasData) = 0;

    // The component at the top of the form being read or written.
    TComponent* Root() const noexcept { return FRoot; }
    // The same object in an inherited form. Forms here do not inherit, so it is always
    // null; classes whose HasData depends on an ancestor test it all the same.
    TPersistent* Ancestor() const noexcept { return nullptr; }

private:
    TComponent* FRoot;
};

// Reads the value of one defined property. Values are taken in order: a scalar property
// holds one value; a list is ReadListBegin, values until EndOfList, ReadListEnd. A value of
// the wrong kind, or a read past the last value, raises EReadError naming the line.
class TReader : public TFiler {
public:
    TReader(TComponent* Root, std::string PropName, const TFormValue& Value);
    ~TReader() override;

    void DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                        const TWriterProc& WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                              const TStreamProc& WriteData, bool HasData) override;
    // True once a defined property of the name being read took the value.
    bool Found() const noexcept { return FFound; }

    // The kind of the next value; false when the current list (or the value) is used up.
    bool NextValue(TFormValueKind& Kind) const;
    std::string ReadString();
    std::int64_t ReadInteger();
    bool ReadBoolean();
    double ReadFloat();                 // accepts an integer too
    std::string ReadIdent();
    std::vector<std::string> ReadSet();
    std::string ReadBinary();
    void ReadListBegin();
    bool EndOfList() const;
    void ReadListEnd();

private:
    struct TFrame {
        const std::vector<TFormValue>* Items;
        std::size_t Pos;
    };
    const TFormValue& Next(TFormValueKind Kind, const char* What);
    [[noreturn]] void Error(const std::string& Message, int Line) const;

    std::string FPropName;
    std::vector<TFormValue> FTop;
    std::vector<TFrame> FStack;
    bool FFound = false;
};

// Collects the values of defined properties. Each property whose HasData is true becomes
// one "Prefix + Name = value" entry in the list it was made for.
class TWriter : public TFiler {
public:
    TWriter(TComponent* Root, std::string Prefix, std::vector<TFormProperty>& Out);
    ~TWriter() override;

    void DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                        const TWriterProc& WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                              const TStreamProc& WriteData, bool HasData) override;

    void WriteString(std::string_view Value);
    void WriteInteger(std::int64_t Value);
    void WriteBoolean(bool Value);
    void WriteFloat(double Value);
    void WriteIdent(std::string_view Value);
    void WriteSet(std::vector<std::string> Names);
    void WriteBinary(std::string_view Bytes);
    void WriteListBegin();
    void WriteListEnd();

private:
    void Put(TFormValue Value);
    void PutText(TFormValueKind Kind, std::string_view Text);   // a string, an identifier or bytes

    std::string FPrefix;
    std::vector<TFormProperty>* FOut;
    std::vector<TFormValue> FValues;             // the values of the property being written
    std::vector<std::vector<TFormValue>> FLists; // open lists, innermost last
};

} // namespace host
