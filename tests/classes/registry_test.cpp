// The in-memory registry stand-in: keys by path without regard to case, exact value
// bytes, volatile keys and the failures that return false or raise.
#include "host/classes/Errors.h"
#include "host/classes/Registry.h"

#include <gtest/gtest.h>

#include <string>

using namespace host;

// Uses separate TRegistry objects on purpose: what the first one writes must be found by the
// second after the first has closed its key, so the values live outside any one object.
TEST(Registry, KeysOpenByPathAndValuesKeepTheirBytes) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string Key = "\\SOFTWARE\\Test\\Client\\ConnectTo\\";
    EXPECT_FALSE(Reg.OpenKey(Key, false));
    ASSERT_TRUE(Reg.OpenKey(Key, true, true));
    EXPECT_EQ(Reg.CurrentPath(), "SOFTWARE\\Test\\Client\\ConnectTo");
    EXPECT_TRUE(Reg.IsVolatile("\\software\\test\\client\\connectto"));
    // The explicit length of 10 (eight letters and two NULs) is needed because a string built from
    // the bare literal would stop at the first NUL. ReadData returns all ten bytes; ReadString
    // ends at the first NUL.
    Reg.WriteData("DSQUERY", rdString, std::string("DBMSSOCN\0\0", 10));
    Reg.WriteString("Other", "text");
    Reg.WriteInteger("Number", -2);
    Reg.CloseKey();

    TRegistry Again;
    Again.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Again.OpenKey("software\\TEST", false));
    ASSERT_TRUE(Again.OpenKey("client\\connectto", false));       // relative to the open key
    TRegDataType Type = rdUnknown;
    EXPECT_EQ(Again.ReadData("dsquery", Type), std::string("DBMSSOCN\0\0", 10));
    EXPECT_EQ(Type, rdString);
    EXPECT_EQ(Again.ReadString("DSQUERY"), "DBMSSOCN");
    // WriteString stores the terminating NUL too, so four letters come back as five bytes.
    EXPECT_EQ(Again.ReadData("Other", Type), std::string("text\0", 5));
    EXPECT_EQ(Again.ReadInteger("Number"), -2);
    // A missing value reads as empty text, but a missing number raises.
    EXPECT_EQ(Again.ReadString("Missing"), "");
    EXPECT_THROW(Again.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(Again.ReadString("Number"), ERegistryException);
    EXPECT_TRUE(Again.DeleteValue("other"));
    EXPECT_FALSE(Again.ValueExists("Other"));

    TRegistry User;                                                 // another root
    EXPECT_FALSE(User.KeyExists("\\SOFTWARE\\Test"));
    EXPECT_TRUE(Again.DeleteKey("\\SOFTWARE\\Test"));
    EXPECT_FALSE(Again.KeyExists("\\SOFTWARE\\Test"));
    // The deleted key lay above the one Again had open.
    EXPECT_THROW(Again.WriteString("x", "y"), ERegistryException); // its key is gone
}

TEST(Registry, WritingWithoutAnOpenKeyRaises) {
    TRegistry Reg;
    // Only writing raises without an open key; the queries below just answer false or empty.
    EXPECT_THROW(Reg.WriteString("Name", "v"), ERegistryException);
    EXPECT_FALSE(Reg.ValueExists("Name"));
    EXPECT_TRUE(Reg.GetValueNames().empty());
}
