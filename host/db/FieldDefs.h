// TFieldDefs: what the cursor of a dataset says its columns are (name, type, size, whether
// a value is required, column number). A dataset fills them in InternalInitFieldDefs; the
// default fields are created from them, and persistent fields are checked against them
// when the dataset binds its fields.
#pragma once

#include "host/db/DBTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TComponent;
class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef {
public:
    TFieldDef(TFieldDefs* AOwner, std::string Name, TFieldType DataType, int Size, bool Required,
              int FieldNo);

    TFieldDefs* Owner() const noexcept { return FOwner; }
    const std::string& Name() const noexcept { return FName; }
    TFieldType DataType() const noexcept { return FDataType; }
    int Size() const noexcept { return FSize; }
    bool Required() const noexcept { return FRequired; }
    int FieldNo() const noexcept { return FFieldNo; }
    int Precision() const noexcept { return FPrecision; }
    void SetPrecision(int Value) noexcept { FPrecision = Value; }
    // Creates the field of the definition's type, owned by AOwner, named, sized and required
    // as defined, and adds it to the dataset of the definitions. Raises SUnknownFieldType
    // for a type without a field class.
    TField* CreateField(TComponent* AOwner) const;

private:
    TFieldDefs* FOwner;
    std::string FName;
    TFieldType FDataType;
    int FSize;
    bool FRequired;
    int FFieldNo;
    int FPrecision = 0;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const noexcept { return FDataSet; }
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // Raises EListError outside 0 .. Count - 1.
    TFieldDef& Items(int Index) const;
    TFieldDef& operator[](int Index) const { return Items(Index); }
    // Adds a definition; FieldNo 0 numbers it after the last one.
    TFieldDef& Add(std::string Name, TFieldType DataType, int Size = 0, bool Required = false,
                   int FieldNo = 0);
    void Clear();
    // Position by name without regard to case; -1 when there is none.
    int IndexOf(std::string_view Name) const;
    // Raises SFieldNotFound.
    TFieldDef& Find(std::string_view Name) const;
    // Reads the definitions from the dataset's cursor unless they are up to date; a closed
    // dataset opens its cursor for the purpose and closes it again.
    void Update();
    bool Updated() const noexcept { return FUpdated; }
    void SetUpdated(bool Value) noexcept { FUpdated = Value; }

private:
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TFieldDef>> FItems;
    bool FUpdated = false;
};

}  // namespace host
