// TComponent: the framework's owned, named, notifiable object.
//
// Ownership rules:
//   * A component created with an owner is owned by it and must live on the heap
//     (new TX(Owner)); the owner deletes it. A component without an owner belongs to
//     whoever made it (a std::unique_ptr, a member, a local).
//   * Deleting an owned component takes it out of its owner first (RemoveComponent, with
//     opRemove notifications), so `delete Child` is always safe.
//   * Deleting an owner deletes the components it owns, the last inserted first. Before a
//     child is deleted it is taken out of the owner's list without notifications; the child's
//     own destruction then notifies the components that asked for FreeNotification.
//     ~TComponent runs after the derived destructors of the owner, so a class whose children
//     need its derived state during their destruction calls DestroyComponents() in its own
//     destructor.
//   * A component cannot be inserted into itself or into a component it owns (directly or
//     not): EComponentError.
//   * InsertComponent sends Notification(C, opInsert) and RemoveComponent sends
//     Notification(C, opRemove) to the owner; the base Notification passes every
//     notification on to all components the receiver owns, the last first, so the whole
//     tree under the owner hears of it.
//   * A component that refers to another outside its owner's tree (a query's connection on
//     another form) calls Other->FreeNotification(this); it then receives
//     Notification(Other, opRemove) when Other is destroyed. The link is dropped on both
//     sides when either is destroyed.
//   * A notification about a component being destroyed arrives from its base destructor:
//     the receiver compares the address and must not call into it.
//
// Names: empty, or a valid identifier (a letter or '_', then letters, digits or '_'),
// unique among the owner's components without regard to case. A bad name raises
// EComponentError "'%s' is not a valid component name"; a taken one
// "A component named %s already exists".
#pragma once

#include "host/classes/Persistent.h"
#include "host/classes/Set.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
    csLoading,      // the component's form is being read; cleared before Loaded
    csReading,      // its own properties are being read
    csWriting,      // it is being written to a stored form
    csDestroying,   // it is being destroyed
    csDesigning,    // it lives in the designer
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TComponent* Owner() const noexcept { return FOwner; }
    const std::string& Name() const noexcept { return FName; }
    virtual void SetName(const std::string& NewName);
    std::int64_t Tag() const noexcept { return FTag; }
    void SetTag(std::int64_t Value) noexcept { FTag = Value; }
    // Where a designer shows a component that has no place of its own (one that is not a
    // control): Left in the low 16 bits, Top in the high 16 bits. Stored forms carry it as
    // Left and Top when it is not 0; a program that reads the form keeps it and ignores it.
    std::int32_t DesignInfo() const noexcept { return FDesignInfo; }
    void SetDesignInfo(std::int32_t Value) noexcept { FDesignInfo = Value; }

    int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
    // Raises EListError for a position outside 0 .. ComponentCount - 1.
    TComponent* Components(int Index) const;
    // This component's position in its owner's list; -1 without an owner.
    int ComponentIndex() const;
    void SetComponentIndex(int Value);
    // An owned component by name, without regard to case; null when none.
    TComponent* FindComponent(std::string_view AName) const;

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();

    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    TComponentState ComponentState() const noexcept { return FComponentState; }
    bool IsLoading() const noexcept { return FComponentState.Contains(csLoading); }
    bool IsReading() const noexcept { return FComponentState.Contains(csReading); }
    bool IsDesigning() const noexcept { return FComponentState.Contains(csDesigning); }
    bool IsDestroying() const noexcept { return FComponentState.Contains(csDestroying); }
    // Sets or clears csDesigning, on the owned components too unless SetChildren is false.
    void SetDesigning(bool Value, bool SetChildren = true);
    // Sets csDestroying here and on every owned component.
    void Destroying();

    std::string GetNamePath() const override;
    void DefineProperties(TFiler& Filer) override;

    // Called once after a stored form has been read and every reference in it resolved,
    // csLoading already cleared. Overrides call the base step first.
    virtual void Loaded();
    virtual void Notification(TComponent* AComponent, TOperation Operation);

protected:
    friend class TFormLoader;
    friend class TFormSaver;
    TPersistent* GetOwner() const override { return FOwner; }
    // Raises when NewName cannot be given to AComponent among this owner's components.
    virtual void ValidateRename(TComponent* AComponent, std::string_view CurName,
                                std::string_view NewName) const;
    void SetComponentStateItem(TComponentStateItem Item, bool On) noexcept;
    // Which owned components a stored form of this one writes, in order; all by default.
    virtual std::vector<TComponent*> StoredChildren() const;

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void DropFreeNotifications();

    TComponent* FOwner = nullptr;
    std::string FName;
    std::int64_t FTag = 0;
    std::int32_t FDesignInfo = 0;
    std::vector<TComponent*> FComponents;     // owned, in insertion order
    std::vector<TComponent*> FFreeNotifies;   // told when this one is destroyed
    TComponentState FComponentState;
};

// True when S is a valid identifier for a component name.
bool IsValidIdent(std::string_view S);

} // namespace host
