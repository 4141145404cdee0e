// What the designer's model tests share: the package registered, a fresh application per
// test and a scratch directory for files and the embedded server's data.
#pragma once

#include "designer/model/Document.h"
#include "design/mvSQLEditors.h"
#include "host/forms/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace designer_test {

class ModelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        rowfeed::Register();
    }
    void SetUp() override {
        host::Application().Reset();
        char Pattern[] = "/tmp/rowfeed-designer-XXXXXX";
        if (!mkdtemp(Pattern))
            throw std::runtime_error("mkdtemp failed");
        Dir = Pattern;
    }
    void TearDown() override {
        host::Application().Reset();
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    static const host::TClassInfo& ClassOf(const char* Name) {
        for (const host::TClassInfo* C : host::PaletteComponents(rowfeed::SPalettePage))
            if (C->ClassName() == Name)
                return *C;
        throw std::runtime_error(std::string("not on the palette: ") + Name);
    }
    // Each at a place of its own, as a person places them.
    host::TComponent& Place(const char* ClassName) {
        return Doc.place(ClassOf(ClassName), 24 + 80 * static_cast<int>(Doc.components().size()), 24);
    }

    std::filesystem::path Dir;
    rowfeed::designer::Document Doc;
};

}  // namespace designer_test
