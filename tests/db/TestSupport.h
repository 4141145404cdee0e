// Small fixtures shared by the dataset framework's tests: a dataset of numbered people, a
// data link that records what it hears, and a window reader.
#pragma once

#include "host/db/DataLink.h"
#include "host/db/DataSource.h"
#include "tests/db/ArrayDataSet.h"

#include <memory>
#include <string>
#include <vector>

namespace dbtest {

// ID (integer, required), Name (string 20), Amount (float), CatID (integer), Notes (memo).
inline std::unique_ptr<TArrayDataSet> MakePeople(int Rows) {
    auto DS = std::make_unique<TArrayDataSet>(
        nullptr, std::vector<TColumn>{{"ID", host::ftInteger, 0, true},
                                      {"Name", host::ftString, 20, false},
                                      {"Amount", host::ftFloat, 0, false},
                                      {"CatID", host::ftInteger, 0, false},
                                      {"Notes", host::ftMemo, 0, false}});
    for (int I = 1; I <= Rows; ++I)
        DS->AddRow({I, "Name" + std::to_string(I), I * 1.5, I % 3, "note " + std::to_string(I)});
    return DS;
}

class TRecordingLink : public host::TDataLink {
public:
    std::vector<std::string> Log;
    int Changes = 0;
    int Scrolls = 0;
    int LastDistance = 0;

protected:
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    void DataSetChanged() override { ++Changes; Log.push_back("changed"); }
    void DataSetScrolled(int Distance) override {
        ++Scrolls;
        LastDistance = Distance;
        Log.push_back("scrolled " + std::to_string(Distance));
    }
    void RecordChanged(host::TField* Field) override {
        Log.push_back(Field ? "record " + Field->FieldName() : "record");
    }
    void CheckBrowseMode() override { Log.push_back("check"); }
    void UpdateData() override { Log.push_back("update"); }
};

// The IDs of the records in a link's window, read the way a grid paints its rows.
inline std::vector<int> WindowIds(host::TDataLink& Link) {
    std::vector<int> Ids;
    int Saved = Link.ActiveRecord();
    for (int I = 0; I < Link.RecordCount(); ++I) {
        Link.SetActiveRecord(I);
        Ids.push_back(Link.DataSet()->FieldByName("ID")->AsInteger());
    }
    Link.SetActiveRecord(Saved);
    return Ids;
}

inline std::vector<int> Range(int From, int To) {
    std::vector<int> Ids;
    for (int I = From; I <= To; ++I)
        Ids.push_back(I);
    return Ids;
}

}  // namespace dbtest
