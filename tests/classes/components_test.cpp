// Components: ownership and destruction order, notifications, names, states and the
// class registry.
#include "tests/classes/ErrorOf.h"
#include "tests/classes/SampleComponents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace host;
using sample::TSample;

namespace {

// Shared by the TLogged tests, so each of them clears it before it starts.
std::vector<std::string> GLog;

class TLogged : public TComponent {
public:
    TLogged(TComponent* AOwner, const std::string& AName) : TComponent(AOwner) { SetName(AName); }
    // This body runs before the TComponent destructor, so a component logs its own end before its
    // children log theirs.
    ~TLogged() override { GLog.push_back("~" + Name()); }
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        GLog.push_back(Name() + (Operation == opInsert ? "+" : "-") + AComponent->Name());
    }
};

} // namespace

TEST(Component, OwnerNotifiesItsTreeOfInsertionsAndRemovals) {
    GLog.clear();
    auto Owner = std::make_unique<TLogged>(nullptr, "Owner");
    auto* A = new TLogged(nullptr, "A");
    Owner->InsertComponent(A);
    auto* A1 = new TLogged(nullptr, "A1");
    A->InsertComponent(A1);                   // told to A's tree only
    // The new component is already in the list when the notification goes round, so B hears of its
    // own insertion first.
    Owner->InsertComponent(new TLogged(nullptr, "B"));
    // The base step passes a notification down, last component first, before an
    // override records it.
    EXPECT_EQ(GLog, (std::vector<std::string>{"A+A", "Owner+A", "A1+A1", "A+A1", "B+B", "A1+B", "A+B",
                                              "Owner+B"}));
    GLog.clear();
    delete A;                                 // its own part first, then its children, then out of Owner
    // A logs nothing after ~A, because its TLogged part is gone by the time the base destructor
    // frees A1. Its name is still readable then, as B-A and Owner-A show.
    EXPECT_EQ(GLog, (std::vector<std::string>{"~A", "~A1", "B-A", "Owner-A"}));
    EXPECT_EQ(Owner->ComponentCount(), 1);
}

TEST(Component, OwnerDestroysOwnedLastFirstWithoutNotifyingSiblings) {
    GLog.clear();
    {
        auto Owner = std::make_unique<TLogged>(nullptr, "Owner");
        new TLogged(Owner.get(), "A");
        new TLogged(Owner.get(), "B");
        new TLogged(Owner.get(), "C");
        // Drops the entries from building the tree, so that the comparison covers destruction
        // alone.
        GLog.clear();
    }
    // No entry such as A-C appears: siblings that are about to go themselves are not told.
    EXPECT_EQ(GLog, (std::vector<std::string>{"~Owner", "~C", "~B", "~A"}));
}

TEST(Component, FreeNotificationCrossesOwnersAndIsDroppedWithEitherSide) {
    auto Form1 = std::make_unique<TComponent>(nullptr);
    auto Form2 = std::make_unique<TComponent>(nullptr);
    auto* Query = new TSample(Form1.get());
    auto* Connection = new TSample(Form2.get());
    Connection->SetName("Connection");
    Query->SetLink(Connection);
    Form2.reset();                            // destroys Connection: Query hears of it
    EXPECT_EQ(Query->Link(), nullptr);
    // There is no "+" entry for Query's own insertion into Form1. That happens in the TComponent
    // constructor, when the TSample override is not yet in effect.
    EXPECT_EQ(Query->Notifications, (std::vector<std::string>{"-Connection"}));

    auto Form3 = std::make_unique<TComponent>(nullptr);
    auto* Other = new TSample(Form3.get());
    Query->SetLink(Other);
    // The TSample destructor does not touch FLink, so it is the base class that takes Query off
    // Other's list.
    delete Query;                             // the link goes with it
    Form3.reset();                            // must not call into the deleted query
    SUCCEED();
}

TEST(Component, NamesMustBeIdentifiersUniqueAmongSiblings) {
    struct Case { const char* Name; bool Valid; };
    // An empty name is allowed and means unnamed. Letters outside ASCII are refused, as is a
    // leading digit.
    const Case Cases[] = {{"", true},      {"Query1", true}, {"_x", true},   {"a_1", true},
                          {"1a", false},   {"a b", false},   {"a-b", false}, {"a.b", false},
                          {"é", false}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TComponent Comp(nullptr);
        if (C.Valid) {
            EXPECT_NO_THROW(Comp.SetName(C.Name));
        } else {
            EXPECT_EQ(ErrorOf([&] { Comp.SetName(C.Name); }),
                      "'" + std::string(C.Name) + "' is not a valid component name");
        }
    }
    TComponent Owner(nullptr);
    auto* A = new TComponent(&Owner);
    A->SetName("Query1");
    auto* B = new TComponent(&Owner);
    // Names are compared without regard to case, and the message quotes the name asked for, not
    // the one already there.
    EXPECT_EQ(ErrorOf([&] { B->SetName("QUERY1"); }), "A component named QUERY1 already exists");
    EXPECT_THROW(B->SetName("query1"), EComponentError);
    // A refused name leaves the old one in place, here the empty one.
    EXPECT_EQ(B->Name(), "");
    EXPECT_NO_THROW(A->SetName("QUERY1"));    // its own name in another case
    TComponent Elsewhere(nullptr);
    auto* C = new TComponent(&Elsewhere);
    EXPECT_NO_THROW(C->SetName("Query1"));
    EXPECT_EQ(Owner.FindComponent("query1"), A);
    // Moving a component next to a namesake is refused too.
    EXPECT_THROW(Owner.InsertComponent(C), EComponentError);
    // The refused move has already taken C out of Elsewhere, so C has no owner and the test must
    // delete it.
    EXPECT_EQ(C->Owner(), nullptr);
    delete C;
}

TEST(Component, ListAccessAndReparenting) {
    TComponent Owner(nullptr);
    auto* A = new TComponent(&Owner);
    auto* B = new TComponent(&Owner);
    EXPECT_EQ(Owner.Components(1), B);
    // Valid indexes run from 0 to the count less one, so with two components 2 is the first bad
    // one.
    EXPECT_EQ(ErrorOf([&] { Owner.Components(2); }), "List index out of bounds (2)");
    // Moving B to the front shifts A from 0 to 1.
    B->SetComponentIndex(0);
    EXPECT_EQ(Owner.Components(0), B);
    EXPECT_EQ(A->ComponentIndex(), 1);
    TComponent Other(nullptr);
    // Inserting a component that has an owner moves it: Owner goes from two components to one
    // without an explicit removal.
    Other.InsertComponent(A);
    EXPECT_EQ(A->Owner(), &Other);
    EXPECT_EQ(Owner.ComponentCount(), 1);
    auto* A1 = new TComponent(A);
    EXPECT_THROW(A1->InsertComponent(&Other), EComponentError);   // would own its owner's owner
    EXPECT_THROW(A->InsertComponent(A), EComponentError);
    // Both refused insertions leave the ownership as it was.
    EXPECT_EQ(A->Owner(), &Other);
    // Removal hands the component back to the caller, hence the delete below.
    Other.RemoveComponent(A);
    EXPECT_EQ(A->Owner(), nullptr);
    delete A;
}

TEST(Component, DesigningStateReachesOwnedAndLaterInsertedComponents) {
    TComponent Owner(nullptr);
    auto* A = new TComponent(&Owner);
    Owner.SetDesigning(true);
    EXPECT_TRUE(A->IsDesigning());
    // B is created after the call and takes the state over from its owner on insertion.
    auto* B = new TComponent(&Owner);
    EXPECT_TRUE(B->ComponentState().Contains(csDesigning));
    // The second argument keeps the change from being passed down, so A stays in design mode while
    // Owner leaves it.
    Owner.SetDesigning(false, false);
    EXPECT_FALSE(Owner.IsDesigning());
    EXPECT_TRUE(A->IsDesigning());
}

TEST(Component, DestroyingStateIsSetBeforeChildrenGo) {
    struct TWatch : TComponent {
        using TComponent::TComponent;
        bool* OwnerWasDestroying = nullptr;
        // The result goes to a variable of the test, because the component itself no longer exists
        // when it is checked. The pointer is used without a null check and must be set before
        // Owner is reset.
        ~TWatch() override { *OwnerWasDestroying = Owner() == nullptr; }
    };
    bool Seen = false;
    auto Owner = std::make_unique<TComponent>(nullptr);
    auto* W = new TWatch(Owner.get());
    W->OwnerWasDestroying = &Seen;
    Owner.reset();
    EXPECT_TRUE(Seen);                        // taken out of the owner before deletion
}

TEST(ClassRegistry, CreatesRegisteredClassesByNameWithOwner) {
    sample::RegisterSampleClasses();
    sample::RegisterSampleClasses();          // twice is harmless
    TComponent Owner(nullptr);
    // Lookup ignores case, yet the object made reports the spelling it was registered with.
    const TClassInfo& Class = FindClass("tsample");
    TComponent* Made = Class.Create(&Owner);
    EXPECT_EQ(Made->ClassName(), "TSample");
    EXPECT_EQ(Made->Owner(), &Owner);
    EXPECT_NE(dynamic_cast<TSample*>(Made), nullptr);
    EXPECT_TRUE(FindClass("TDerived").InheritsFrom(TSample::StaticClassInfo()));
    EXPECT_FALSE(TSample::StaticClassInfo().InheritsFrom(sample::TDerived::StaticClassInfo()));
    // GetClass answers an unknown name with null, while FindClass raises an error that names the
    // class.
    EXPECT_EQ(GetClass("TNope"), nullptr);
    EXPECT_EQ(ErrorOf([] { FindClass("TNope"); }), "Class TNope not found");
    EXPECT_THROW(FindClass("TNope"), EClassNotFound);
    // TFont has a property table but no way to be created by name, being a plain persistent
    // object.
    EXPECT_FALSE(sample::TFont::StaticClassInfo().CanCreate());
}
