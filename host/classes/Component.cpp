// TComponent: ownership, names, notifications and component state.
#include "host/classes/Component.h"

#include "host/classes/Errors.h"
#include "host/classes/Filer.h"
#include "host/classes/TypInfo.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cstdint>

namespace host {

// Plain ASCII ranges are compared, so the result does not depend on the locale, and a byte of an
// accented letter is refused.
bool IsValidIdent(std::string_view S) {
    auto IsAlpha = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; };
    if (S.empty() || !IsAlpha(S[0]))
        return false;
    // The empty string has already returned, so begin() + 1 is valid; for a single character the
    // range is empty and the result is true.
    return std::all_of(S.begin() + 1, S.end(), [&](char C) { return IsAlpha(C) || (C >= '0' && C <= '9'); });
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

// Marks the whole subtree first, so anything notified below can see IsDestroying. A child deleted
// through DestroyComponents has had its FOwner cleared and skips the last step.
TComponent::~TComponent() {
    Destroying();
    DropFreeNotifications();
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

const TClassInfo& TComponent::StaticClassInfo() {
    // Built once, on the first call; asking for the parent's info here makes sure that the parent
    // is built before it is used.
    static const TClassInfo Info =
        TClassBuilder<TComponent>("TComponent", &TPersistent::StaticClassInfo())
            .String("Name", &TComponent::Name, &TComponent::SetName)
            .NotStored()                    // written as the object's header
            .Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0)
            .Build();
    return Info;
}

// The name is assigned only after both checks, so a throw leaves the old one. A change of case
// alone, "query" to "Query", passes the equality test and is stored.
void TComponent::SetName(const std::string& NewName) {
    if (NewName == FName)
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("'%s' is not a valid component name", {NewName});
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    FName = NewName;
}

// The early return lets a component change only the case of its name. InsertComponent passes an
// empty CurName, so there the lookup runs for every named component.
void TComponent::ValidateRename(TComponent* AComponent, std::string_view CurName, std::string_view NewName) const {
    if (NewName.empty() || SameText(CurName, NewName))
        return;
    TComponent* Existing = FindComponent(NewName);
    if (Existing && Existing != AComponent)
        throw EComponentError("A component named %s already exists", {NewName});
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EListError("List index out of bounds (%d)", {Index});
    return FComponents[static_cast<std::size_t>(Index)];
}

int TComponent::ComponentIndex() const {
    if (!FOwner)
        return -1;
    auto& Siblings = FOwner->FComponents;
    return static_cast<int>(std::find(Siblings.begin(), Siblings.end(), this) - Siblings.begin());
}

// Value is the final position, counted after the removal: moving A to 2 in A B C D gives B C D,
// then B C A D. Clamping to Count - 1 keeps the insertion point within the shortened list.
void TComponent::SetComponentIndex(int Value) {
    if (!FOwner)
        return;
    auto& Siblings = FOwner->FComponents;
    const int Count = static_cast<int>(Siblings.size());
    Value = std::clamp(Value, 0, Count - 1);
    Siblings.erase(Siblings.begin() + ComponentIndex());
    Siblings.insert(Siblings.begin() + Value, this);
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
    // Unnamed components hold an empty name, so an empty search would otherwise match one of them.
    if (AName.empty())
        return nullptr;
    for (TComponent* C : FComponents)
        if (SameText(C->FName, AName))
            return C;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // An ownership cycle would make the owners delete each other.
    for (const TComponent* C = this; C; C = C->FOwner)
        if (C == AComponent)
            throw EComponentError("A component cannot own itself or its owner");
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    // Checked before Insert, so a name already taken throws with this owner's list unchanged.
    ValidateRename(AComponent, "", AComponent->FName);
    Insert(AComponent);
    if (IsDesigning())
        AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (AComponent->FOwner != this)
        return;
    // Sent while the component is still in the list, so it hears of its own removal too.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (It != FComponents.end())
        FComponents.erase(It);
    AComponent->FOwner = nullptr;
}

// The last element is fetched anew each round, because a child's destructor may remove siblings.
// Remove clears the child's FOwner, which keeps its destructor from calling back into this list.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* Child = FComponents.back();
        Child->Destroying();
        Remove(Child);
        delete Child;
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    // The link is recorded on both sides, so whichever component goes first can find the other and
    // erase itself there.
    auto& Back = AComponent->FFreeNotifies;
    if (std::find(Back.begin(), Back.end(), this) == Back.end())
        Back.push_back(this);
    SetComponentStateItem(csFreeNotification, true);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent)
        return;
    std::erase(FFreeNotifies, AComponent);
    std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::DropFreeNotifications() {
    while (!FFreeNotifies.empty()) {
        TComponent* Other = FFreeNotifies.back();
        // Unlinked on both sides before the call, since the receiver's Notification may change
        // this list; no iterator is held across it.
        FFreeNotifies.pop_back();
        std::erase(Other->FFreeNotifies, this);
        Other->Notification(this, opRemove);
    }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // A receiver may remove components while it is told; walk down from the end and
    // stay inside the list as it shrinks.
    for (int I = ComponentCount() - 1; I >= 0; --I) {
        if (I >= ComponentCount()) {
            I = ComponentCount();
            continue;
        }
        FComponents[static_cast<std::size_t>(I)]->Notification(AComponent, Operation);
    }
}

void TComponent::SetComponentStateItem(TComponentStateItem Item, bool On) noexcept {
    if (On)
        FComponentState.Include(Item);
    else
        FComponentState.Exclude(Item);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
    SetComponentStateItem(csDesigning, Value);
    if (SetChildren)
        for (TComponent* C : FComponents)
            C->SetDesigning(Value, true);
}

void TComponent::Destroying() {
    // Several paths lead here for one component; the flag stops a subtree already marked from
    // being walked again.
    if (IsDestroying())
        return;
    SetComponentStateItem(csDestroying, true);
    for (TComponent* C : FComponents)
        C->Destroying();
}

std::string TComponent::GetNamePath() const {
    return FName;
}

void TComponent::DefineProperties(TFiler& Filer) {
    TPersistent::DefineProperties(Filer);
    // A control publishes Left and Top of its own and never has design info, so the two
    // never meet in one object.
    const bool HasInfo = FDesignInfo != 0;
    // The cast to int16_t restores the sign: Left -8 and Top 16 are held as 0x0010FFF8, and the
    // halves read back as -8 and 16.
    auto Part = [this](bool High) {
        const auto Bits = static_cast<std::uint32_t>(FDesignInfo);
        return static_cast<std::int16_t>(High ? Bits >> 16 : Bits & 0xFFFF);
    };
    // Replaces one half and keeps the other, so Left and Top may be read in either order. Going
    // through uint16_t stops the sign bits of a negative Left from spilling into Top.
    auto SetPart = [this](bool High, std::int64_t Value) {
        if (Value < INT16_MIN || Value > INT16_MAX)
            throw EReadError("Design position %d out of range", {static_cast<int>(Value)});
        const auto Bits = static_cast<std::uint32_t>(FDesignInfo);
        const auto Word = static_cast<std::uint32_t>(static_cast<std::uint16_t>(Value));
        FDesignInfo = static_cast<std::int32_t>(High ? (Bits & 0xFFFF) | Word << 16 : (Bits & 0xFFFF0000u) | Word);
    };
    // Both properties share HasInfo, so a zero Left is still written when Top is not zero.
    Filer.DefineProperty(
        "Left", [SetPart](TReader& Reader) { SetPart(false, Reader.ReadInteger()); },
        [Part](TWriter& Writer) { Writer.WriteInteger(Part(false)); }, HasInfo);
    Filer.DefineProperty(
        "Top", [SetPart](TReader& Reader) { SetPart(true, Reader.ReadInteger()); },
        [Part](TWriter& Writer) { Writer.WriteInteger(Part(true)); }, HasInfo);
}

void TComponent::Loaded() {
    SetComponentStateItem(csLoading, false);
}

// Returns a copy of the list, so later insertions or removals do not disturb a caller walking it.
std::vector<TComponent*> TComponent::StoredChildren() const {
    return FComponents;
}

} // namespace host
