// What the design-time tests share: the package registered, a fresh application per test,
// and a form holding a connection to the embedded local server (one data directory per suite,
// with a table Docs), a query and an update object.
#pragma once

#include "components/SQLServer.h"
#include "components/SQLUpdate.h"
#include "components/UpdateParams.h"
#include "design/mvSQLEditors.h"
#include "host/forms/Application.h"
#include "host/forms/Form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace design_test {

class DesignTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        char Pattern[] = "/tmp/rowfeed-design-XXXXXX";
        if (!mkdtemp(Pattern))
            throw std::runtime_error("mkdtemp failed");
        Dir = Pattern;
        rowfeed::Register();
        rowfeed::TSQLServer Setup(nullptr);
        Setup.SetServerName("local:" + Dir);
        rowfeed::TRowfeed Q(nullptr);
        Q.SetSQLServer(&Setup);
        Q.SQL()->SetText(
            "CREATE TABLE Docs (Id int NOT NULL, Title varchar(40) NULL, Body varchar(200) NULL)\n"
            "CREATE TABLE [it's] (a int NULL, b int NULL)\n"
            "CREATE TABLE Notes (NoteId int NOT NULL, Text varchar(80) NULL)");
        Q.ExecSQL();
    }

    static void TearDownTestSuite() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }

    void SetUp() override {
        host::Application().Reset();
        Form = std::make_unique<host::TForm>(nullptr);
        Form->SetName("Form1");
        Conn = new rowfeed::TSQLServer(Form.get());
        Conn->SetName("Conn1");
        Conn->SetServerName("local:" + Dir);
        Query = new rowfeed::TRowfeed(Form.get());
        Query->SetName("Query1");
        Query->SetSQLServer(Conn);
        Update = new rowfeed::TSQLUpdate(Form.get());
        Update->SetName("Update1");
    }

    void TearDown() override {
        Form.reset();
        host::Application().Reset();
    }

    // The script the user plays on the next modal form.
    static void WhenShown(std::function<void(host::TForm&)> Script) {
        host::Application().OnModal = std::move(Script);
    }

    static inline std::string Dir;
    std::unique_ptr<host::TForm> Form;
    rowfeed::TSQLServer* Conn = nullptr;
    rowfeed::TRowfeed* Query = nullptr;
    rowfeed::TSQLUpdate* Update = nullptr;
    host::TDesigner Designer;
};

// The lines of a string list.
inline std::vector<std::string> LinesOf(const host::TStrings& List) {
    std::vector<std::string> Lines;
    for (int I = 0; I < List.Count(); ++I)
        Lines.push_back(List.Strings(I));
    return Lines;
}

// Clicks the items of List with these texts.
inline void ClickItems(host::TListBox& List, std::initializer_list<const char*> Items) {
    for (const char* Item : Items) {
        const int Index = List.Items()->IndexOf(Item);
        ASSERT_GE(Index, 0) << Item;
        List.ClickItem(Index);
    }
}

}  // namespace design_test
